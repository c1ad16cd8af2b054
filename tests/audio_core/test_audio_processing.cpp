// The audio processing store over a real drive (the storage stand-in for the
// cloud, temporary folders for the device) and the AI stand-in: the job's
// statuses and progress, its three uploads, its failures, the doctor's
// voice-notes folder, notes sent again after a restart (and the hostile
// note files and links an earlier session could not have left), jobs ending
// with their session, and a huge transcript that must not hold the UI.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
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
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/on_worker.h"
#include "utils/shared_preferences.h"

#ifdef Q_OS_LINUX
// The sanitizer's allocation hooks, where the build has the sanitizer.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                              void (*)(const volatile void*)) __attribute__((weak));
int __sanitizer_get_ownership(const volatile void*) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void*) __attribute__((weak));
}
#endif

using namespace vexo;
using test::AiStandIn;
using Status = AudioProcessingStatus;
using Notice = AudioProcessingManager::Notice;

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

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  file.write(bytes);
}

// A note file as an earlier session (or anything else) may have left it.
QByteArray noteJson(const QString& folder, const QString& backend, bool inSyncFolder = false,
                    bool recordingStored = false) {
  QJsonObject object{{QStringLiteral("folderId"), folder},
                     {QStringLiteral("backend"), backend},
                     {QStringLiteral("recordingStored"), recordingStored}};
  if (inSyncFolder) object.insert(QStringLiteral("inSyncFolder"), true);
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every file below `dir`, links included, as relative paths.
QStringList everything(const QString& dir) {
  QStringList found;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(dir).relativeFilePath(it.next());
  found.sort();
  return found;
}

// Whether the note file at `path` is there and whole: it names its folder
// and the file its recording is.
bool noteIsWhole(const QString& path, const QString& folder) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonObject note = QJsonDocument::fromJson(file.readAll()).object();
  return note.value(QStringLiteral("folderId")).toString() == folder &&
         note.value(QStringLiteral("recording")).toObject().contains(QStringLiteral("file"));
}

#ifdef Q_OS_UNIX
qint64 threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
#endif

#ifdef Q_OS_LINUX
// Buffers of a megabyte or more made or let go on one thread while watched.
// Letting one go unmaps its pages on that thread, and the sanitizer's
// allocator may also recycle there what other threads let go before it:
// tens of milliseconds of that thread's time, far more on a loaded machine.
// Seen through the sanitizer's hooks, so only in a sanitized build.
namespace big_buffers {
constexpr size_t kBig = 1024 * 1024;
std::atomic<bool> watching{false};
pthread_t watched{};
std::atomic<int> seen{0};
std::atomic<size_t> largest{0};

void note(size_t size) {
  if (size < kBig || !watching.load(std::memory_order_acquire) ||
      !pthread_equal(pthread_self(), watched))
    return;
  seen.fetch_add(1);
  size_t was = largest.load();
  while (was < size && !largest.compare_exchange_weak(was, size)) {
  }
}
void made(const volatile void*, size_t size) { note(size); }
void freed(const volatile void* pointer) {
  if (watching.load(std::memory_order_acquire) && pthread_equal(pthread_self(), watched) &&
      __sanitizer_get_ownership(pointer))
    note(__sanitizer_get_allocated_size(pointer));
}

bool available() {
  return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_ownership &&
         __sanitizer_get_allocated_size;
}
// Watches the calling thread from now on.
void watchThisThread() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(made, freed) != 0;
  Q_UNUSED(installed);
  seen = 0;
  largest = 0;
  watched = pthread_self();
  watching.store(true, std::memory_order_release);
}
void stop() { watching.store(false, std::memory_order_release); }
}  // namespace big_buffers
#endif

}  // namespace

class AudioProcessingTest : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;  // the machine's temporary folder of this test
  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<DriveProvider> drive;
  std::unique_ptr<AiStandIn> ai;
  std::unique_ptr<AudioProcessingManager> manager;
  QList<std::pair<int, std::function<void()>>> scheduled;
  // What the user was told, in order.
  QList<std::pair<Notice, QString>> notices;
  QStringList keys;  // theirs
  void listen() {
    connect(manager.get(), &AudioProcessingManager::notice, this,
            [this](Notice kind, const QString& text, const QString& key) {
              notices.append({kind, text});
              keys.append(key);
            });
  }
  // Puts a note of an earlier session in the doctor's folder: the recording
  // and its note file.
  QString leaveNote(const QString& name, const QByteArray& note) {
    const QString path = QDir(voice_notes::currentFolder()).filePath(name);
    writeFile(path, "AAC bytes");
    writeFile(path + ".note.json", note);
    return path;
  }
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
    // A link a test put there goes, never what it points to.
    if (QFileInfo(voice_notes::root()).isSymLink()) QFile::remove(voice_notes::root());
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
    notices.clear();
    keys.clear();
    listen();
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
    // The note file is written first; then the recording is queued and the
    // transcription starts.
    QVERIFY(manager->jobs().first().status == Status::uploadingAudio);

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
    // Told once the recording is in its folder, and only then.
    QCOMPARE(notices, (QList<std::pair<Notice, QString>>{
                          {Notice::saved, QStringLiteral("Audio saved. Transcription and summary "
                                                         "are processing in the background.")}}));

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
    // What the preview tells the doctor: no reply, address or system text.
    QTest::addColumn<QString>("told");
    QTest::newRow("transcription refused")
        << "transcription" << 0.35 << "Transcription failed (401): denied"
        << "The AI service did not accept the app's key.";
    QTest::newRow("service unreachable") << "unreachable" << 0.35 << "Exception: Connection failed"
                                         << "The AI service could not be reached.";
    QTest::newRow("empty transcript") << "empty" << 0.35 << "Transcription returned empty text."
                                      << "Transcription returned empty text.";
    QTest::newRow("silent service") << "silent" << 0.35
                                    << "The AI service showed no progress for 0.3 s; the "
                                       "transcription was stopped."
                                    << "The AI service showed no progress for 0.3 s; the "
                                       "transcription was stopped.";
    QTest::newRow("summary fails") << "summary" << 0.65 << "Summarization failed (500): oops"
                                   << "The AI service could not do it (error 500).";
    QTest::newRow("artifacts cannot be written")
        << "artifacts" << 0.85 << "Exception: Cannot write"
        << "The transcript could not be made; the app's log says why.";
  }
  void failures() {
    QFETCH(QString, step);
    QFETCH(double, progress);
    QFETCH(QString, error);
    QFETCH(QString, told);
    const QString name = QStringLiteral("note.m4a");
    if (step == "unreachable") {  // nothing listens there any more
      const QString origin = ai->origin();
      ai.reset();
      setSetting("VEXO_AI_ORIGIN", origin.toUtf8());
    }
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
    // The preview of the recording tells why, in the doctor's words, for the
    // rest of the session.
    QCOMPARE(manager->transcriptFailure(QStringLiteral("12/Ann/") + name), told);
    QCOMPARE(manager->transcriptFailure(QStringLiteral("12/Ann/other.m4a")), std::nullopt);
    QVERIFY(scheduled.isEmpty());
  }

  // Without a key the job fails at once with a text that says how to set
  // one; no request goes out, and the recording is still stored.
  void noKeyFailsAtOnce() {
    setSetting("VEXO_AI_API_KEY", QByteArray());
    const QString id = start(QStringLiteral("n.m4a"), QStringLiteral("12/Ann"));
    QVERIFY(reaches(id, Status::failed));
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
  // and the user is told once, in plain words (the details go to the log):
  // the note is kept on this computer and goes at the next sign-in. The next
  // start (a new store, as after a restart) sends them, only then removes
  // them, and tells the user that the kept note has been sent.
  void failedUploadsAreKeptAndSentAgain() {
    fx->putFailuresLeft = 3;
    fx->putErrorCode = QStringLiteral("unauthorized");
    fx->putErrorMessage = QStringLiteral("HTTP 403: denied by 10.0.0.7:443");
    test::LogCapture log;
    const QString id = start(QStringLiteral("kept.m4a"), QStringLiteral("12/Ann/Visit 1"));
    QVERIFY(manager->hasUnstoredNotes());
    QVERIFY(reaches(id, Status::completed));
    QVERIFY(drained(*drive));
    QVERIFY(fx->cloudTree(QStringLiteral("12/Ann")).isEmpty());
    QCOMPARE(noteFiles(), QStringList({"kept.m4a", "kept.m4a.lock", "kept.m4a.note.json",
                                       "kept.m4a.summary.md", "kept.m4a.transcript.txt"}));
    QVERIFY(manager->hasUnstoredNotes());
    const QString kept = QStringLiteral(
        "The voice note for \"Visit 1\" could not be sent. It is kept on this computer and "
        "will be sent the next time you open Vexo or sign in.");
    QCOMPARE(notices, (QList<std::pair<Notice, QString>>{{Notice::kept, kept}}));
    QVERIFY(log.contains(QStringLiteral("HTTP 403: denied by 10.0.0.7:443")));
    QCOMPARE(keys.size(), 1);
    const QString keptKey = keys.first();
    QVERIFY(!keptKey.isEmpty());
    keys.clear();

    // The next start: nothing is transcribed again, the three files go up.
    manager.reset();
    notices.clear();
    const int requests = ai->requestCount();
    manager = std::make_unique<AudioProcessingManager>();
    listen();
    manager->resumeNotes(*drive);
    QVERIFY(manager->hasUnstoredNotes());
    QVERIFY(reaches(manager->jobs().first().id, Status::completed));
    QVERIFY(drained(*drive));
    QStringList stored{"kept.m4a=AAC bytes",
                       "kept.m4a.summary.md=" + QString::fromUtf8(AiStandIn::demoSummary()),
                       "kept.m4a.transcript.txt=" + QString::fromUtf8(AiStandIn::demoTranscript())};
    stored.sort();
    QCOMPARE(fx->cloudTree(QStringLiteral("12/Ann/Visit 1")), stored);
    QCOMPARE(ai->requestCount(), requests);
    QTRY_COMPARE(noteFiles(), QStringList());
    QVERIFY(!manager->hasUnstoredNotes());
    QCOMPARE(notices, (QList<std::pair<Notice, QString>>{
                          {Notice::sent, QStringLiteral("The voice note for \"Visit 1\" that was "
                                                        "kept on this computer has been sent.")}}));
    // Told under the note's key: it takes the place of what was said while
    // the note was kept.
    QCOMPARE(keys, (QStringList{keptKey}));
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
    // The recording is stored meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(fx->putPaths, QStringList({"12/Ann/s.m4a"}), 20000);
    QVERIFY(drained(*drive));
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
    QTRY_COMPARE(noteFiles(), QStringList({"s.m4a", "s.m4a.note.json"}));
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
    // The two recordings go first, in the order their note files were
    // written; the held one's notes last.
    QCOMPARE(fx->putPaths.mid(2),
             QStringList({"12/B/b.m4a.transcript.txt", "12/B/b.m4a.summary.md",
                          "12/A/a.m4a.transcript.txt", "12/A/a.m4a.summary.md"}));
    QStringList recordings = fx->putPaths.mid(0, 2);
    recordings.sort();
    QCOMPARE(recordings, QStringList({"12/A/a.m4a", "12/B/b.m4a"}));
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
#ifdef Q_OS_UNIX
    // Stored on the same disk as a second name of the recording: its bytes
    // are on the disk once, not twice.
    const QByteArray storedPath = QFile::encodeName(folder + QStringLiteral("/d.m4a"));
    const QByteArray notePath =
        QFile::encodeName(voice_notes::currentFolder() + QStringLiteral("/d.m4a"));
    struct stat stored {};
    struct stat recorded {};
    QCOMPARE(::stat(storedPath.constData(), &stored), 0);
    QCOMPARE(::stat(notePath.constData(), &recorded), 0);
    QCOMPARE(stored.st_ino, recorded.st_ino);
#endif
    drive->setBackend(StorageBackend::cloud);
    release();
    QVERIFY(reaches(id, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({"d.m4a", "d.m4a.summary.md", "d.m4a.transcript.txt"}));
    QVERIFY(fx->putPaths.isEmpty());
    QVERIFY(fx->deviceTree().filter(QStringLiteral("d.m4a")).isEmpty());
    QTRY_COMPARE(noteFiles(), QStringList());
    // What the doctor finds once the note's own names are gone.
    QFile audio(folder + QStringLiteral("/d.m4a"));
    QVERIFY(audio.open(QIODevice::ReadOnly));
    QCOMPARE(audio.readAll(), QByteArray("AAC bytes"));
    QFile transcript(folder + QStringLiteral("/d.m4a.transcript.txt"));
    QVERIFY(transcript.open(QIODevice::ReadOnly));
    QCOMPARE(transcript.readAll(), QByteArray("Transcript of d.m4a"));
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
    manager->resumeNotes(*drive);
    QCOMPARE(notices, (QList<std::pair<Notice, QString>>{
                          {Notice::kept, QStringLiteral("2 voice notes that were never completed "
                                                        "are kept in ") +
                                             QDir::toNativeSeparators(dir)}}));
    QVERIFY(manager->jobs().isEmpty());
    QCOMPARE(noteFiles(), QStringList({"voice_note_1.m4a", "voice_note_2.m4a"}));
    manager->resumeNotes(*drive);
    QCOMPARE(notices.size(), 1);
  }

  // A note file read back is outside input: its folder is used only when it
  // is a record folder of the signed-in doctor (whose notes folder holds
  // it) or, on the device, a folder inside the desktop sync folder. Any
  // other note is kept: nothing of it is stored, nothing goes to the AI
  // service, and the user is told where it is.
  void noteFoldersOfEarlierSessions_data() {
    QTest::addColumn<QString>("folder");  // "<outside>" stands for a folder outside every root
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("inSyncFolder");
    QTest::addColumn<QString>("storedIn");  // "cloud:<folder>", "device:<folder>" or "" (kept)
    QTest::newRow("own record folder, cloud") << "12/Ann/Visit"
                                              << "cloud" << false << "cloud:12/Ann/Visit";
    QTest::newRow("own record folder, device") << "12/Ann/Visit"
                                               << "device" << false << "device:12/Ann/Visit";
    QTest::newRow("folder of the sync folder") << "Ward Rounds/Notes"
                                               << "device" << true << "device:Ward Rounds/Notes";
    QTest::newRow("full path, device") << "<outside>"
                                       << "device" << false << "";
    QTest::newRow("full path, cloud") << "<outside>"
                                      << "cloud" << false << "";
    QTest::newRow("another doctor's folder, cloud") << "99/Other"
                                                    << "cloud" << false << "";
    QTest::newRow("another doctor's folder, device") << "99/Other"
                                                     << "device" << false << "";
    QTest::newRow("a doctor id that only begins alike") << "123/Ann"
                                                        << "cloud" << false << "";
    QTest::newRow("out of the doctor's tree") << "12/../99/Other"
                                              << "cloud" << false << "";
    QTest::newRow("the doctor's tree itself") << "12"
                                              << "device" << false << "";
    QTest::newRow("a drive letter") << "C:/Users/x"
                                    << "device" << false << "";
    QTest::newRow("backslashes") << "12\\..\\99"
                                 << "cloud" << false << "";
    QTest::newRow("out of the sync folder") << "../outside"
                                            << "device" << true << "";
    QTest::newRow("sync folder on the cloud") << "Ward Rounds"
                                              << "cloud" << true << "";
  }
  void noteFoldersOfEarlierSessions() {
    QFETCH(QString, folder);
    QFETCH(QString, backend);
    QFETCH(bool, inSyncFolder);
    QFETCH(QString, storedIn);
    QTemporaryDir outside;
    if (folder == QLatin1String("<outside>")) folder = outside.path();
    drive = fx->makeDrive(backend == QLatin1String("cloud") ? StorageBackend::cloud
                                                            : StorageBackend::device);
    leaveNote(QStringLiteral("r.m4a"), noteJson(folder, backend, inSyncFolder));
    test::LogCapture log;
    manager->resumeNotes(*drive);
    QVERIFY(drained(*drive));
    if (storedIn.isEmpty()) {
      QVERIFY(manager->jobs().isEmpty());
      QCOMPARE(ai->requestCount(), 0);
      QVERIFY(fx->putPaths.isEmpty());
      QCOMPARE(fx->deviceTree(), QStringList());
      QCOMPARE(everything(outside.path()), QStringList());
      QCOMPARE(noteFiles(), QStringList({"r.m4a", "r.m4a.note.json"}));
      QCOMPARE(notices.size(), 1);
      QCOMPARE(notices.first().first, Notice::kept);
      QCOMPARE(notices.first().second,
               QStringLiteral("1 voice note could not be sent: the folder it was meant for cannot "
                              "be used. It is kept in ") +
                   QDir::toNativeSeparators(voice_notes::currentFolder()) + QLatin1Char('.'));
      QVERIFY(log.contains(QStringLiteral("Voice note not sent, its folder \"%1\" is none of the "
                                          "doctor's: %2")
                               .arg(folder, QDir(voice_notes::currentFolder()).filePath("r.m4a"))));
      return;
    }
    QVERIFY(reaches(manager->jobs().first().id, Status::completed));
    QVERIFY(drained(*drive));
    const QString where = storedIn.section(QLatin1Char(':'), 1);
    const QStringList tree = storedIn.startsWith(QLatin1String("cloud"))
                                 ? fx->cloudTree(where)
                                 : fx->deviceTree(where).filter(QStringLiteral("r.m4a"));
    QCOMPARE(tree.size(), 3);
    QVERIFY(tree.contains(QStringLiteral("r.m4a=AAC bytes")));
    QTRY_COMPARE(noteFiles(), QStringList());
  }

  // Logging out forgets the desktop sync folder: a note of it then waits,
  // the user is told so, and it is stored there as soon as the folder is
  // chosen again.
  void syncFolderNotesWaitForTheFolder() {
    drive = fx->makeDrive(StorageBackend::device);
    QVERIFY(QDir().mkpath(fx->root() + QStringLiteral("/Ward Rounds/Notes")));
    leaveNote(QStringLiteral("w.m4a"),
              noteJson(QStringLiteral("Ward Rounds/Notes"), QStringLiteral("device"), true));
    SharedPreferences::instance().remove(QString::fromLatin1(prefs::kCloudSyncPath));
    manager->resumeNotes(*drive);
    QVERIFY(manager->jobs().isEmpty());
    QCOMPARE(ai->requestCount(), 0);
    QCOMPARE(notices, (QList<std::pair<Notice, QString>>{
                          {Notice::kept, QStringLiteral("1 voice note for your desktop sync "
                                                        "folder is kept on this computer. Choose "
                                                        "the folder again in Settings and it "
                                                        "will be stored there.")}}));
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath), fx->root());
    test::await(drive->configureDesktopSyncRoot());
    QCOMPARE(manager->jobs().size(), 1);
    QVERIFY(reaches(manager->jobs().first().id, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(QDir(fx->root() + QStringLiteral("/Ward Rounds/Notes")).entryList(QDir::Files),
             QStringList({"w.m4a", "w.m4a.summary.md", "w.m4a.transcript.txt"}));
    QTRY_COMPARE(noteFiles(), QStringList());
    QCOMPARE(notices.last().first, Notice::sent);
  }

  // A recording that a sync-folder page started is noted relative to the
  // sync folder, never as a full path, and is sent there again.
  void syncFolderNotesAreRelative() {
    drive = fx->makeDrive(StorageBackend::device);
    const QString folder = fx->root() + QStringLiteral("/Ward Rounds/Notes");
    QVERIFY(QDir().mkpath(folder));
    gate(QStringLiteral("w.m4a"));
    start(QStringLiteral("w.m4a"), folder);
    QFile note(QDir(voice_notes::currentFolder()).filePath(QStringLiteral("w.m4a.note.json")));
    QTRY_VERIFY(note.exists());  // written beside the recording on a worker
    QVERIFY(note.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(note.readAll()).object();
    QCOMPARE(written.value("folderId").toString(), QStringLiteral("Ward Rounds/Notes"));
    QCOMPARE(written.value("inSyncFolder").toBool(), true);
    // The session ends before the transcript: the next one finishes it there.
    QVERIFY(drained(*drive));
    manager->endSession();
    release();
    manager->resumeNotes(*drive);
    QVERIFY(reaches(manager->jobs().first().id, Status::completed));
    QVERIFY(drained(*drive));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({"w.m4a", "w.m4a.summary.md", "w.m4a.transcript.txt"}));
  }

  // A new note's file is written, whole and durable, before anything of the
  // note goes out: while its write is held nothing is queued or sent, and
  // when the recording reaches the upload queue and the AI stand-in, its
  // note file is there, whole. A kill at any point after leaves a note that
  // the next start sends.
  void noteFileIsWrittenBeforeAnythingGoesOut() {
    const QString name = QStringLiteral("first.m4a");
    const QString notePath = QDir(voice_notes::currentFolder()).filePath(name + ".note.json");
    const QString folder = QStringLiteral("12/Ann");
    auto held = std::make_shared<Gate>();
    held->set(false);
    setWorkerHook([held] {
      std::unique_lock lock(held->mutex);
      held->opened.wait_for(lock, std::chrono::seconds(30), [&] { return held->open; });
    });
    // Let go however the test ends.
    struct LetGo {
      std::shared_ptr<Gate> gate;
      ~LetGo() {
        gate->set(true);
        setWorkerHook({});
      }
    } letGo{held};
    // What the stand-in finds of the note when the transcription arrives.
    auto seenByAi = std::make_shared<std::atomic<int>>(-1);
    ai->setTranscriptionHandler(
        [notePath, folder, seenByAi](const AiStandIn::Request&) -> std::optional<AiStandIn::Reply> {
          seenByAi->store(noteIsWhole(notePath, folder) ? 1 : 0);
          return std::nullopt;
        });
    bool queued = false;
    bool wholeWhenQueued = false;
    QObject scope;  // the watch ends with the test
    connect(drive.get(), &DriveProvider::changed, &scope, [&] {
      if (queued || drive->uploadQueue().isEmpty()) return;
      queued = true;
      wholeWhenQueued = noteIsWhole(notePath, folder);
    });
    const QString id = start(name, folder);
    QVERIFY(!queued);
    QVERIFY(!QFileInfo::exists(notePath));
    held->set(true);
    setWorkerHook({});
    QVERIFY(reaches(id, Status::completed));
    QVERIFY(queued);
    QVERIFY(wholeWhenQueued);
    QCOMPARE(seenByAi->load(), 1);
    QVERIFY(drained(*drive));
  }

#ifdef Q_OS_UNIX
  // A recording is sent only while it is the app's own file: one name, and
  // the file that was recorded. A second name of a file of the user's in
  // the notes folder (made before the recording was handed on, or left for
  // a later start), or another file put in a recording's place, is neither
  // uploaded nor sent to the AI service; it is kept, the doctor is told,
  // and the file keeps its bytes and its rights.
  void recordingThatIsNotTheAppsOwnIsKept_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("backend");
    QTest::newRow("a second name, handed on") << "handed on"
                                              << "cloud";
    QTest::newRow("a second name, handed on, device") << "handed on"
                                                      << "device";
    QTest::newRow("a second name left for the next start") << "left"
                                                           << "cloud";
    QTest::newRow("a second name left, device") << "left"
                                                << "device";
    QTest::newRow("another file in the recording's place") << "replaced"
                                                           << "cloud";
  }
  void recordingThatIsNotTheAppsOwnIsKept() {
    QFETCH(QString, how);
    QFETCH(QString, backend);
    const bool device = backend == QLatin1String("device");
    if (device) drive = fx->makeDrive(StorageBackend::device);
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("id_rsa"));
    writeFile(secret, "SECRET KEY");
    QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner));
    const QDir dir(voice_notes::currentFolder());
    const QString recording = dir.filePath(QStringLiteral("r.m4a"));
    if (how == QLatin1String("replaced")) {
      // The note names the file recorded; another file took its name.
      writeFile(recording, "AAC bytes");
      const std::optional<voice_notes::FileStatus> recorded = voice_notes::statusOf(recording);
      QVERIFY(recorded);
      QJsonObject note =
          QJsonDocument::fromJson(noteJson(QStringLiteral("12/Ann"), backend)).object();
      note.insert(QStringLiteral("recording"),
                  QJsonObject{{"device", QString::number(recorded->identity.device)},
                              {"file", QString::number(recorded->identity.file)},
                              {"size", QString::number(recorded->identity.size)},
                              { "modifiedNs",
                                QString::number(recorded->identity.modifiedNs) }});
      writeFile(dir.filePath(QStringLiteral("r.m4a.note.json")),
                QJsonDocument(note).toJson(QJsonDocument::Compact));
      const QString other = elsewhere.filePath(QStringLiteral("other"));
      writeFile(other, "OTHER FILE, LONGER");
      QCOMPARE(
          ::rename(QFile::encodeName(other).constData(), QFile::encodeName(recording).constData()),
          0);
    } else {
      QCOMPARE(
          ::link(QFile::encodeName(secret).constData(), QFile::encodeName(recording).constData()),
          0);
    }
    if (how == QLatin1String("left"))
      writeFile(dir.filePath(QStringLiteral("r.m4a.note.json")),
                noteJson(QStringLiteral("12/Ann"), backend));
    if (how == QLatin1String("handed on"))
      manager->startProcessing(QStringLiteral("r.m4a"), recording, *drive,
                               QStringLiteral("12/Ann"));
    else
      manager->resumeNotes(*drive);
    QTRY_COMPARE(notices.size(), 1);
    QVERIFY(drained(*drive));
    QCOMPARE(ai->requestCount(), 0);
    QVERIFY(fx->putPaths.isEmpty());
    QCOMPARE(fx->deviceTree(), QStringList());
    QCOMPARE(notices.first().first, Notice::kept);
    QCOMPARE(notices.first().second,
             QStringLiteral("The voice note for \"Ann\" was not sent: its recording is not the "
                            "file Vexo recorded (the file has another name on this computer, or "
                            "another file took its place). It is kept in ") +
                 QDir::toNativeSeparators(dir.path()) + QLatin1Char('.'));
    QVERIFY(!manager->hasUnstoredNotes());
    QFile kept(secret);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("SECRET KEY"));
    QCOMPARE(QFileInfo(secret).permissions() & 0x7000, QFile::ReadOwner);
    QVERIFY(QFileInfo::exists(recording));
  }

  // Nothing is written through a link inside the desktop sync folder: a
  // voice note for a folder that is (or lies below) a link to another
  // patient's folder there is kept and the doctor is told; the other
  // patient's folder gets nothing.
  void linkInsideTheSyncFolderIsRefused_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("folder");  // below the sync folder
    QTest::newRow("recorded in a linked folder") << "handed on"
                                                 << "Bob";
    QTest::newRow("recorded below a linked folder") << "handed on"
                                                    << "Bob/Visit";
    QTest::newRow("kept for a linked folder") << "left"
                                              << "Bob";
    QTest::newRow("kept for a folder below a link") << "left"
                                                    << "Bob/Visit";
  }
  void linkInsideTheSyncFolderIsRefused() {
    QFETCH(QString, how);
    QFETCH(QString, folder);
    drive = fx->makeDrive(StorageBackend::device);
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath), fx->root());
    const QString ann = fx->root() + QStringLiteral("/Ann");
    QVERIFY(QDir().mkpath(ann + QStringLiteral("/Visit")));
    QVERIFY(QFile::link(ann, fx->root() + QStringLiteral("/Bob")));
    if (how == QLatin1String("handed on")) {
      start(QStringLiteral("v.m4a"), fx->root() + QLatin1Char('/') + folder);
    } else {
      leaveNote(QStringLiteral("v.m4a"), noteJson(folder, QStringLiteral("device"), true));
      manager->resumeNotes(*drive);
    }
    QTRY_COMPARE(notices.size(), 1);
    QVERIFY(drained(*drive));
    QCOMPARE(ai->requestCount(), 0);
    QCOMPARE(everything(ann), QStringList({"Visit"}));
    QCOMPARE(notices.first().first, Notice::kept);
    const QString where = QDir::toNativeSeparators(voice_notes::currentFolder());
    const QString told =
        how == QLatin1String("handed on")
            ? QStringLiteral(
                  "The voice note for \"%1\" was not sent: its folder is a link inside "
                  "your desktop sync folder, and Vexo stores nothing through a link. "
                  "It is kept in %2.")
                  .arg(folder.section(QLatin1Char('/'), -1), where)
            : QStringLiteral(
                  "1 voice note could not be sent: the folder it was meant for cannot "
                  "be used. It is kept in %1.")
                  .arg(where);
    QCOMPARE(notices.first().second, told);
    QVERIFY(QFileInfo::exists(QDir(voice_notes::currentFolder()).filePath("v.m4a")));
  }
#endif

  // A summary of tens of megabytes is made into its file's bytes on the
  // worker that writes it, never on the UI thread.
  void summaryIsEncodedOnAWorker() {
    QByteArray summary = "# Overview\n";
    while (summary.size() < 4 * 1024 * 1024) summary += "Patient stable; review in six weeks. ";
    ai->setSummaryReply(AiStandIn::Reply::json(
        QJsonDocument(QJsonObject{{QStringLiteral("output_text"), QString::fromUtf8(summary)}})
            .toJson(QJsonDocument::Compact)));
    auto onUiThread = std::make_shared<std::atomic<int>>(0);
    auto encoded = std::make_shared<std::atomic<int>>(0);
    QThread* ui = QCoreApplication::instance()->thread();
    AudioProcessingManager::setSummaryEncodingProbe([ui, onUiThread, encoded] {
      encoded->fetch_add(1);
      if (QThread::currentThread() == ui) onUiThread->fetch_add(1);
    });
    const QString id = start(QStringLiteral("s.m4a"), QStringLiteral("12/Ann"));
    QVERIFY(reaches(id, Status::completed));
    AudioProcessingManager::setSummaryEncodingProbe({});
    QCOMPARE(encoded->load(), 1);
    QCOMPARE(onUiThread->load(), 0);
    QVERIFY(drained(*drive));
    QCOMPARE(
        fx->cloudTree(QStringLiteral("12/Ann")).filter(QStringLiteral("summary")).value(0).size(),
        qsizetype(QStringLiteral("s.m4a.summary.md=").size() + summary.trimmed().size()));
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

  // The folder of every doctor's folder is refused when it is a link, and
  // its rights are changed only when the app made it: a folder made by
  // anything else keeps its own.
  void notesRootIsJudgedNotChanged_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("a link to a folder of the user's") << true;
    QTest::newRow("made by another program") << false;
  }
  void notesRootIsJudgedNotChanged() {
    QFETCH(bool, link);
    QTemporaryDir elsewhere;
    // The owner's, group's and others' bits.
    const auto rights = [](const QString& path) {
      return int(QFileInfo(path).permissions()) & 0x7077;
    };
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther;
    QVERIFY(QFile::setPermissions(elsewhere.path(), open));
    QVERIFY(QDir(voice_notes::root()).removeRecursively());
    QVERIFY(QDir().mkpath(QFileInfo(voice_notes::root()).path()));
    if (link) {
      QVERIFY(QFile::link(elsewhere.path(), voice_notes::root()));
      QVERIFY_THROWS_EXCEPTION(std::exception, voice_notes::currentFolder());
      QCOMPARE(everything(elsewhere.path()), QStringList());
      QCOMPARE(rights(elsewhere.path()), 0x7055);
      return;
    }
    QVERIFY(QDir().mkdir(voice_notes::root()));
    QVERIFY(QFile::setPermissions(voice_notes::root(), open));
    const QString folder = voice_notes::currentFolder();
    QCOMPARE(rights(voice_notes::root()), 0x7055);
    // The doctor's own folder is the app's: private.
    QCOMPARE(rights(folder), 0x7000);
  }

  // Links in the notes folder are never followed: a recording, note file,
  // transcript or summary that is a link to a file of the user's is neither
  // stored nor sent to the AI service, and what it points to is unchanged.
  void linksInTheNotesFolder_data() {
    QTest::addColumn<QString>("linked");  // which file of the note is a link to the secret
    QTest::newRow("the recording") << "r.m4a";
    QTest::newRow("the note file") << "r.m4a.note.json";
    QTest::newRow("the transcript and summary of a stored recording") << "r.m4a.transcript.txt";
  }
  void linksInTheNotesFolder() {
    QFETCH(QString, linked);
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("id_rsa"));
    writeFile(secret, "SECRET KEY");
    const QDir dir(voice_notes::currentFolder());
    const QByteArray note = noteJson(QStringLiteral("12/Ann"), QStringLiteral("cloud"), false,
                                     linked.endsWith(QLatin1String(".transcript.txt")));
    if (linked == QLatin1String("r.m4a")) {
      QVERIFY(QFile::link(secret, dir.filePath(linked)));
      writeFile(dir.filePath(QStringLiteral("r.m4a.note.json")), note);
    } else if (linked == QLatin1String("r.m4a.note.json")) {
      writeFile(dir.filePath(QStringLiteral("r.m4a")), "AAC bytes");
      writeFile(elsewhere.filePath(QStringLiteral("note.json")), note);
      QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("note.json")), dir.filePath(linked)));
    } else {
      writeFile(dir.filePath(QStringLiteral("r.m4a.note.json")), note);
      QVERIFY(QFile::link(secret, dir.filePath(QStringLiteral("r.m4a.transcript.txt"))));
      QVERIFY(QFile::link(secret, dir.filePath(QStringLiteral("r.m4a.summary.md"))));
    }
    const QFile::Permissions rights = QFileInfo(secret).permissions();
    manager->resumeNotes(*drive);
    QVERIFY(drained(*drive));
    QVERIFY(manager->jobs().isEmpty());
    QCOMPARE(ai->requestCount(), 0);
    QCOMPARE(fx->putPaths, QStringList());
    QFile kept(secret);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("SECRET KEY"));
    QCOMPARE(QFileInfo(secret).permissions(), rights);
  }
#endif

  // A transcript of tens of megabytes comes back, is made into the summary
  // request and written beside the recording without holding the UI thread:
  // no turn of its event loop takes 100 ms of its time, and no buffer of a
  // megabyte or more is made or let go on it (the workers and the request
  // thread that made them let them go).
  void hugeTranscriptKeepsTheUiResponsive() {
#ifndef Q_OS_LINUX
    QSKIP("The UI thread's processor time is measured on Linux");
#else
    drive = fx->makeDrive(StorageBackend::device);
    // Words in no pattern, as dictation gives them (a repeated line would
    // compress past what the network layer takes as a sane ratio).
    const QList<QByteArray> words{"patient", "reports", "\"no",   "pain\"", "today;",
                                  "BP",      "130/85.", "plan:",  "review", "in",
                                  "six",     "weeks\t", "Ärztin", "—",      "metformin",
                                  "1000",    "mg",      "twice",  "daily\n"};
    QByteArray transcript;
    transcript.reserve(50 * 1024 * 1024 + 64);
    quint32 seed = 12345;
    while (transcript.size() < 50 * 1024 * 1024) {
      seed = seed * 1664525u + 1013904223u;
      transcript += words[int((seed >> 8) % quint32(words.size()))];
      transcript += ' ';
    }
    ai->setTranscriptionReply(AiStandIn::Reply::text(transcript));
    // The longest stretch of the UI thread's own processor time between two
    // turns of its event loop.
    qint64 longest = 0;
    qint64 last = threadCpuMs();
    QTimer tick;
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, this, [&] {
      const qint64 now = threadCpuMs();
      longest = std::max(longest, now - last);
      last = now;
    });
    const QString id = start(QStringLiteral("long.m4a"), QStringLiteral("12/Ann"));
    if (big_buffers::available()) big_buffers::watchThisThread();
    last = threadCpuMs();
    tick.start();
    const bool ended = QTest::qWaitFor(
        [&] { return job(id)->status == Status::completed || job(id)->status == Status::failed; },
        240000);
    const bool queueDrained = drained(*drive);
    tick.stop();
    big_buffers::stop();
    QVERIFY(ended);
    QVERIFY(queueDrained);
    QVERIFY2(job(id)->status == Status::completed, qPrintable(job(id)->error.value_or("")));
    QVERIFY2(big_buffers::seen == 0,
             qPrintable(QStringLiteral("%1 buffers of a megabyte or more (the largest %2 bytes) "
                                       "were made or let go on the UI thread")
                            .arg(big_buffers::seen.load())
                            .arg(big_buffers::largest.load())));
    QVERIFY2(longest < 100,
             qPrintable(QStringLiteral("the UI thread ran %1 ms at once").arg(longest)));
    // What was sent and stored is the transcript, whole.
    const QList<AiStandIn::Request> summaries = ai->summaries();
    QCOMPARE(summaries.size(), 1);
    QCOMPARE(summaries.first().body.size(),
             audio_ai::summaryRequestBody(QString::fromUtf8(transcript.trimmed())).size());
    QFile stored(fx->root() + QStringLiteral("/12/Ann/long.m4a.transcript.txt"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.size(), transcript.trimmed().size());
#endif
  }
};

QTEST_MAIN(AudioProcessingTest)
#include "test_audio_processing.moc"
