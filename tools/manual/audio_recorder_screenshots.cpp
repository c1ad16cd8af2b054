// Pictures of the voice recorder screen, for a look, not a check: recording,
// paused, stopped, the error view, and the dialog of the folder files view,
// into VEXO_SCREENSHOT_DIR, else ./recorder-shots. A scripted recorder stands
// in for the microphone. The waits let the rings' easing settle; it has no
// signal to wait for. Run by hand: tools/run_manual.sh.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "services/audio/voice_note_files.h"
#include "services/platform/audio_recorder.h"
#include "utils/assets.h"
#include "utils/bundled_fonts.h"
#include "utils/shared_preferences.h"
#include "view/audio/audio_recording_screen.h"
#include "view/audio/recording_stopwatch.h"
#include "view/routes.h"

using namespace vexo;

namespace {

class ScriptedRecorder : public AudioRecorder {
 public:
  bool permission = true;
  QString path;
  QCoro::Task<bool> hasPermission() override { co_return permission; }
  QCoro::Task<void> start(RecordConfig, QString p) override {
    path = p;
    QFile file(p);
    if (file.open(QIODevice::WriteOnly)) file.write("m4a");
    co_return;
  }
  QCoro::Task<void> pause() override { co_return; }
  QCoro::Task<void> resume() override { co_return; }
  QCoro::Task<std::optional<QString>> stop() override {
    const QString written = path;  // a copy: GCC 12 moves from a member named in co_return
    co_return written;
  }
  QCoro::Task<void> cancel() override {
    QFile::remove(path);
    co_return;
  }
};

}  // namespace

class AudioRecorderScreenshots : public QObject {
  Q_OBJECT

  QString dir;
  qint64 now = 0;
  bool permission = true;
  ScriptedRecorder* recorder = nullptr;
  QTemporaryDir notesRoot;  // the signed-in doctor's voice notes

  void save(QWidget& w, const QString& name) {
    QTest::qWait(400);  // a picture: the rings ease over 150 ms with no end signal
    w.grab().save(dir + "/" + name + ".png");
  }

 private slots:
  void initTestCase() {
    dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/recorder-shots");
    QDir().mkpath(dir);
    bundled_fonts::registerAll(assets::path(QStringLiteral("asstes/fonts")));
    RecordingStopwatch::clock() = [this] { return now; };
    // A recording belongs to a signed-in doctor.
    voice_notes::setRoot(notesRoot.path());
    SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), 12);
    audioRecorderSource() = [this]() -> AudioRecorder* {
      recorder = new ScriptedRecorder;
      recorder->permission = permission;
      return recorder;
    };
  }

  void screenshots() {
    ui::Navigator nav;
    nav.resize(1100, 760);
    nav.push(new QWidget);
    nav.show();

    auto* screen = new AudioRecordingScreen(QStringLiteral("folder"));
    nav.push(screen);
    QTRY_VERIFY(screen->isRecording());
    now += 83'000;
    emit recorder->amplitude(-14.0);
    save(nav, "recorder-recording");

    screen->_pauseOrResume();
    QTRY_VERIFY(screen->isPaused());
    save(nav, "recorder-paused");

    screen->_stop();
    QTRY_VERIFY(!screen->isPaused() && !screen->isBusy());
    save(nav, "recorder-stopped");
    screen->_back();

    permission = false;
    nav.push(new AudioRecordingScreen(QStringLiteral("folder")));
    QTest::qWait(50);  // the refusal answers at once
    save(nav, "recorder-error");
    nav.pop();
    permission = true;

    // The folder files view's dialog, over a light page.
    auto* page = new QLabel(QStringLiteral("Scans"));
    page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page->setStyleSheet(palette::sheet(QStringLiteral("background: @slate50; padding: 24px;")));
    page->setFont(text_styles::satoshi(24, 700));
    nav.push(page);
    QCoro::Task<std::optional<QVariant>> dialog =
        routes::showAudioRecorderDialog(page, {QStringLiteral("folder")});
    auto* inDialog = qobject_cast<AudioRecordingScreen*>(nav.top());
    QTRY_VERIFY(inDialog && inDialog->isRecording());
    now += 5'000;
    emit recorder->amplitude(-30.0);
    save(nav, "recorder-dialog");
    inDialog->_back();
    QTRY_VERIFY(dialog.isReady());
  }

  void cleanupTestCase() {
    audioRecorderSource() = {};
    RecordingStopwatch::clock() = {};
  }
};

QTEST_MAIN(AudioRecorderScreenshots)
#include "audio_recorder_screenshots.moc"
