// The audio processing store over a real drive (the storage stand-in for the
// cloud, temporary folders for the device) and the AI stand-in: the job's
// statuses and progress, its three uploads, its failures, the doctor's
// voice-notes folder, notes sent again after a restart, and jobs ending with
// their session.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "controller/audio_processing_manager.h"
#include "drive/drive_fixture.h"
#include "services/audio/audio_ai_service.h"
#include "services/audio/voice_note_files.h"
#include "standins/ai_standin.h"
#include "utils/app_settings.h"
#include "utils/shared_preferences.h"

using namespace vexo;
using test::AiStandIn;
using Status = AudioProcessingStatus;

namespace {

constexpr qint64 kNow = 1700000000123456;
const QByteArray kMissingKey =
    "The AI service key is missing: set \"ai_api_key\" in the settings file or the environment "
    "variable VEXO_AI_API_KEY.";

void setSetting(const char* env, const QByteArray& value) {
  if (value.isNull())
    qunsetenv(env);
  else
    qputenv(env, value);
  AppSettings::instance().reload();
}

bool drained(const DriveProvider& drive) {
  return QTest::qWaitFor(
      [&drive] { return !drive.isProcessingQueue() && drive.uploadQueue().isEmpty(); }, 20000);
}

void signIn(qint64 doctorId) {
  SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), doctorId);
}

// What waits in the signed-in doctor's voice-notes folder.
QStringList noteFiles() {
  return QDir(voice_notes::currentFolder())
      .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

}  // namespace

class AudioProcessingTest : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;  // the machine's temporary folder of this test
  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<DriveProvider> drive;
  std::unique_ptr<AiStandIn> ai;
  std::unique_ptr<AudioProcessingManager> manager;
  QList<std::pair<int, std::function<void()>>> scheduled;
  // Every distinct (status, progress) each job went through.
  QMap<QString, QList<std::pair<Status, double>>> trace;
  // The gate of a held transcription: the stand-in's thread waits on it.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    void set(bool value) {
      {
        std::lock_guard lock(mutex);
        open = value;
      }
      opened.notify_all();
    }
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  void release() { gate_->set(true); }

  const AudioProcessingJob* job(const QString& id) const {
    for (const AudioProcessingJob& j : manager->jobs())
      if (j.id == id) return &j;
    return nullptr;
  }
  bool reaches(const QString& id, Status status) {
    return QTest::qWaitFor([&] { return job(id) && job(id)->status == status; }, 20000);
  }
  QString recording(const QString& name, const QByteArray& bytes = "AAC bytes") {
    const QString path = QDir(voice_notes::currentFolder()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  QString start(const QString& name, const QString& folder) {
    manager->startProcessing(name, recording(name), *drive, folder);
    return manager->jobs().first().id;
  }
  // The transcription of `name` waits until released.
  void gate(const QString& name) {
    gate_->set(false);
    std::shared_ptr<Gate> held = gate_;
    ai->setTranscriptionHandler(
        [held, name](const AiStandIn::Request& r) -> std::optional<AiStandIn::Reply> {
          if (r.parts.isEmpty() || r.parts.last().fileName != name.toUtf8()) return std::nullopt;
          std::unique_lock lock(held->mutex);
          held->opened.wait_for(lock, std::chrono::seconds(30), [&] { return held->open; });
          return AiStandIn::Reply::text("Transcript of " + name.toUtf8());
        });
  }

 private slots:
  void initTestCase() {
    qputenv("TMPDIR", tmp.path().toUtf8());
    test::isolateUserFiles();
    voice_notes::setRoot(tmp.filePath(QStringLiteral("app-data/voice_notes")));
  }

  void init() {
    QDir(voice_notes::root()).removeRecursively();
    signIn(12);
    setSetting("VEXO_AI_API_KEY", "test-ai-key");
    setSetting("VEXO_AI_MAX_UPLOAD_BYTES", QByteArray());
    setSetting("VEXO_AI_IDLE_TIMEOUT_MS", QByteArray());
    fx = std::make_unique<test::DriveFixture>();
    ai = std::make_unique<AiStandIn>();
    setSetting("VEXO_AI_ORIGIN", ai->origin().toUtf8());
    drive = fx->makeDrive(StorageBackend::cloud);
    manager = std::make_unique<AudioProcessingManager>();
    manager->setClock([] { return kNow; });
    manager->setScheduler([this](int ms, std::function<void()> action) {
      scheduled.append({ms, std::move(action)});
    });
    scheduled.clear();
    trace.clear();
    connect(manager.get(), &AudioProcessingManager::changed, this, [this] {
      for (const AudioProcessingJob& j : manager->jobs()) {
        auto& steps = trace[j.id];
        const std::pair<Status, double> step{j.status, j.progress};
        if (steps.isEmpty() || steps.last() != step) steps.append(step);
      }
    });
  }
  void cleanup() {
    release();
    if (drive) drained(*drive);
    manager.reset();
    drive.reset();
    ai.reset();
    test::DriveFixture::dropConnections();
    fx.reset();
  }

  // The recording goes to the queue at once; the transcript and the summary
  // follow it into the same folder; the job is dismissed 5 s after it
  // completes, and the temporary files go once stored.
  void success_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("with extension") << QStringLiteral("voice_note_1700000000000.m4a");
    QTest::newRow("without extension") << QStringLiteral("voice_note");
  }
  void success() {
    QFETCH(QString, name);
    const QString folder = QStringLiteral("12/Ann/Visit 1");
    const QString id = start(name, folder);
    QCOMPARE(id, QString::number(kNow));
    QCOMPARE(manager->jobs().size(), 1);
    QVERIFY(manager->jobs().first().status == Status::transcribing);
    QCOMPARE(manager->jobs().first().progress, 0.35);
    QVERIFY(!drive->uploadQueue().isEmpty());
    QCOMPARE(drive->uploadQueue().first()->name(), name);
    QCOMPARE(drive->uploadQueue().first()->folder(), folder);

    QVERIFY(reaches(id, Status::completed));
    const QList<std::pair<Status, double>> expected{{Status::queued, 0.0},
                                                    {Status::uploadingAudio, 0.10},
                                                    {Status::transcribing, 0.35},
                                                    {Status::summarizing, 0.65},
                                                    {Status::uploadingArtifacts, 0.85},
                                                    {Status::completed, 1.0}};
    QCOMPARE(trace.value(id), expected);
    QVERIFY(!job(id)->error);
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths,
             QStringList({folder + "/" + name, folder + "/" + name + ".transcript.txt",
                          folder + "/" + name + ".summary.md"}));
    QStringList stored{name + "=AAC bytes",
                       name + ".summary.md=" + QString::fromUtf8(AiStandIn::demoSummary()),
                       name + ".transcript.txt=" + QString::fromUtf8(AiStandIn::demoTranscript())};
    stored.sort();
    QCOMPARE(fx->cloudTree(folder), stored);
    QTRY_COMPARE(noteFiles(), QStringList());

    QCOMPARE(scheduled.size(), 1);
    QCOMPARE(scheduled.first().first, 5000);
    QVERIFY(job(id));
    scheduled.first().second();
    QVERIFY(manager->jobs().isEmpty());
  }

  // A failing step ends the job at its own progress with the error's text;
  // the recording still reaches its folder, nothing of the rest is written.
  void failures_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("error");
    QTest::newRow("transcription refused")
        << "transcription" << 0.35 << "Transcription failed (401): denied";
    QTest::newRow("empty transcript") << "empty" << 0.35 << "Transcription returned empty text.";
    QTest::newRow("silent service") << "silent" << 0.35
                                    << "The AI service showed no progress for 0.3 s; the "
                                       "transcription was stopped.";
    QTest::newRow("summary fails") << "summary" << 0.65 << "Summarization failed (500): oops";
    QTest::newRow("artifacts cannot be written")
        << "artifacts" << 0.85 << "Exception: Cannot write";
  }
  void failures() {
    QFETCH(QString, step);
    QFETCH(double, progress);
    QFETCH(QString, error);
    const QString name = QStringLiteral("note.m4a");
    if (step == "transcription") ai->setTranscriptionReply(AiStandIn::Reply::text("denied", 401));
    if (step == "empty") ai->setTranscriptionReply(AiStandIn::Reply::text(" \n "));
    if (step == "silent") {
      setSetting("VEXO_AI_IDLE_TIMEOUT_MS", "300");
      AiStandIn::Reply silent;
      silent.silent = true;
      ai->setTranscriptionReply(silent);
    }
    if (step == "summary") ai->setSummaryReply(AiStandIn::Reply::json("oops", 500));
    if (step == "artifacts")  // a folder where the transcript's file would go
      QVERIFY(QDir(voice_notes::currentFolder()).mkdir(name + ".transcript.txt"));
    test::LogCapture log;
    const QString id = start(name, QStringLiteral("12/Ann"));
    QVERIFY(reaches(id, Status::failed));
    QCOMPARE(job(id)->progress, progress);
    QVERIFY2(job(id)->error && job(id)->error->startsWith(error),
             qPrintable(job(id)->error.value_or("")));
    QVERIFY(log.contains(QStringLiteral("Audio processing failed: ") + *job(id)->error));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/note.m4a"}));
    QVERIFY(!QFileInfo::exists(QDir(voice_notes::currentFolder()).filePath(name + ".summary.md")));
    // The preview of the recording tells why, for the rest of the session.
    QCOMPARE(manager->transcriptFailure(QStringLiteral("12/Ann/") + name), job(id)->error);
    QCOMPARE(manager->transcriptFailure(QStringLiteral("12/Ann/other.m4a")), std::nullopt);
    QVERIFY(scheduled.isEmpty());
  }

  // Without a key the job fails at once with a text that says how to set
  // one; no request goes out, and the recording is still stored.
  void noKeyFailsAtOnce() {
    setSetting("VEXO_AI_API_KEY", QByteArray());
    const QString id = start(QStringLiteral("n.m4a"), QStringLiteral("12/Ann"));
    QVERIFY(job(id)->status == Status::failed);
    QCOMPARE(job(id)->progress, 0.35);
    QCOMPARE(*job(id)->error, QString::fromUtf8(kMissingKey));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/n.m4a"}));
    QCOMPARE(ai->requestCount(), 0);
    QTRY_COMPARE(noteFiles(), QStringList());
  }

  // A recording larger than the service takes fails its job before the
  // upload to the service; the recording itself is stored.
  void oversizedRecordingStoredNotSent() {
    setSetting("VEXO_AI_MAX_UPLOAD_BYTES", "4");
    const QString id = start(QStringLiteral("long.m4a"), QStringLiteral("12/Ann"));
    QVERIFY(reaches(id, Status::failed));
    QVERIFY(job(id)->error->startsWith(QStringLiteral("The recording is too large")));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/long.m4a"}));
    QCOMPARE(ai->requestCount(), 0);
  }

  // Files whose upload failed stay in the doctor's folder with their note,
  // the user is told where, and the next start (a new store, as after a
  // restart) sends them again and only then removes them.
  void failedUploadsAreKeptAndSentAgain() {
    fx->putFailuresLeft = 3;
    fx->putErrorCode = QStringLiteral("unauthorized");
    fx->putErrorMessage = QStringLiteral("HTTP 403: denied");
    QStringList notices;
    connect(manager.get(), &AudioProcessingManager::notice, this,
            [&notices](const QString& text) { notices << text; });
    const QString id = start(QStringLiteral("kept.m4a"), QStringLiteral("12/Ann"));
    QVERIFY(manager->hasUnstoredNotes());
    QVERIFY(reaches(id, Status::completed));
    QVERIFY(drained(*drive));
    QVERIFY(fx->cloudTree(QStringLiteral("12/Ann")).isEmpty());
    QCOMPARE(noteFiles(), QStringList({"kept.m4a", "kept.m4a.lock", "kept.m4a.note.json",
                                       "kept.m4a.summary.md", "kept.m4a.transcript.txt"}));
    QVERIFY(manager->hasUnstoredNotes());
    QCOMPARE(notices.size(), 3);
    QVERIFY2(
        notices.first().startsWith(QStringLiteral("Voice note kept.m4a could not be stored: ")) &&
            notices.first().contains(QStringLiteral("denied")) &&
            notices.first().contains(QDir::toNativeSeparators(voice_notes::currentFolder())),
        qPrintable(notices.first()));

    // The next start: nothing is transcribed again, the three files go up.
    manager.reset();
    const int requests = ai->requestCount();
    manager = std::make_unique<AudioProcessingManager>();
    manager->resumeNotes(*drive);
    QVERIFY(manager->hasUnstoredNotes());
    QVERIFY(drained(*drive));
    QStringList stored{"kept.m4a=AAC bytes",
                       "kept.m4a.summary.md=" + QString::fromUtf8(AiStandIn::demoSummary()),
                       "kept.m4a.transcript.txt=" + QString::fromUtf8(AiStandIn::demoTranscript())};
    stored.sort();
    QCOMPARE(fx->cloudTree(QStringLiteral("12/Ann")), stored);
    QCOMPARE(ai->requestCount(), requests);
    QTRY_COMPARE(noteFiles(), QStringList());
    QVERIFY(!manager->hasUnstoredNotes());
  }

  // Logging out ends the session's jobs: the running transcription is
  // dropped, nothing more is queued and the list is empty; the recording
  // waits with its note. Another doctor's session does not touch it; its own
  // doctor's next session transcribes it without sending the audio again.
  void jobsEndWithTheirSession() {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    gate(QStringLiteral("s.m4a"));
    {
      std::shared_ptr<Gate> held = gate_;
      ai->setTranscriptionHandler(
          [held, answered](const AiStandIn::Request& r) -> std::optional<AiStandIn::Reply> {
            if (r.parts.isEmpty() || r.parts.last().fileName != "s.m4a") return std::nullopt;
            std::unique_lock lock(held->mutex);
            held->opened.wait_for(lock, std::chrono::seconds(30), [&] { return held->open; });
            answered->store(true);
            return AiStandIn::Reply::text("Transcript of s.m4a");
          });
    }
    const QString id = start(QStringLiteral("s.m4a"), QStringLiteral("12/Ann"));
    QVERIFY(drained(*drive));  // the recording is stored meanwhile
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/s.m4a"}));
    QVERIFY(job(id)->status == Status::transcribing);
    manager->endSession();
    QVERIFY(manager->jobs().isEmpty());
    QVERIFY(!manager->hasUnstoredNotes());
    release();
    QTRY_VERIFY_WITH_TIMEOUT(answered->load(), 20000);
    // A whole job of the next session runs meanwhile: the dropped one adds
    // nothing to it.
    const QString next = start(QStringLiteral("t.m4a"), QStringLiteral("12/Bob"));
    QVERIFY(reaches(next, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/s.m4a", "12/Bob/t.m4a",
                                        "12/Bob/t.m4a.transcript.txt", "12/Bob/t.m4a.summary.md"}));
    QCOMPARE(manager->jobs().size(), 1);
    QCOMPARE(noteFiles(), QStringList({"s.m4a", "s.m4a.note.json"}));
    manager->endSession();

    signIn(13);
    manager->resumeNotes(*drive);
    QVERIFY(manager->jobs().isEmpty());
    QCOMPARE(noteFiles(), QStringList());
    manager->endSession();

    signIn(12);
    manager->resumeNotes(*drive);
    QCOMPARE(manager->jobs().size(), 1);
    QVERIFY(reaches(manager->jobs().first().id, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths.mid(4),
             QStringList({"12/Ann/s.m4a.transcript.txt", "12/Ann/s.m4a.summary.md"}));
    QCOMPARE(fx->cloudTree(QStringLiteral("12/Ann")).filter(QStringLiteral("transcript")),
             QStringList({"s.m4a.transcript.txt=Transcript of s.m4a"}));
    QTRY_COMPARE(noteFiles(), QStringList());
  }

  // A second window of the same doctor leaves a note the first one is
  // sending alone.
  void secondWindowLeavesHeldNotes() {
    gate(QStringLiteral("w.m4a"));
    const QString id = start(QStringLiteral("w.m4a"), QStringLiteral("12/Ann"));
    AudioProcessingManager second;
    second.resumeNotes(*drive);
    QVERIFY(second.jobs().isEmpty());
    release();
    QVERIFY(reaches(id, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/w.m4a", "12/Ann/w.m4a.transcript.txt",
                                        "12/Ann/w.m4a.summary.md"}));
    QTRY_COMPARE(noteFiles(), QStringList());
  }

  // Two recordings in the same clock tick: two jobs of their own, newest
  // first; the second one finishes while the first still waits.
  void twoJobsInterleave() {
    gate(QStringLiteral("a.m4a"));
    const QString first = start(QStringLiteral("a.m4a"), QStringLiteral("12/A"));
    const QString second = start(QStringLiteral("b.m4a"), QStringLiteral("12/B"));
    QVERIFY(first != second);
    QCOMPARE(manager->jobs().first().id, second);
    QCOMPARE(manager->jobs().last().id, first);
    QVERIFY(reaches(second, Status::completed));
    QVERIFY(job(first)->status == Status::transcribing);
    release();
    QVERIFY(reaches(first, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths, QStringList({"12/A/a.m4a", "12/B/b.m4a", "12/B/b.m4a.transcript.txt",
                                        "12/B/b.m4a.summary.md", "12/A/a.m4a.transcript.txt",
                                        "12/A/a.m4a.summary.md"}));
    QCOMPARE(fx->cloudTree("12/A").filter("transcript").value(0),
             QStringLiteral("a.m4a.transcript.txt=Transcript of a.m4a"));
    QCOMPARE(scheduled.size(), 2);
    scheduled.first().second();  // the second job completed first
    QCOMPARE(manager->jobs().size(), 1);
    QCOMPARE(manager->jobs().first().id, first);
  }

  // A job started on the device with a full folder path stores all three
  // files in that folder, as it is, even when the drive goes online while
  // the job runs.
  void deviceJobKeepsItsFolderAndStorage() {
    drive = fx->makeDrive(StorageBackend::device);
    const QString folder = fx->scratch.filePath(QStringLiteral("offline/Ann"));
    gate(QStringLiteral("d.m4a"));
    const QString id = start(QStringLiteral("d.m4a"), folder);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/d.m4a")), 20000);
    drive->setBackend(StorageBackend::cloud);
    release();
    QVERIFY(reaches(id, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({"d.m4a", "d.m4a.summary.md", "d.m4a.transcript.txt"}));
    QVERIFY(fx->putPaths.isEmpty());
    QVERIFY(fx->deviceTree().filter(QStringLiteral("d.m4a")).isEmpty());
    QTRY_COMPARE(noteFiles(), QStringList());
  }

  // The folder is the doctor's own and private; a recording that never
  // became a note (closed before "Complete", or cut by a crash) is kept, and
  // the next start says where, once a session.
  void unfinishedRecordingsAreKeptAndTold() {
    const QString dir = voice_notes::currentFolder();
    QVERIFY(dir.startsWith(voice_notes::root()));
    QCOMPARE(QFileInfo(dir).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    recording(QStringLiteral("voice_note_1.m4a"));
    recording(QStringLiteral("voice_note_2.m4a"));
    QStringList notices;
    connect(manager.get(), &AudioProcessingManager::notice, this,
            [&notices](const QString& text) { notices << text; });
    manager->resumeNotes(*drive);
    QCOMPARE(notices, QStringList({QStringLiteral("2 voice notes that were never completed are "
                                                  "kept in ") +
                                   QDir::toNativeSeparators(dir)}));
    QVERIFY(manager->jobs().isEmpty());
    QCOMPARE(noteFiles(), QStringList({"voice_note_1.m4a", "voice_note_2.m4a"}));
    manager->resumeNotes(*drive);
    QCOMPARE(notices.size(), 1);
  }

#ifdef Q_OS_UNIX
  // A link planted in place of the doctor's folder is refused: nothing is
  // written through it.
  void plantedLinkIsRefused() {
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath(voice_notes::root()));
    QVERIFY(QFile::link(elsewhere.path(), voice_notes::root() + QStringLiteral("/14")));
    signIn(14);
    QVERIFY_THROWS_EXCEPTION(std::exception, voice_notes::currentFolder());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
  }
#endif
};

QTEST_MAIN(AudioProcessingTest)
#include "test_audio_processing.moc"
