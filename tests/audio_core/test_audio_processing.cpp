// The audio processing store over a real drive (the storage stand-in for the
// cloud, temporary folders for the device) and the AI stand-in: the job's
// statuses and progress, its three uploads, its failures, and the audio
// temporary folder.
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

#include "drive/drive_fixture.h"
#include "services/audio/audio_ai_service.h"
#include "services/audio/audio_processing_manager.h"
#include "services/audio/audio_temp_files.h"
#include "standins/ai_standin.h"
#include "utils/app_settings.h"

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

QStringList tempFiles() {
  return QDir(audioTempDirectory())
      .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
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
    const QString path = QDir(audioTempDirectory()).filePath(name);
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
  void initTestCase() { qputenv("TMPDIR", tmp.path().toUtf8()); }

  void init() {
    QDir(audioTempDirectory()).removeRecursively();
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
    QTRY_COMPARE(tempFiles(), QStringList());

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
      QVERIFY(QDir(audioTempDirectory()).mkdir(name + ".transcript.txt"));
    test::LogCapture log;
    const QString id = start(name, QStringLiteral("12/Ann"));
    QVERIFY(reaches(id, Status::failed));
    QCOMPARE(job(id)->progress, progress);
    QVERIFY2(job(id)->error && job(id)->error->startsWith(error),
             qPrintable(job(id)->error.value_or("")));
    QVERIFY(log.contains(QStringLiteral("Audio processing failed: ") + *job(id)->error));
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/note.m4a"}));
    QVERIFY(!QFileInfo::exists(QDir(audioTempDirectory()).filePath(name + ".summary.md")));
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
    QTRY_COMPARE(tempFiles(), QStringList());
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

  // Files whose upload failed stay in the temporary folder.
  void failedUploadsKeepTheirFiles() {
    fx->putFailuresLeft = 3;
    fx->putErrorCode = QStringLiteral("unauthorized");
    fx->putErrorMessage = QStringLiteral("HTTP 403: denied");
    const QString id = start(QStringLiteral("kept.m4a"), QStringLiteral("12/Ann"));
    QVERIFY(reaches(id, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(tempFiles(),
             QStringList({"kept.m4a", "kept.m4a.summary.md", "kept.m4a.transcript.txt"}));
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
    QTRY_COMPARE(tempFiles(), QStringList());
  }

  // The folder is the user's own; what an earlier run left there goes at
  // start, and nothing beside it.
  void leftoversRemoved() {
    const QString dir = audioTempDirectory();
    QCOMPARE(QFileInfo(dir).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    recording(QStringLiteral("voice_note_1.m4a"));
    recording(QStringLiteral("voice_note_1.m4a.summary.md"));
    QVERIFY(QDir(dir).mkpath(QStringLiteral("sub/inner")));
    QFile outside(tmp.filePath(QStringLiteral("other.m4a")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    removeAudioLeftovers();
    QCOMPARE(tempFiles(), QStringList());
    QVERIFY(QFileInfo::exists(outside.fileName()));
  }

#ifdef Q_OS_UNIX
  // A link planted under the folder's name (to a folder of someone else's)
  // is never followed: the recordings go to a fresh private folder, and the
  // leftovers sweep leaves the link's target alone.
  void plantedLinkIsNotFollowed() {
    const QString dir = audioTempDirectory();
    QVERIFY(QDir(dir).removeRecursively());
    QTemporaryDir elsewhere;
    QFile victim(elsewhere.filePath(QStringLiteral("keep.txt")));
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.close();
    QVERIFY(QFile::link(elsewhere.path(), dir));
    const QFile::Permissions before = QFileInfo(elsewhere.path()).permissions();
    const QString used = audioTempDirectory();
    QVERIFY(QFileInfo(used).isDir() && !QFileInfo(used).isSymLink());
    removeAudioLeftovers();
    QVERIFY(victim.exists());
    QCOMPARE(QFileInfo(elsewhere.path()).permissions(), before);
    QFile::remove(dir);

    // A real folder of that name that belongs to another user is not used
    // either (only root can make one here).
    if (::getuid() != 0) return;
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
    const QString instead = audioTempDirectory();
    QVERIFY(instead != dir);
    QCOMPARE(QFileInfo(instead).ownerId(), uint(::getuid()));
    QCOMPARE(QFileInfo(instead).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    QVERIFY(QDir(dir).removeRecursively());
  }
#endif
};

QTEST_MAIN(AudioProcessingTest)
#include "test_audio_processing.moc"
