// A bare Qt Widgets program: one window with the logo, at the program's place
// and size. It prints a line when its first frame has been painted and exits.
// The yardstick of tools/bench_first_frame.py, which times it, like the
// program, to its first pixels on the screen.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

class Window : public QWidget {
 public:
  explicit Window(const QString& logo) : logo_(logo) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawPixmap(QRect((width() - 300) / 2, (height() - 150) / 2, 300, 150), logo_);
    if (!painted_) {
      painted_ = true;
      std::printf("first frame\n");
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
  }

 private:
  QPixmap logo_;
  bool painted_ = false;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
  window.setWindowTitle(QStringLiteral("bare"));
  window.setGeometry(10, 10, 1280, 720);
  window.show();
  return app.exec();
}
