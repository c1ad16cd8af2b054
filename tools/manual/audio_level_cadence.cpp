// Records 10 s through the audio recorder plug-in while a widget repaints at
// 60 frames a second on the UI thread, and reports the gaps between level
// reports as the app receives them. Run it with a sound server, e.g.
//   tests/plugins/with_pulseaudio.sh build-test/tools/manual/audio_level_cadence
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "services/platform/audio_recorder_client.h"
#include "support/test_support.h"

namespace {

// A full-window animation that costs real drawing every frame.
class Animation : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double t = clock_.elapsed() / 1000.0;
    for (int i = 0; i < shapes; ++i) {
      QLinearGradient g(0, 0, width(), height());
      g.setColorAt(0, QColor::fromHsv((i * 7 + int(t * 90)) % 360, 200, 200));
      g.setColorAt(1, QColor::fromHsv((i * 13) % 360, 120, 90));
      p.setBrush(g);
      p.drawEllipse(QPointF(width() / 2.0 + 200 * std::sin(t + i),
                            height() / 2.0 + 150 * std::cos(t * 1.3 + i)),
                    40, 40);
    }
    ++frames;
  }

 public:
  Animation() { clock_.start(); }
  int frames = 0;
  int shapes = 200;

 private:
  QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AudioRecorderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("AudioRecorderPlugin"));
  QTemporaryDir dir;
  Animation view;
  view.resize(1280, 800);
  if (argc > 1) view.shapes = std::atoi(argv[1]);  // shapes drawn per frame (default 200)
  view.show();
  QTimer frame;
  frame.setTimerType(Qt::PreciseTimer);
  QObject::connect(&frame, &QTimer::timeout, &view, qOverload<>(&QWidget::update));
  frame.start(16);

  vexo::PluginAudioRecorder recorder;
  QElapsedTimer clock;
  QList<qint64> arrivals;
  QObject::connect(&recorder, &vexo::AudioRecorder::amplitude, &recorder,
                   [&](double) { arrivals << clock.elapsed(); });
  vexo::test::await(
      recorder.start(vexo::RecordConfig(), dir.filePath(QStringLiteral("cadence.m4a"))));
  clock.start();
  const int startFrames = view.frames;
  QEventLoop loop;
  QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
  loop.exec();
  const auto path = vexo::test::await(recorder.stop());
  const int frames = view.frames - startFrames;

  qint64 maxGap = arrivals.isEmpty() ? 0 : arrivals.first();
  for (qsizetype i = 1; i < arrivals.size(); ++i)
    maxGap = std::max(maxGap, arrivals[i] - arrivals[i - 1]);
  std::printf("level reports: %lld in 10 s; max gap %lld ms; frames drawn %d (%.1f fps); file %s\n",
              static_cast<long long>(arrivals.size()), static_cast<long long>(maxGap), frames,
              frames / 10.0, path ? "written" : "missing");
  return maxGap <= 400 && path ? 0 : 1;
}
