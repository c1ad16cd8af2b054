// A bare Qt Widgets program: one window at the program's place and size
// (1280 x 720 at (10,10)) that draws a first screen of the program's kind:
// the logo in a 300 x 150 box, centred on white, and a line of text beneath
// it in the system's default font. The yardstick of
// tools/bench_first_frame.py, which times it, like the program, to its first
// pixels on the screen (or, without a window system, to its "first frame"
// line); it ends after that frame.
//   bench_bare_qt LOGO [--text TEXT]
#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

class Window : public QWidget {
 public:
  Window(const QString& logo, const QString& text) : text_(text) {
    // Read as the PNG it is, as the program reads it.
    QImageReader reader(logo, "png");
    reader.setAutoDetectImageFormat(false);
    logo_ = QPixmap::fromImage(reader.read());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QSize size =
        logo_.isNull() ? QSize(300, 150) : logo_.size().scaled(300, 150, Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!logo_.isNull()) p.drawPixmap(target, logo_);
    if (!text_.isEmpty()) {
      p.setPen(Qt::black);
      p.drawText(QRect(0, target.bottom() + 16, width(), 40), Qt::AlignHCenter | Qt::AlignTop,
                 text_);
    }
    if (!painted_) {
      painted_ = true;
      std::printf("first frame\n");
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
  }

 private:
  QPixmap logo_;
  QString text_;
  bool painted_ = false;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString logo;
  QString text = QStringLiteral("VEXO - Case Vault");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc) {
      text = QString::fromLocal8Bit(argv[++i]);
    } else {
      logo = QString::fromLocal8Bit(argv[i]);
    }
  }
  Window window(logo, text);
  window.setWindowTitle(QStringLiteral("bare"));
  window.setGeometry(10, 10, 1280, 720);
  window.show();
  return app.exec();
}
