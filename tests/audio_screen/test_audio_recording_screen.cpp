// The voice recorder screen against a fake recorder and a fake clock: the
// level and time rules, what each state lets the user do, failures to
// start, completing, leaving, and the two places that open it.
#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "controller/audio_processing_manager.h"
#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "main/window_close_guard.h"
#include "services/audio/voice_note_files.h"
#include "services/platform/audio_recorder.h"
#include "support/test_notices.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/pending_work.h"
#include "utils/shared_preferences.h"
#include "view/audio/audio_error_state.h"
#include "view/audio/audio_level_display.h"
#include "view/audio/audio_recording_screen.h"
#include "view/audio/recorder_button.h"
#include "view/audio/recording_stopwatch.h"
#include "view/audio/voice_note_guard.h"
#include "view/audio/voice_note_notices.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/routes.h"

using namespace vexo;

namespace {

// A recorder that writes a small file where it is told to and notes every
// call. Operations named in `held` wait until release().
class FakeRecorder : public AudioRecorder {
  Q_OBJECT
 public:
  bool permission = true;
  std::optional<QString> startFailure;
  bool stopGivesNoPath = false;
  QSet<QString> held;
  QStringList calls;
  RecordConfig config;
  QString path;

  QCoro::Task<bool> hasPermission() override {
    co_await gate(QStringLiteral("hasPermission"));
    co_return permission;
  }
  QCoro::Task<void> start(RecordConfig c, QString p) override {
    co_await gate(QStringLiteral("start"));
    if (startFailure) throw Exception(*startFailure);
    config = c;
    path = p;
    QFile file(p);
    if (file.open(QIODevice::WriteOnly)) file.write("m4a");
  }
  QCoro::Task<void> pause() override { co_await gate(QStringLiteral("pause")); }
  QCoro::Task<void> resume() override { co_await gate(QStringLiteral("resume")); }
  QCoro::Task<std::optional<QString>> stop() override {
    co_await gate(QStringLiteral("stop"));
    if (stopGivesNoPath) co_return std::nullopt;
    // A copy: GCC 12 moves from a member named in co_return.
    const QString written = path;
    co_return written;
  }
  QCoro::Task<void> cancel() override { co_await gate(QStringLiteral("cancel")); }

  void release() {
    held.clear();
    emit released();
  }

 signals:
  void released();

 private:
  QCoro::Task<void> gate(const QString& operation) {
    calls << operation;
    if (held.contains(operation)) co_await qCoro(this, &FakeRecorder::released);
  }
};

template <class T>
T* child(QWidget* screen, const char* name) {
  return screen->findChild<T*>(QString::fromLatin1(name));
}

QString textOf(QWidget* screen, const char* name) {
  auto* label = child<QLabel>(screen, name);
  return label ? label->text() : QStringLiteral("<none>");
}

}  // namespace

class AudioRecordingScreenTest : public QObject {
  Q_OBJECT

  ui::Navigator* nav_ = nullptr;
  QPointer<FakeRecorder> recorder_;
  // What the next recorder is set up to do.
  std::function<void(FakeRecorder&)> setUp_;
  qint64 now_ = 1'000'000;
  QTemporaryDir* dir_ = nullptr;
  QTemporaryDir notesRoot_;  // the doctors' voice-notes folders

  AudioRecordingScreen* open(const QString& folder = QStringLiteral("drive-folder-1")) {
    auto* screen = new AudioRecordingScreen(folder);
    nav_->push(screen);
    return screen;
  }

  // Opens the screen and waits until it records.
  AudioRecordingScreen* openRecording() {
    AudioRecordingScreen* screen = open();
    if (!QTest::qWaitFor([&] { return screen->isRecording(); })) return nullptr;
    return screen;
  }

  AudioProcessingManager& pipeline() { return AppStores::instance().get<AudioProcessingManager>(); }

  // The screen's controls and texts as one line, for the state tables.
  static QString stateRow(AudioRecordingScreen* s) {
    auto on = [](RecorderButton* b) {
      return QString::fromLatin1(b->isEnabled() ? "on" : "off") +
             (b->drawnOpacity() < 1 ? QStringLiteral("@0.4") : QString());
    };
    auto* pause = child<RecorderButton>(s, "recorderPause");
    auto* level = s->findChild<AudioLevelDisplay*>();
    return QStringLiteral("%1 %2 | Stop %3 | Complete %4 | %5 | %6 | %7 | disc %8 rings %9")
        .arg(pause->text(), on(pause), on(child<RecorderButton>(s, "recorderStop")),
             on(child<RecorderButton>(s, "recorderComplete")), textOf(s, "recorderStatusWord"),
             textOf(s, "recorderCardLabel"), textOf(s, "recorderCardLine"),
             AudioLevelDisplay::discColorOf(level->mode()).name(),
             AudioLevelDisplay::ringColorOf(level->mode()).name());
  }

 private slots:
  void initTestCase() {
    test::isolateUserFiles();
    voice_notes::setRoot(notesRoot_.path());
    // The pipeline must never reach a real AI service from here.
    qputenv("VEXO_AI_ORIGIN", "http://127.0.0.1:9");
    qputenv("VEXO_AI_API_KEY", "test-key");
    messages::snackBarDurationMs() = 60000;
    RecordingStopwatch::clock() = [this] { return now_; };
    audioRecorderSource() = [this]() -> AudioRecorder* {
      auto* recorder = new FakeRecorder;
      if (setUp_) setUp_(*recorder);
      recorder_ = recorder;
      return recorder;
    };
  }

  void cleanupTestCase() {
    audioRecorderSource() = {};
    RecordingStopwatch::clock() = {};
  }

  void init() {
    dir_ = new QTemporaryDir;
    setUp_ = {};
    AppStores::instance().provide<DriveProvider>([] {
      auto* drive = new DriveProvider;
      drive->setBackend(StorageBackend::device);
      return drive;
    });
    AppStores::instance().provide<AudioProcessingManager>(
        [] { return new AudioProcessingManager; });
    SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), 12);
    // The drive the notes go to keeps its files in a temporary folder.
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath),
                                            dir_->path());
    test::await(AppStores::instance().get<DriveProvider>().configureDesktopSyncRoot());
    nav_ = new ui::Navigator;
    nav_->resize(1000, 760);
    nav_->push(new QWidget);  // the screen beneath
    nav_->show();
  }

  void cleanup() {
    delete nav_;
    nav_ = nullptr;
    QTRY_VERIFY(recorder_.isNull());  // every screen lets its recorder go
    AppStores::instance().reset();
    delete dir_;
    QDir(voice_notes::root()).removeRecursively();
  }

  // ---- Rules ----------------------------------------------------------------------

  void levelRule_data() {
    QTest::addColumn<double>("dbfs");
    QTest::addColumn<double>("level");
    QTest::newRow("-20 dBFS") << -20.0 << 25.0 / 45;
    QTest::newRow("-45 dBFS") << -45.0 << 0.0;
    QTest::newRow("-60 dBFS") << -60.0 << 0.0;
    QTest::newRow("-44.9 dBFS") << -44.9 << 0.1 / 45;
    QTest::newRow("full scale") << 0.0 << 1.0;
    QTest::newRow("above full scale") << 3.0 << 1.0;
    QTest::newRow("not a number") << qQNaN() << 0.0;
  }
  void levelRule() {
    QFETCH(double, dbfs);
    QFETCH(double, level);
    QVERIFY2(qAbs(AudioRecordingScreen::levelOf(dbfs) - level) < 1e-9,
             qPrintable(QString::number(AudioRecordingScreen::levelOf(dbfs))));
  }

  void timeText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << "00:00";
    QTest::newRow("59.9 s") << qint64(59'900) << "00:59";
    QTest::newRow("62 s") << qint64(62'000) << "01:02";
    QTest::newRow("59:59") << qint64(3'599'000) << "59:59";
    QTest::newRow("62 min") << qint64(62 * 60'000) << "02:00";
    QTest::newRow("75 min") << qint64(75 * 60'000) << "15:00";
  }
  void timeText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(AudioRecordingScreen::elapsedText(ms), text);
  }

  // ---- Opening -------------------------------------------------------------------

  // Recording starts by itself into a new voice note in the temporary
  // folder with the encoder settings of a voice note.
  void startsRecordingOnOpen() {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    QCOMPARE(recorder_->calls, QStringList({"hasPermission", "start"}));
    const QRegularExpression pattern(
        QStringLiteral("^%1/voice_note_(\\d+)\\.m4a$")
            .arg(QRegularExpression::escape(QDir(voice_notes::folderOf("12")).absolutePath())));
    const QRegularExpressionMatch match = pattern.match(recorder_->path);
    QVERIFY2(match.hasMatch(), qPrintable(recorder_->path));
    const qint64 stamp = match.captured(1).toLongLong();
    QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());
    QCOMPARE(screen->recordedPath().value_or(QString()), recorder_->path);

    const RecordConfig& c = recorder_->config;
    QCOMPARE(c.encoder, QStringLiteral("aacLc"));
    QCOMPARE(c.bitRate, 96000);
    QCOMPARE(c.sampleRate, 44100);
    QCOMPARE(c.numChannels, 1);
    QVERIFY(!c.autoGain && !c.echoCancel && !c.noiseSuppress);
    QVERIFY(c.device.isEmpty());
    QVERIFY(c.pauseOnInterruption);

    QCOMPARE(textOf(screen, "recorderTitle"), QStringLiteral("Record Audio"));
    QCOMPARE(textOf(screen, "recorderTime"), QStringLiteral("00:00"));
    QCOMPARE(textOf(screen, "recorderNote"),
             QStringLiteral(
                 "The audio, transcript, and summary will continue processing in the background."));
  }

  void startFailures_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("error");
    QTest::newRow("permission refused")
        << 0 << "Microphone permission is required to record audio.";
    QTest::newRow("start throws") << 1 << "Unable to start recording: Exception: device busy";
    QTest::newRow("no recorder")
        << 2 << "Unable to start recording: Exception: no audio recorder is available";
  }
  void startFailures() {
    QFETCH(int, how);
    QFETCH(QString, error);
    const AudioRecorderSource installed = audioRecorderSource();
    if (how == 0) setUp_ = [](FakeRecorder& r) { r.permission = false; };
    if (how == 1) setUp_ = [](FakeRecorder& r) { r.startFailure = QStringLiteral("device busy"); };
    if (how == 2) audioRecorderSource() = {};
    AudioRecordingScreen* screen = open();
    audioRecorderSource() = installed;
    QTRY_VERIFY(!screen->isInitializing());
    QCOMPARE(screen->error().value_or(QString()), error);
    auto* view = screen->findChild<AudioErrorState*>();
    QVERIFY(view->isVisible());
    QVERIFY(!child<QWidget>(screen, "recorderView")->isVisible());
    QCOMPARE(textOf(view, "errorTitle"), QStringLiteral("Recording Error"));
    QCOMPARE(view->message(), error);
    QVERIFY(!screen->isRecording());
    if (how != 2) QVERIFY(!recorder_->calls.contains(QStringLiteral("start")) || how == 1);
    // Only the cross is left; it closes with no result.
    ui::Route* route = nav_->routeOf(screen);
    QSignalSpy finished(route, &ui::Route::finished);
    child<QPushButton>(screen, "recorderClose")->click();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.first().first().isValid());
  }

  // ---- States ----------------------------------------------------------------------

  // What each state shows and lets the user do, walked through in order:
  // starting, recording, a pause under way, paused, stopped.
  void controlsPerState() {
    setUp_ = [](FakeRecorder& r) { r.held = {QStringLiteral("hasPermission")}; };
    AudioRecordingScreen* screen = open();
    QVERIFY(screen->isInitializing());
    QVERIFY(child<QWidget>(screen, "recorderStarting")->isVisible());
    QVERIFY(!child<QWidget>(screen, "recorderView")->isVisible());
    const QString off = QStringLiteral("off@0.4");
    QCOMPARE(stateRow(screen),
             "Pause " + off + " | Stop " + off + " | Complete " + off +
                 " | Stopped | RECORDING COMPLETE | Ready to process and transcribe | disc #3b82f6 "
                 "rings #3b82f6");

    recorder_->release();
    QTRY_VERIFY(screen->isRecording());
    QVERIFY(child<QWidget>(screen, "recorderView")->isVisible());
    QCOMPARE(stateRow(screen),
             "Pause on | Stop on | Complete " + off +
                 " | Listening... | RECORDING IN PROGRESS | Recording started automatically | "
                 "disc #ef4444 rings #ef4444");

    recorder_->held = {QStringLiteral("pause")};
    child<RecorderButton>(screen, "recorderPause")->click();
    QVERIFY(screen->isBusy());
    QCOMPARE(stateRow(screen),
             "Pause " + off + " | Stop " + off + " | Complete " + off +
                 " | Listening... | RECORDING IN PROGRESS | Recording started automatically | "
                 "disc #ef4444 rings #ef4444");
    // Clicks while busy do nothing.
    child<RecorderButton>(screen, "recorderStop")->click();
    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);

    recorder_->release();
    QTRY_VERIFY(screen->isPaused());
    QCOMPARE(stateRow(screen),
             "Resume on | Stop on | Complete " + off +
                 " | Paused | RECORDING IN PROGRESS | Recording started automatically | "
                 "disc #f97316 rings #3b82f6");
    QCOMPARE(child<RecorderButton>(screen, "recorderPause")->glyph(), Icon::play);
    QCOMPARE(screen->findChild<AudioLevelDisplay*>()->mode(), AudioLevelDisplay::Mode::paused);

    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
    QTRY_VERIFY(!screen->isPaused() && !screen->isBusy());
    QCOMPARE(stateRow(screen),
             "Pause " + off + " | Stop " + off +
                 " | Complete on | Stopped | RECORDING COMPLETE | Ready to process and transcribe "
                 "| disc #3b82f6 rings #3b82f6");
    QCOMPARE(recorder_->calls, QStringList({"hasPermission", "start", "pause", "stop"}));
  }

  // The recorded time stands still while paused and goes on from there.
  void timeFollowsTheRecording() {
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    now_ += 59'000;
    QTRY_COMPARE(textOf(screen, "recorderTime"), QStringLiteral("00:59"));

    QTest::mouseClick(child<RecorderButton>(screen, "recorderPause"), Qt::LeftButton);
    QTRY_VERIFY(screen->isPaused());
    now_ += 10 * 60'000;
    // The refresh runs while paused; after its next turn the time is unchanged.
    QSignalSpy rebuilt(screen, &AudioRecordingScreen::stateChanged);
    QVERIFY(rebuilt.wait());
    QCOMPARE(textOf(screen, "recorderTime"), QStringLiteral("00:59"));

    QTest::mouseClick(child<RecorderButton>(screen, "recorderPause"), Qt::LeftButton);
    QTRY_VERIFY(screen->isRecording());
    now_ += 3'000;
    QTRY_COMPARE(textOf(screen, "recorderTime"), QStringLiteral("01:02"));
    now_ += 62 * 60'000;
    QTRY_COMPARE(textOf(screen, "recorderTime"), QStringLiteral("03:02"));

    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
    QTRY_VERIFY(!screen->isRecording());
    now_ += 60'000;
    QCOMPARE(screen->elapsedMs(), qint64(63 * 60'000 + 2'000));  // 03:02 within the hour
  }

  // Level reports move the rings while recording; Stop brings them back to
  // rest and later reports change nothing.
  void levelFollowsTheReports() {
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    auto* display = screen->findChild<AudioLevelDisplay*>();
    emit recorder_->amplitude(-20.0);
    QCOMPARE(screen->level(), 25.0 / 45);
    QTRY_COMPARE(display->shownLevel(), 25.0 / 45);
    const auto d = display->diameters();
    QCOMPARE(d.outer, 120 + 50 * 25.0 / 45);
    QCOMPARE(d.middle, 100 + 30 * 25.0 / 45);
    QCOMPARE(d.inner, 80 + 10 * 25.0 / 45);
    emit recorder_->amplitude(0.0);
    QTRY_COMPARE(display->diameters().outer, 170.0);

    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
    QTRY_VERIFY(!screen->isRecording());
    QCOMPARE(screen->level(), 0.0);
    emit recorder_->amplitude(-5.0);
    QCOMPARE(screen->level(), 0.0);
    QTRY_COMPARE(display->diameters().outer, 120.0);
  }

  // ---- Complete ----------------------------------------------------------------------

  // Complete does nothing before Stop; after it the note goes to the
  // pipeline and the screen closes with true. "Audio saved" is told on the
  // screen beneath only once the recording is stored in its folder; while
  // its store fails the doctor hears that it is kept instead, never that it
  // is saved.
  void completeHandsTheNoteOn_data() {
    QTest::addColumn<bool>("storeFails");
    QTest::newRow("stored") << false;
    QTest::newRow("the store fails") << true;
  }
  void completeHandsTheNoteOn() {
    QFETCH(bool, storeFails);
    // A file where the record's folder would go: nothing can be stored there.
    if (storeFails)
      QVERIFY(QFile(dir_->filePath(QStringLiteral("drive-folder-1"))).open(QIODevice::WriteOnly));
    voice_note_notices::follow(nav_->top());
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    ui::Route* route = nav_->routeOf(screen);
    QSignalSpy finished(route, &ui::Route::finished);
    auto* complete = child<RecorderButton>(screen, "recorderComplete");
    QTest::mouseClick(complete, Qt::LeftButton);
    screen->_complete();  // even called straight, a running recording is not handed on
    QCOMPARE(finished.count(), 0);
    QVERIFY(pipeline().jobs().isEmpty());

    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
    QTRY_VERIFY(complete->isEnabled());
    const QString path = recorder_->path;
    QTest::mouseClick(complete, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first(), QVariant(true));
    // Nothing is said before the recording is stored.
    QVERIFY(!nav_->findChild<QWidget*>(QStringLiteral("SnackBar")));
    QTRY_COMPARE(pipeline().jobs().size(), 1);
    const AudioProcessingJob& job = pipeline().jobs().first();
    QCOMPARE(job.fileName, QFileInfo(path).fileName());
    QCOMPARE(job.localPath, path);
    QCOMPARE(job.folderId, QStringLiteral("drive-folder-1"));
    QTRY_VERIFY_WITH_TIMEOUT(nav_->findChild<QWidget*>(QStringLiteral("SnackBar")), 20000);
    if (storeFails) {
      QCOMPARE(test::snackText(*nav_),
               QStringLiteral("The voice note for \"drive-folder-1\" could not be sent. It is "
                              "kept on this computer and will be sent the next time you open "
                              "Vexo or sign in."));
      QCOMPARE(nav_->findChild<QWidget*>(QStringLiteral("SnackBar"))->property("snackKind"),
               QVariant(QStringLiteral("failure")));
      // The close question says the same of when it goes.
      QCOMPARE(voice_note_guard::text(),
               QStringLiteral("Some voice notes are not stored in their folders yet. They stay on "
                              "this computer and are sent the next time you open Vexo or sign "
                              "in."));
      return;
    }
    QCOMPARE(
        test::snackText(*nav_),
        QStringLiteral("Audio saved. Transcription and summary are processing in the background."));
    QCOMPARE(nav_->findChild<QWidget*>(QStringLiteral("SnackBar"))->property("snackKind"),
             QVariant(QStringLiteral("success")));
    QVERIFY(QFileInfo::exists(dir_->filePath(QStringLiteral("drive-folder-1/")) +
                              QFileInfo(path).fileName()));
  }

  // Stop without a path from the recorder keeps the path recording began
  // with; a file gone by Complete shows the error and the screen stays.
  void completeWithoutTheFile() {
    setUp_ = [](FakeRecorder& r) { r.stopGivesNoPath = true; };
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    const QString path = recorder_->path;
    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
    QTRY_VERIFY(!screen->isRecording() && !screen->isBusy());
    QCOMPARE(screen->recordedPath().value_or(QString()), path);
    QVERIFY(QFile::remove(path));
    QTest::mouseClick(child<RecorderButton>(screen, "recorderComplete"), Qt::LeftButton);
    QCOMPARE(screen->error().value_or(QString()),
             QStringLiteral("No recording found. Please record again."));
    QVERIFY(screen->findChild<AudioErrorState*>()->isVisible());
    QCOMPARE(nav_->top(), screen);
    QVERIFY(pipeline().jobs().isEmpty());
  }

  // The recorder ends the recording by itself (the microphone is gone, the
  // disk is full): the clock stops and the card says why; what it kept is
  // completed as after Stop. When nothing could be kept, the error view
  // says so.
  void recorderFailureMidRecording_data() {
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("paused");
    QTest::newRow("recording, file kept") << true << false;
    QTest::newRow("paused, file kept") << true << true;
    QTest::newRow("nothing kept") << false << false;
  }
  void recorderFailureMidRecording() {
    QFETCH(bool, kept);
    QFETCH(bool, paused);
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    now_ += 7000;
    if (paused) {
      QTest::mouseClick(child<RecorderButton>(screen, "recorderPause"), Qt::LeftButton);
      QTRY_VERIFY(screen->isPaused());
    }
    const QString path = recorder_->path;
    emit recorder_->failed(QStringLiteral("The microphone stopped delivering audio"),
                           kept ? path : QString());
    QVERIFY(!screen->isRecording() && !screen->isPaused());
    QCOMPARE(screen->elapsedMs(), qint64(7000));
    now_ += 5000;
    QCOMPARE(screen->elapsedMs(), qint64(7000));
    QCOMPARE(screen->level(), 0.0);
    if (!kept) {
      QCOMPARE(screen->error().value_or(QString()),
               QStringLiteral("The recording failed and nothing of it could be kept: The "
                              "microphone stopped delivering audio"));
      QVERIFY(screen->findChild<AudioErrorState*>()->isVisible());
      return;
    }
    QCOMPARE(stateRow(screen),
             QStringLiteral("Pause off@0.4 | Stop off@0.4 | Complete on | Stopped | RECORDING "
                            "INTERRUPTED | Stopped: The microphone stopped delivering audio. What "
                            "was recorded is kept. | disc #3b82f6 rings #3b82f6"));
    QCOMPARE(textOf(screen, "recorderTime"), QStringLiteral("00:07"));
    QSignalSpy finished(nav_->routeOf(screen), &ui::Route::finished);
    QTest::mouseClick(child<RecorderButton>(screen, "recorderComplete"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first(), QVariant(true));
    QCOMPARE(pipeline().jobs().size(), 1);
    QCOMPARE(pipeline().jobs().first().localPath, path);
    QVERIFY(!recorder_->calls.contains(QStringLiteral("cancel")));
  }

  // Closing the window while the recorder records asks first; "Cancel"
  // keeps the window and the recording.
  void closingTheWindowWhileRecordingAsks() {
    WindowCloseGuard::install(nav_);
    voice_note_guard::install(nav_);
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    QVERIFY(!nav_->close());
    AppConfirmDialog* question = nullptr;
    QTRY_VERIFY((question = nav_->findChild<AppConfirmDialog*>(
                     QStringLiteral("VoiceNotesNotStoredDialog"))));
    QCOMPARE(question->text(), voice_note_guard::recordingText());
    question->cancelButton()->click();
    QVERIFY(nav_->isVisible());
    QVERIFY(screen->isRecording());
    QVERIFY(!recorder_->calls.contains(QStringLiteral("cancel")));
  }

  // A forced logout asks nobody: a recording still running is stopped and
  // handed on as a voice note, rather than discarded with its screen.
  void aForcedLogoutKeepsTheRecording() {
    voice_note_guard::install(nav_);
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    QSignalSpy finished(nav_->routeOf(screen), &ui::Route::finished);
    const QString recorded = recorder_->path;
    const bool mayGo = test::await(
        PendingWork::finishAll(PendingWork::Reason::forcedLogout, std::chrono::seconds(15)));
    QVERIFY(mayGo);
    QVERIFY(!nav_->findChild<AppConfirmDialog*>(QStringLiteral("VoiceNotesNotStoredDialog")));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first(), QVariant(true));
    QCOMPARE(pipeline().jobs().size(), 1);
    QCOMPARE(pipeline().jobs().first().localPath, recorded);
    // Kept: still here, or already stored in the record's folder (the
    // pipeline goes on meanwhile and lets the local copy go once stored).
    const auto storedCopy = [&] {
      QDirIterator it(dir_->path(), {QFileInfo(recorded).fileName()}, QDir::Files,
                      QDirIterator::Subdirectories);
      return it.hasNext();
    };
    QVERIFY(QFileInfo::exists(recorded) || storedCopy());
  }

  // ---- Leaving -------------------------------------------------------------------------

  void backCancels_data() {
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("escape");
    QTest::newRow("recording, cross") << false << false;
    QTest::newRow("recording, Escape") << false << true;
    QTest::newRow("paused, cross") << true << false;
    QTest::newRow("paused, Escape") << true << true;
  }
  void backCancels() {
    QFETCH(bool, paused);
    QFETCH(bool, escape);
    QPointer<AudioRecordingScreen> screen = openRecording();
    QVERIFY(screen);
    if (paused) {
      QTest::mouseClick(child<RecorderButton>(screen, "recorderPause"), Qt::LeftButton);
      QTRY_VERIFY(screen->isPaused());
    }
    QPointer<FakeRecorder> recorder = recorder_;
    QSignalSpy finished(nav_->routeOf(screen), &ui::Route::finished);
    if (escape)
      QTest::keyClick(screen, Qt::Key_Escape);
    else
      child<QPushButton>(screen, "recorderClose")->click();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.first().first().isValid());
    QVERIFY(recorder->calls.endsWith(QStringLiteral("cancel")));
    // A level report that comes after the close changes nothing.
    const double level = screen->level();
    emit recorder->amplitude(0.0);
    QCOMPARE(screen->level(), level);
    QTRY_VERIFY(screen.isNull());
    QTRY_VERIFY(recorder.isNull());
    QVERIFY(pipeline().jobs().isEmpty());
    QVERIFY(!nav_->findChild<QWidget*>(QStringLiteral("SnackBar")));
  }

  // A stopped recording is not cancelled on the way out, and a screen that
  // goes while a stop is under way lets its recorder go once it answers.
  void closingReleasesTheRecorder() {
    AudioRecordingScreen* screen = openRecording();
    QVERIFY(screen);
    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
    QTRY_VERIFY(!screen->isRecording() && !screen->isBusy());
    QPointer<FakeRecorder> stopped = recorder_;
    child<QPushButton>(screen, "recorderClose")->click();
    QTRY_VERIFY(stopped.isNull());

    screen = openRecording();
    QVERIFY(screen);
    QPointer<FakeRecorder> busy = recorder_;
    busy->held = {QStringLiteral("stop"), QStringLiteral("cancel")};
    QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
    nav_->pop();  // the screen goes while the stop waits
    QTRY_VERIFY(busy->calls.contains(QStringLiteral("cancel")));
    QVERIFY(busy);  // kept until its calls have answered
    busy->release();
    QTRY_VERIFY(busy.isNull());
  }

  // ---- The two ways in -------------------------------------------------------------------

  // The offline folder files page pushes the recorder full screen for its
  // folder's full path and lists its files again only after a completion.
  void offlineFolderPushesFullScreen() {
    const QString folder = dir_->filePath(QStringLiteral("Case"));
    QVERIFY(QDir().mkpath(folder));
    DriveProvider drive;
    BackgroundTaskManager tasks;
    auto* page =
        new DesktopSubFolderFilesList(drive, tasks, page_args::OfflineFolderFiles{folder, folder});
    nav_->push(page);
    QTRY_VERIFY(!page->isLoading());
    QSignalSpy loads(page, &DesktopSubFolderFilesList::filesLoaded);

    for (bool complete : {false, true}) {
      QCoro::Task<void> run = page->_recordAudio();
      auto* screen = qobject_cast<AudioRecordingScreen*>(nav_->top());
      QVERIFY(screen);
      QCOMPARE(nav_->routeOf(screen)->kind(), ui::Route::Kind::Page);
      QCOMPARE(screen->geometry(), nav_->rect());
      QCOMPARE(screen->folderId(), folder);
      QTRY_VERIFY(screen->isRecording());
      if (complete) {
        QTest::mouseClick(child<RecorderButton>(screen, "recorderStop"), Qt::LeftButton);
        QTRY_VERIFY(screen->canComplete());
        QTest::mouseClick(child<RecorderButton>(screen, "recorderComplete"), Qt::LeftButton);
      } else {
        child<QPushButton>(screen, "recorderClose")->click();
      }
      test::await(std::move(run));
      if (complete) {
        QTRY_COMPARE(loads.count(), 1);
        QTRY_COMPARE(pipeline().jobs().size(), 1);
        QCOMPARE(pipeline().jobs().first().folderId, folder);
      } else {
        QCOMPARE(loads.count(), 0);
      }
    }
    nav_->popRoute(page);
  }

  // The folder files view's way: a 460 x 600 dialog with rounded corners
  // that a click on the barrier does not close; Escape runs the screen's
  // back.
  void dialogOfTheFolderView() {
    QWidget* context = nav_->top();
    QCoro::Task<std::optional<QVariant>> run =
        routes::showAudioRecorderDialog(context, {QStringLiteral("folder-9")});
    auto* screen = qobject_cast<AudioRecordingScreen*>(nav_->top());
    QVERIFY(screen);
    ui::Route* route = nav_->routeOf(screen);
    QCOMPARE(route->kind(), ui::Route::Kind::Dialog);
    QVERIFY(!route->isDismissible());
    QCOMPARE(screen->size(), QSize(460, 600));
    QCOMPARE(screen->geometry().center(), nav_->rect().center());
    QCOMPARE(screen->folderId(), QStringLiteral("folder-9"));
    QTRY_VERIFY(screen->isRecording());
    // Rounded: the corner pixel shows the barrier, the middle of the edge the screen.
    const QImage shot = nav_->grab().toImage();
    const QPoint corner = screen->geometry().topLeft();
    QVERIFY(shot.pixelColor(corner) != palette::recorderBackground);
    QCOMPARE(shot.pixelColor(corner + QPoint(230, 1)), palette::recorderBackground);

    QTest::mouseClick(screen->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));  // the barrier
    QCOMPARE(nav_->top(), screen);
    QTest::keyClick(screen, Qt::Key_Escape);
    const std::optional<QVariant> result = test::await(std::move(run));
    QVERIFY(result.has_value() && !result->isValid());
    QVERIFY(recorder_.isNull() || recorder_->calls.contains(QStringLiteral("cancel")));
  }
};

QTEST_MAIN(AudioRecordingScreenTest)
#include "test_audio_recording_screen.moc"
