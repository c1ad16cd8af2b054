// One long recording through the audio pipeline against the AI stand-in:
// the time from the start of the job to its end (and its three uploads
// stored on the device) and the growth of peak resident memory meanwhile.
//
//   audio_pipeline_bench run <origin> <file> <sha256>
//                                             the pipeline; the file lies in the
//                                             doctor's voice-notes folder, and
//                                             <sha256> is its digest (hex)
//
// The AI stand-in (audio_ai_standin) answers each transcription with the
// size and SHA-256 of the file part it received, which the run checks
// against the digest given (made by the script, so that hashing the file is
// no part of the run's time). The run's drive is a signed-in doctor's,
// offline on a desktop sync folder. This program links the app's own
// libraries and nothing of the tests': no stand-in, its HTTP server or TLS
// library is loaded in its process. It waits on the events themselves (an event
// loop quit by the job's and the drive's change signals), never by polling.
// With VEXO_BENCH_TRACE set, the app's log lines go to stderr with the time
// since the job's start. The last line of a run is JSON for
// tools/bench_audio_pipeline.py, with the wall-clock times (seconds since the
// epoch) at which main() began and the job started and ended, so that the
// script can tell the process's start-up and end from the job.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "controller/audio_processing_manager.h"
#include "controller/drive_provider.h"
#include "utils/app_settings.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"

using namespace vexo;

namespace {

qint64 statusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  status.open(QIODevice::ReadOnly);
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
  return -1;
}

// When main() began (seconds since the epoch).
double& mainAt() {
  static double at = 0;
  return at;
}

void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Runs the event loop until `done` holds, looking again each time `signal`
// of `sender` comes; false when it did not hold within `limitMs`.
template <class Sender, class Signal, class Done>
bool waitUntil(Sender* sender, Signal signal, Done done, int limitMs) {
  if (done()) return true;
  QEventLoop loop;
  QObject::connect(sender, signal, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

int run(const QString& origin, const QString& path, const QByteArray& sha256) {
  qputenv("VEXO_AI_ORIGIN", origin.toUtf8());
  qputenv("VEXO_AI_API_KEY", "test-ai-key");
  qputenv("VEXO_AI_MAX_UPLOAD_BYTES", "1000000000");
  AppSettings::instance().reload();
  const qint64 size = QFileInfo(path).size();
  const QByteArray expected = "received " + QByteArray::number(size) + " bytes sha256 " + sha256;

  // The drive of a signed-in doctor, offline on a desktop sync folder: no
  // service of it runs in this process (the cloud is not used).
  // The doctor's folders stay when the process ends, as the app's do: the
  // script removes them once the clock has stopped (deleting the stored
  // recording is no part of the pipeline's time, nor of curl's).
  QTemporaryDir home;
  home.setAutoRemove(false);
  SharedPreferences& prefs = SharedPreferences::instance();
  prefs.reload(home.filePath(QStringLiteral("shared_preferences.json")));
  prefs.setInt(QString::fromLatin1(prefs::kDoctorId), 12);
  const QString sync = home.filePath(QStringLiteral("sync"));
  QDir().mkpath(sync + QStringLiteral("/Ann/Visit"));
  prefs.setString(QString::fromLatin1(prefs::kCloudSyncPath), sync);
  auto drive = std::make_unique<DriveProvider>();
  QCoro::waitFor(drive->changeSwitch(true));
  AudioProcessingManager manager;
  const QString folder = sync + QStringLiteral("/Ann/Visit");
  const QString name = QFileInfo(path).fileName();

  resetPeak();
  const qint64 rssBefore = statusBytes("VmRSS:");
  QElapsedTimer timer;
  timer.start();
  // VEXO_BENCH_TRACE: the app's log lines on stderr, each with the time
  // since the job's start, to see where the time goes.
  if (qEnvironmentVariableIsSet("VEXO_BENCH_TRACE"))
    setLogSink([&timer](const QString& line) {
      std::fprintf(stderr, "%8.3f %s\n", double(timer.nsecsElapsed()) / 1e9, qPrintable(line));
    });
  const double jobStart = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  manager.startProcessing(name, path, *drive, folder);
  const double startCall = double(timer.nsecsElapsed()) / 1e9;
  const QString id = manager.jobs().first().id;
  auto ended = [&] {
    const auto& job = manager.jobs().first();
    return job.status == AudioProcessingStatus::completed ||
           job.status == AudioProcessingStatus::failed;
  };
  waitUntil(&manager, &AudioProcessingManager::changed, ended, 600000);
  waitUntil(
      drive.get(), &DriveProvider::changed,
      [&] { return !drive->isProcessingQueue() && drive->uploadQueue().isEmpty(); }, 600000);
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  const double jobEnd = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  const qint64 peak = statusBytes("VmHWM:");
  const auto& job = manager.jobs().first();
  QFile transcript(folder + QLatin1Char('/') + name + QStringLiteral(".transcript.txt"));
  transcript.open(QIODevice::ReadOnly);
  const bool intact = transcript.readAll() == expected;
  const bool stored = QFileInfo(folder + QLatin1Char('/') + name).size() == size &&
                      QFileInfo::exists(folder + QLatin1Char('/') + name + ".summary.md");

  std::printf("job %s: %s, %.2f s, peak growth %.1f MiB, transcript %s, files %s\n", qPrintable(id),
              job.status == AudioProcessingStatus::completed ? "completed" : "failed", seconds,
              double(peak - rssBefore) / 1048576.0, intact ? "matches" : "DIFFERS",
              stored ? "stored" : "MISSING");
  if (job.error) std::printf("error: %s\n", qPrintable(*job.error));
  QJsonObject result{{"bytes", size},
                     {"seconds", seconds},
                     {"start_call", startCall},
                     {"main_at", mainAt()},
                     {"job_start", jobStart},
                     {"job_end", jobEnd},
                     {"home", home.path()},
                     {"rss_before", rssBefore},
                     {"rss_peak", peak},
                     {"growth", peak - rssBefore},
                     {"completed", job.status == AudioProcessingStatus::completed},
                     {"transcript_matches", intact},
                     {"files_stored", stored}};
  std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
  return job.status == AudioProcessingStatus::completed && intact && stored ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  mainAt() = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  // The pipeline draws nothing: a process without a screen, as curl is.
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 5 && args[1] == QLatin1String("run"))
    return run(args[2], args[3], args[4].toLatin1());
  std::fprintf(stderr, "usage: audio_pipeline_bench run <origin> <file> <sha256>\n");
  return 2;
}
