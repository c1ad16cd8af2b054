#include "wifi_sync/wifi_sync_client.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <mutex>

#include "services/api/http_request.h"
#include "utils/app_settings.h"
#include "utils/count_text.h"
#include "utils/download_mark.h"
#include "utils/exception.h"
#include "utils/files/atomic_file.h"
#include "utils/log.h"
#include "utils/on_worker.h"
#include "wifi_sync/discovery.h"
#include "wifi_sync/download_writer.h"
#include "wifi_sync/no_replace_commit.h"
#include "wifi_sync/sync_paths.h"

namespace vexo {
namespace {

constexpr int kDefaultPort = 8765;
WifiSyncClient::Timeouts gTimeouts;

const QString kNotConnected = QStringLiteral("Not connected");
const QString kClosed = QStringLiteral("The sync was closed");

// How many names a file that may not replace one tries: its own and the
// copies beside it.
constexpr int kNamesBeside = 100;

struct TreeReadObserver {
  std::mutex mutex;
  std::function<void()> observer;
};

TreeReadObserver& treeReadObserver() {
  static TreeReadObserver observer;
  return observer;
}

QString messageOf(const std::exception& failure) {
  if (const auto* e = dynamic_cast<const Exception*>(&failure)) return e->message();
  return QString::fromUtf8(failure.what());
}

// The text form of a JSON value as a status line shows it.
QString textOf(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double:
      return sync_paths::patientIdText(value);
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
      return QStringLiteral("null");
  }
}

QJsonObject decodeObject(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(QStringLiteral("FormatException: ") + error.errorString());
  if (!document.isObject())
    throw Exception(QStringLiteral("FormatException: the reply is not a JSON object"));
  return document.object();
}

// Where a phone file goes under the destination, and what tells it apart
// from the run's other files; or why it goes nowhere.
struct Place {
  QString path;
  QString key;
  QString refusal;
};

// Whether the regular file at `there` (never a link) holds the bytes of the
// file at `path`.
bool sameBytes(const QString& path, const QString& there) {
  const QFileInfo info(there);
  if (info.isSymLink() || !info.isFile() || info.size() != QFileInfo(path).size()) return false;
  QFile a(path), b(there);
  if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
  constexpr qint64 kBlock = 1024 * 1024;
  for (;;) {
    const QByteArray x = a.read(kBlock);
    const QByteArray y = b.read(kBlock);
    if (x != y) return false;
    if (x.isEmpty()) return a.atEnd() && b.atEnd();
  }
}

// Gives up a finished file that is not to be put in place, on the writer
// thread: removing its temporary file can wait on the disk.
void dropWhereTheDiskIs(std::shared_ptr<AtomicFile> file) {
  DownloadWriter::run([file = std::move(file)]() mutable {
    file->discard();
    file.reset();
  });
}

bool isWholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  return std::isfinite(number) && number == std::trunc(number) &&
         std::fabs(number) < 9.007199254740992e15;
}

}  // namespace

const QString WifiSyncClient::kCancelled = QStringLiteral("Cancelled by the user");

bool SyncResult::cancelled() const { return error == WifiSyncClient::kCancelled; }

QString SyncResult::sizeText(qint64 bytes) {
  constexpr double kKiB = 1024.0;
  constexpr double kMiB = 1024.0 * 1024.0;
  if (bytes <= 0) return QStringLiteral("0.0 MB");
  if (bytes < 1024) return count_text::of(bytes, QStringLiteral("byte"), QStringLiteral("bytes"));
  // What would read "0.0 MB" or "0.1 MB" reads in KB.
  if (double(bytes) < 0.1 * kMiB) {
    const double kib = double(bytes) / kKiB;
    return QString::number(kib, 'f', kib < 9.95 ? 1 : 0) + QStringLiteral(" KB");
  }
  return QString::number(double(bytes) / kMiB, 'f', 1) + QStringLiteral(" MB");
}

QString SyncResult::summary() const {
  QString text =
      QStringLiteral("Downloaded %1 of %2 %3 (%4)")
          .arg(downloadedFiles)
          .arg(totalFiles)
          .arg(count_text::noun(totalFiles, QStringLiteral("file"), QStringLiteral("files")),
               sizeText(totalBytes));
  if (keptOnDevice > 0)
    text += QStringLiteral("; %1 stayed on the phone: %2")
                .arg(keptOnDevice)
                .arg(keptReasons.join(QStringLiteral("; ")));
  if (!savedBeside.isEmpty())
    text += savedBeside.size() == 1
                ? QStringLiteral(
                      "; 1 saved beside the file already there: the phone listed no size to "
                      "check it by")
                : QStringLiteral(
                      "; %1 saved beside the files already there: the phone listed no size to "
                      "check them by")
                      .arg(savedBeside.size());
  if (leftForSpace > 0)
    text += QStringLiteral(
                "; %1 not downloaded, kept on the phone: the destination's disk is "
                "nearly full")
                .arg(leftForSpace);
  return text;
}

struct WifiSyncClient::Private {
  QNetworkAccessManager manager;
  // Expires when the client goes: a step that resumes after that touches
  // nothing of it.
  std::shared_ptr<int> life = std::make_shared<int>(0);
  // Grows with every connect and disconnect: a run, its downloads and its
  // confirms belong to the connection they started in.
  quint64 session = 0;
  // The download on its way.
  std::optional<HttpCancel> transfer;
  // The run on its way, or the last one.
  std::shared_ptr<Run> run = std::make_shared<Run>();
};

void WifiSyncClient::Run::stop() {
  if (stopped) return;
  stopped = true;
  const std::map<int, std::function<void()>> waiting = std::exchange(onStop, {});
  for (const auto& [id, wake] : waiting) wake();
}

template <typename T>
QCoro::Task<bool> WifiSyncClient::unlessStopped(QFuture<T> work, std::shared_ptr<Run> run) {
  if (work.isFinished()) co_return true;
  if (run->stopped) co_return false;
  // Whichever comes first ends the wait; both come on this thread.
  auto either = std::make_shared<QPromise<void>>();
  either->start();
  auto settled = std::make_shared<bool>(false);
  auto settle = [either, settled] {
    if (std::exchange(*settled, true)) return;
    either->finish();
  };
  QFutureWatcher<T> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, settle);
  watcher.setFuture(work);
  const int id = run->nextWaiter++;
  run->onStop.emplace(id, settle);
  QFuture<void> ended = either->future();
  co_await ended;
  run->onStop.erase(id);
  co_return work.isFinished();
}

WifiSyncClient::WifiSyncClient() : d_(std::make_unique<Private>()) {}

WifiSyncClient::~WifiSyncClient() {
  // First mark the client gone, then let the manager end what is on its way;
  // a run waiting on the disk stops waiting.
  d_->life.reset();
  d_->run->stop();
}

int WifiSyncClient::port() {
  const int value =
      AppSettings::instance().intValue(QLatin1String(settings_keys::kWifiSyncPort), kDefaultPort);
  return value > 0 && value <= 65535 ? value : kDefaultPort;
}

WifiSyncClient::Timeouts WifiSyncClient::timeouts() { return gTimeouts; }
void WifiSyncClient::setTimeouts(Timeouts timeouts) { gTimeouts = timeouts; }

WifiSyncClient::Limits WifiSyncClient::limits() {
  const AppSettings& settings = AppSettings::instance();
  Limits limits;
  const qint64 mb = settings.intValue(QLatin1String(settings_keys::kWifiSyncMaxFileMb), 4096);
  limits.maxFileBytes = (mb > 0 ? mb : 4096) * 1024 * 1024;
  limits.minBytesPerSecond = std::max(
      0, settings.intValue(QLatin1String(settings_keys::kWifiSyncMinBytesPerSecond), 1024));
  const int window = settings.intValue(QLatin1String(settings_keys::kWifiSyncSlowWindowMs), 30000);
  limits.slowWindowMs = window > 0 ? window : 30000;
  return limits;
}

void WifiSyncClient::stopTransfer() {
  if (d_->transfer) d_->transfer->cancel();
}

void WifiSyncClient::cancelSync() {
  d_->run->cancelled = true;
  d_->run->stop();
  stopTransfer();
}

QCoro::Task<bool> WifiSyncClient::connect(QString address) {
  // A run of the earlier connection ends here, and sends nothing more; so
  // does the answer of an earlier handshake still on its way.
  const quint64 session = ++d_->session;
  stopTransfer();
  d_->run->stop();
  baseUrl_ = QStringLiteral("http://%1:%2").arg(address).arg(port());
  const QString base = *baseUrl_;
  if (onStatus) onStatus(QStringLiteral("Connecting to %1...").arg(base));
  std::weak_ptr<int> alive = d_->life;

  QString error;
  try {
    HttpRequest request;
    request.url = QUrl(base + QStringLiteral("/api/handshake"), QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty())
      throw Exception(QStringLiteral("Invalid URL: ") + base);
    request.manager = QPointer<QNetworkAccessManager>(&d_->manager);
    request.deadline = HttpDeadline::whole(gTimeouts.connectMs);
    request.maxReplyBytes = 1024 * 1024;
    HttpReply reply;
    try {
      reply = co_await http::send(std::move(request));
    } catch (const HttpFailure& failure) {
      if (failure.isTimeout())
        throw Exception(QStringLiteral("TimeoutException: the handshake timed out after %1 ms")
                            .arg(gTimeouts.connectMs));
      throw;
    }
    if (alive.expired() || session != d_->session) co_return false;
    if (reply.status != 200) {
      isConnected_ = false;
      if (onStatus) onStatus(QStringLiteral("Connection failed: %1").arg(reply.status));
      co_return false;
    }
    const QJsonObject hello = decodeObject(reply.body);
    isConnected_ = true;
    if (onStatus)
      onStatus(QStringLiteral("Connected to %1 device")
                   .arg(textOf(hello.value(QLatin1String("platform")))));
    log(lcSync(), QStringLiteral("✅ Connected to ") + base);
    co_return true;
  } catch (const std::exception& failure) {
    error = messageOf(failure);
  }
  if (alive.expired() || session != d_->session) co_return false;
  log(lcSync(), QStringLiteral("❌ Connection failed: ") + error);
  isConnected_ = false;
  if (onStatus) onStatus(QStringLiteral("Connection failed: ") + _friendlyConnectionError(error));
  co_return false;
}

QCoro::Task<QStringList> WifiSyncClient::discoverDevices() {
  QStringList found;
  try {
    const QList<discovery::Network> networks = discovery::networksToScan();
    // One manager for the scan; it goes with the scan.
    auto manager = std::make_shared<QNetworkAccessManager>();
    const QPointer<QNetworkAccessManager> through(manager.get());
    const int probeMs = gTimeouts.probeMs;
    const int devicePort = port();
    std::function<QCoro::Task<bool>(QString)> probe = [through, probeMs,
                                                       devicePort](QString address) {
      return probeDevice(address, devicePort, probeMs, through);
    };
    for (const discovery::Network& network : networks) {
      const QStringList answered = co_await discovery::probeAll(network, probe);
      found << answered;
    }
  } catch (const std::exception& failure) {
    log(lcSync(), QStringLiteral("Discovery error: ") + messageOf(failure));
  }
  co_return found;
}

QCoro::Task<bool> WifiSyncClient::_checkDevice(QString address) {
  return probeDevice(address, port(), gTimeouts.probeMs, std::nullopt);
}

QCoro::Task<bool> WifiSyncClient::probeDevice(
    QString address, int devicePort, int timeoutMs,
    std::optional<QPointer<QNetworkAccessManager>> manager) {
  try {
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://%1:%2/api/handshake").arg(address).arg(devicePort),
                       QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty()) co_return false;
    request.manager = manager;
    request.deadline = HttpDeadline::whole(timeoutMs);
    request.maxReplyBytes = 64 * 1024;
    const HttpReply reply = co_await http::send(std::move(request));
    co_return reply.status == 200;
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<HttpReply> WifiSyncClient::get(QString path) {
  HttpRequest request;
  request.url = QUrl(*baseUrl_ + path);
  request.manager = QPointer<QNetworkAccessManager>(&d_->manager);
  return http::send(std::move(request));
}

QCoro::Task<QList<QJsonObject>> WifiSyncClient::listPatients() {
  if (!isConnected_) throw Exception(kNotConnected);
  std::weak_ptr<int> alive = d_->life;
  try {
    const QString path = QStringLiteral("/api/patients");
    const HttpReply reply = co_await get(path);
    if (reply.status != 200)
      throw Exception(QStringLiteral("Failed to list patients: %1").arg(reply.status));
    const QJsonValue patients = decodeObject(reply.body).value(QLatin1String("patients"));
    QList<QJsonObject> out;
    if (!patients.isNull() && !patients.isUndefined()) {
      if (!patients.isArray())
        throw Exception(QStringLiteral("FormatException: \"patients\" is not a list"));
      for (const QJsonValue& entry : patients.toArray()) {
        if (!entry.isObject())
          throw Exception(QStringLiteral("FormatException: a patient folder is not an object"));
        out << entry.toObject();
      }
    }
    co_return out;
  } catch (const std::exception& failure) {
    if (!alive.expired())
      log(lcSync(), QStringLiteral("Error listing patients: ") + messageOf(failure));
    throw;
  }
}

QCoro::Task<QJsonObject> WifiSyncClient::getTree() {
  if (!isConnected_) throw Exception(kNotConnected);
  const TreeRead read = co_await readTree(std::nullopt);
  if (!read.error.isEmpty()) throw Exception(read.error);
  co_return read.tree;
}

void WifiSyncClient::setTreeReadObserver(std::function<void()> observer) {
  std::lock_guard lock(treeReadObserver().mutex);
  treeReadObserver().observer = std::move(observer);
}

WifiSyncClient::TreeRead WifiSyncClient::parseTree(const QByteArray& body,
                                                   const std::optional<QStringList>& selected) {
  {
    std::function<void()> observer;
    {
      std::lock_guard lock(treeReadObserver().mutex);
      observer = treeReadObserver().observer;
    }
    if (observer) observer();
  }
  TreeRead read;
  try {
    const QJsonValue tree = decodeObject(body).value(QLatin1String("tree"));
    if (!tree.isNull() && !tree.isUndefined() && !tree.isObject())
      throw Exception(QStringLiteral("FormatException: \"tree\" is not an object"));
    read.tree = tree.toObject();
    if (selected) {
      _collectFiles(read.tree, read.files, *selected);
      for (const QJsonObject& file : read.files) {
        const QJsonValue size = file.value(QLatin1String("size"));
        if (!size.isUndefined() && !size.isNull() && !isWholeNumber(size))
          throw Exception(
              QStringLiteral("FormatException: the size of \"%1\" is not a whole number")
                  .arg(file.value(QLatin1String("path")).toString()));
      }
    }
  } catch (const std::exception& failure) {
    read = TreeRead{};
    read.error = messageOf(failure);
  }
  return read;
}

QCoro::Task<WifiSyncClient::TreeRead> WifiSyncClient::readTree(
    std::optional<QStringList> selected) {
  std::weak_ptr<int> alive = d_->life;
  TreeRead read;
  try {
    const QString path = QStringLiteral("/api/tree");
    const HttpReply reply = co_await get(path);
    if (reply.status != 200)
      throw Exception(QStringLiteral("Failed to get tree: %1").arg(reply.status));
    // Up to tens of MB of JSON: read on a worker, so the window stays live.
    // Named, not a temporary of the co_await expression (which GCC mishandles).
    auto parse = [body = reply.body, selected] { return parseTree(body, selected); };
    QCoro::Task<TreeRead> parsing = onWorker(std::move(parse));
    read = co_await std::move(parsing);
    // The client went meanwhile: what was read goes with it.
    if (alive.expired()) throw Exception(kClosed);
  } catch (const std::exception& failure) {
    read = TreeRead{};
    read.error = messageOf(failure);
  }
  if (!read.error.isEmpty() && !alive.expired())
    log(lcSync(), QStringLiteral("Error getting tree: ") + read.error);
  co_return read;
}

QCoro::Task<SyncResult> WifiSyncClient::syncToLocal(bool deleteAfter, QString destDir,
                                                    QStringList selectedNames,
                                                    bool preserveRemotePath) {
  if (!isConnected_) throw Exception(kNotConnected);
  std::weak_ptr<int> alive = d_->life;
  // The run belongs to the device it starts with: its downloads and confirms
  // go there, and end when the connection does. A cancel is its own.
  const quint64 session = d_->session;
  const QString base = *baseUrl_;
  const std::shared_ptr<Run> run = std::make_shared<Run>();
  d_->run = run;
  SyncResult result;
  QList<QJsonObject> files;
  // The local files written in this run: two device files never share one.
  QSet<QString> written;
  // A file counts once it is stored (or has failed), in the tree's order.
  auto count = [&](int index, const Finished& done) {
    // Stopped while it was put in place: the run has ended without it.
    if (done.stopped) return;
    const QJsonObject& file = files.at(index);
    if (done.stored) {
      ++result.downloadedFiles;
      // The tree's size; when it lists none, what came over and is here.
      const QJsonValue size = file.value(QLatin1String("size"));
      result.totalBytes += size.isDouble() ? qint64(size.toDouble()) : done.bytes;
      if (!done.besidePath.isEmpty()) result.savedBeside << done.besidePath;
      if (!done.keptBecause.isEmpty()) {
        ++result.keptOnDevice;
        if (!result.keptReasons.contains(done.keptBecause)) result.keptReasons << done.keptBecause;
      }
    } else {
      ++result.failedFiles;
      result.failedPaths << file.value(QLatin1String("path")).toString();
      if (done.noSpace) ++result.leftForSpace;
    }
    if (onProgress && !alive.expired()) onProgress(index + 1, result.totalFiles);
  };
  // The file whose body is in and which a worker is putting in place (and
  // then confirming) while the next one downloads; the next is put in
  // place only after it. It is always awaited before the run ends (at once
  // when the run stopped: the disk is then left to end it).
  struct Finishing {
    QString key;
    QCoro::Task<void> task;
  };
  std::optional<Finishing> finishing;
  auto finishAndCount = [&](int index, QString key, Fetched body) -> QCoro::Task<void> {
    const Finished done = co_await finishFile(
        std::move(body), deleteAfter, files.at(index).value(QLatin1String("path")).toString(), base,
        session, run);
    if (done.stored) written.insert(key);
    // Its copy beside a file already here is this run's as well.
    if (!done.besideKey.isEmpty()) written.insert(done.besideKey);
    count(index, done);
  };
  // Why the run ends when it stopped waiting for the disk.
  auto stopText = [&] {
    if (alive.expired()) return kClosed;
    return run->cancelled ? kCancelled : kNotConnected;
  };
  auto finishPrevious = [&]() -> QCoro::Task<void> {
    if (!finishing) co_return;
    QCoro::Task<void> previous = std::move(finishing->task);
    finishing.reset();
    co_await std::move(previous);
  };
  try {
    if (onStatus) onStatus(QStringLiteral("Fetching folder structure..."));
    TreeRead read = co_await readTree(selectedNames);
    if (alive.expired()) throw Exception(kClosed);
    if (!read.error.isEmpty()) throw Exception(read.error);
    files = std::move(read.files);
    result.totalFiles = int(files.size());
    // The run's count starts here, at none of its files (told first, so
    // that the status line below shows it at once).
    if (onProgress) onProgress(0, result.totalFiles);
    if (onStatus)
      onStatus(QStringLiteral("Downloading ") +
               count_text::of(result.totalFiles, QStringLiteral("file"), QStringLiteral("files")) +
               QStringLiteral("..."));

    for (int i = 0; i < files.size(); ++i) {
      if (run->cancelled) throw Exception(kCancelled);
      if (!isConnected_ || d_->session != session) throw Exception(kNotConnected);
      const QJsonObject& file = files.at(i);
      const QString remotePath = file.value(QLatin1String("path")).toString();
      // The file's place, worked out where the disk is waited for: looking
      // up a path can wait on a busy disk too.
      auto place = std::make_shared<Place>();
      QFuture<void> placed = DownloadWriter::run([place, destDir, file, preserveRemotePath] {
        try {
          place->path = sync_paths::localPath(destDir, file, preserveRemotePath);
          place->key = sync_paths::localFileKey(place->path);
        } catch (const Exception& refused) {
          place->path.clear();
          place->refusal = refused.message();
        }
      });
      if (!co_await unlessStopped(placed, run)) throw Exception(stopText());
      if (alive.expired()) throw Exception(kClosed);
      QString localPath = place->path;
      const QString key = place->key;
      if (!place->refusal.isEmpty()) {
        // Never asked for: the device's path would land outside the folder,
        // or be written through a link inside it.
        log(lcSync(), QStringLiteral("❌ Download failed: %1 - %2").arg(remotePath, place->refusal));
      }
      // Whether the file in hand took this name decides (its own, or the one
      // it was given beside a file of that name, held until it is in place).
      if (!localPath.isEmpty() && finishing &&
          (finishing->key == key || DownloadWriter::isReserved(key))) {
        co_await finishPrevious();
        if (alive.expired()) throw Exception(kClosed);
      }
      if (!localPath.isEmpty() && written.contains(key)) {
        // Never asked for: a file of this run is there.
        log(lcSync(),
            QStringLiteral("❌ Download failed: %1 - another file of this run was written to %2")
                .arg(remotePath, localPath));
        localPath.clear();
      }
      Fetched body;
      if (!localPath.isEmpty()) {
        const QJsonValue size = file.value(QLatin1String("size"));
        const std::optional<qint64> expected =
            size.isDouble() ? std::optional<qint64>(qint64(size.toDouble())) : std::nullopt;
        body = co_await fetchBody(destDir, localPath, remotePath, expected, base, session, run);
        if (alive.expired()) throw Exception(kClosed);
      }
      co_await finishPrevious();
      if (alive.expired() || run->stopped) {
        // A stop while the file before was put in place: this one is not,
        // and its temporary file goes where the disk is waited for.
        if (body.file) dropWhereTheDiskIs(std::move(body.file));
        throw Exception(stopText());
      }
      if (body.file)
        finishing = Finishing{key, finishAndCount(i, key, std::move(body))};
      else
        count(i, Finished{false, 0, {}, {}, {}, false, body.noSpace});
    }
    co_await finishPrevious();
    if (alive.expired()) throw Exception(kClosed);
    // Stopped while the last file was put in place: it stays, and so does
    // the phone's copy.
    if (run->cancelled) throw Exception(kCancelled);
    result.success = result.failedFiles == 0;
    if (onStatus)
      onStatus(
          QStringLiteral("Sync complete: %1/%2 ")
              .arg(result.downloadedFiles)
              .arg(result.totalFiles) +
          count_text::noun(result.totalFiles, QStringLiteral("file"), QStringLiteral("files")));
  } catch (const std::exception& failure) {
    result.success = false;
    result.error = messageOf(failure);
  }
  // The file being put in place when the run stopped is waited for, so that
  // nothing of the run is left going (nor confirmed: the run has ended); on
  // a stop, only until its wait on the disk ends, which is at once.
  co_await finishPrevious();
  if (result.error && !alive.expired() && onStatus) {
    if (result.cancelled())
      onStatus(
          QStringLiteral("Sync cancelled: %1/%2 ")
              .arg(result.downloadedFiles)
              .arg(result.totalFiles) +
          count_text::noun(result.totalFiles, QStringLiteral("file"), QStringLiteral("files")));
    else
      onStatus(QStringLiteral("Sync failed: ") + *result.error);
  }
  co_return result;
}

QCoro::Task<bool> WifiSyncClient::downloadFile(bool deleteAfter, QString localPath,
                                               QString remotePath) {
  if (!isConnected_) throw Exception(kNotConnected);
  const std::shared_ptr<Run> run = std::make_shared<Run>();
  d_->run = run;
  co_return co_await fetchFile(deleteAfter, std::move(localPath), std::move(remotePath),
                               std::nullopt, *baseUrl_, d_->session, run);
}

QCoro::Task<bool> WifiSyncClient::fetchFile(bool deleteAfter, QString localPath, QString remotePath,
                                            std::optional<qint64> expectedSize, QString base,
                                            quint64 session, std::shared_ptr<Run> run) {
  std::weak_ptr<int> alive = d_->life;
  Fetched body =
      co_await fetchBody(QString(), localPath, remotePath, expectedSize, base, session, run);
  if (alive.expired() || !body.file) co_return false;
  QCoro::Task<Finished> finishing =
      finishFile(std::move(body), deleteAfter, remotePath, base, session, run);
  const Finished done = co_await std::move(finishing);
  co_return done.stored;
}

QCoro::Task<WifiSyncClient::Fetched> WifiSyncClient::fetchBody(QString destDir, QString localPath,
                                                               QString remotePath,
                                                               std::optional<qint64> expectedSize,
                                                               QString base, quint64 session,
                                                               std::shared_ptr<Run> run) {
  if (!isConnected_ || d_->session != session) throw Exception(kNotConnected);
  std::weak_ptr<int> alive = d_->life;
  Private* const d = d_.get();
  const QString name = remotePath.section(QLatin1Char('/'), -1);
  const Limits limits = WifiSyncClient::limits();
  // Never more than the device's own list says, nor than the limit when it
  // says nothing.
  const qint64 cap = expectedSize ? *expectedSize : limits.maxFileBytes;
  // The body goes to a hidden temporary file beside the target, written on
  // the writer thread; only a complete, durable copy replaces the file, so a
  // broken transfer never costs an earlier good copy. Nothing is written
  // through a link inside the destination.
  std::function<QString()> noLink;
  if (!destDir.isEmpty())
    noLink = [destDir, localPath] {
      const QString link = sync_paths::linkOnTheWay(destDir, localPath);
      return link.isEmpty() ? QString()
                            : QStringLiteral("Refused path: \"%1\" is a link").arg(link);
    };
  DownloadWriter out(localPath, noLink);
  bool opened = false;
  QString refusal;
  qint64 received = 0;
  std::optional<qint64> announced;
  int headStatus = 0;
  HttpCancel cancel;
  d->transfer = cancel;
  // While the disk is behind, the body waits (and the phone with it).
  HttpHold hold;
  bool heldInWindow = false;
  out.onCaughtUp = [hold]() mutable { hold.release(); };

  // A transfer that keeps trickling is ended: it must move at least the
  // least rate over every window in which it was free to.
  QTimer watchdog;
  watchdog.setInterval(limits.slowWindowMs);
  qint64 atWindowStart = 0;
  const qint64 leastPerWindow = limits.minBytesPerSecond * limits.slowWindowMs / 1000;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (!heldInWindow && received - atWindowStart < leastPerWindow) {
      refusal = QStringLiteral("Download too slow: %1 bytes in %2 ms")
                    .arg(received - atWindowStart)
                    .arg(limits.slowWindowMs);
      cancel.cancel();
    }
    heldInWindow = hold.isHeld();
    atWindowStart = received;
  });
  watchdog.start();

  QString error;
  bool stopped = false;
  std::shared_ptr<AtomicFile> file;
  try {
    HttpRequest request;
    request.url = QUrl::fromEncoded(
        base.toUtf8() + "/api/download?path=" + sync_paths::formEncode(remotePath),
        QUrl::StrictMode);
    request.manager = QPointer<QNetworkAccessManager>(&d->manager);
    request.cancel = cancel;
    request.hold = hold;
    request.onHead = [&](int status, std::optional<qint64> length) {
      headStatus = status;
      announced = length;
      if (opened || !refusal.isEmpty()) return;
      if (status != 200) {
        // Not the file (a part of it, a page about it): its body is not read.
        refusal = QStringLiteral("Download failed: %1").arg(status);
      } else if (length && expectedSize && *length != *expectedSize) {
        refusal = QStringLiteral(
                      "Download refused: the reply announces %1 bytes, the device "
                      "lists %2")
                      .arg(*length)
                      .arg(*expectedSize);
      } else if (length && *length > cap) {
        refusal = QStringLiteral("Download too large: %1 bytes").arg(*length);
      } else {
        // A body whose length nothing tells in advance cannot be checked
        // for its end (a chunked reply cut at a chunk's end can pass for
        // whole): it never replaces a file that is there.
        // A body the phone listed no size for never takes the disk's last
        // free space.
        out.open(expectedSize.has_value() || length.has_value(), !expectedSize.has_value());
        opened = true;
      }
      if (!refusal.isEmpty()) cancel.cancel();
    };
    request.sink = [&](const QByteArray& piece) {
      if (headStatus != 200 || !opened) return false;
      if (received + piece.size() > cap) {
        refusal = QStringLiteral("Download too large: more than %1 bytes").arg(cap);
        return false;
      }
      if (!out.write(piece)) {
        refusal = out.error();
        return false;
      }
      received += piece.size();
      if (out.isBehind()) {
        hold.hold();
        heldInWindow = true;
      }
      if (onFileProgress) onFileProgress(name, received, announced.value_or(0));
      return true;
    };
    HttpReply reply;
    try {
      reply = co_await http::send(std::move(request));
    } catch (const HttpFailure& failure) {
      if (!alive.expired() && failure.kind() == HttpFailure::Kind::cancel &&
          (run->cancelled || d->session != session))
        stopped = true;
      throw;
    }
    if (alive.expired()) co_return Fetched{};
    if (reply.status != 200)
      throw Exception(QStringLiteral("Download failed: %1").arg(reply.status));
    if (!opened) {
      if (!refusal.isEmpty()) throw Exception(refusal);
      throw Exception(QStringLiteral("Download failed: no reply head"));
    }
    // A chunked body cut at a chunk's end can look complete; the sizes tell.
    const std::optional<qint64> wanted = expectedSize ? expectedSize : announced;
    if (wanted && received != *wanted)
      throw Exception(
          QStringLiteral("Download incomplete: %1 of %2 bytes").arg(received).arg(*wanted));
    if (run->cancelled || d->session != session) {
      stopped = true;
      throw Exception(kNotConnected);
    }
    watchdog.stop();
    // The UI thread waits for the disk only here, without blocking, and
    // only until the run stops.
    QFuture<bool> finished = out.finish();
    if (!co_await unlessStopped(finished, run)) {
      stopped = true;
      throw Exception(kNotConnected);
    }
    if (alive.expired()) co_return Fetched{};
    if (!finished.result()) throw Exception(out.error());
    file = out.take();
  } catch (const std::exception& failure) {
    error = refusal.isEmpty() ? messageOf(failure) : refusal;
  }
  watchdog.stop();
  if (alive.expired()) co_return Fetched{};
  d->transfer.reset();
  if (stopped) {
    // Not waited for: the writer drops the file when it comes to it (a disk
    // that holds a write never holds up the stop).
    log(lcSync(), QStringLiteral("❌ Download stopped: ") + remotePath);
    throw Exception(run->cancelled ? kCancelled : kNotConnected);
  }
  if (!error.isEmpty()) {
    Fetched failed;
    failed.noSpace = out.outOfSpace();
    // Its temporary file is gone before the run goes on (or until it stops).
    QFuture<void> gone = out.discard();
    const bool waited = co_await unlessStopped(gone, run);
    if (alive.expired()) co_return Fetched{};
    log(lcSync(), QStringLiteral("❌ Download failed: %1 - %2").arg(remotePath, error));
    if (!waited) throw Exception(run->cancelled ? kCancelled : kNotConnected);
    co_return failed;
  }
  Fetched body;
  body.file = file;
  body.checked = expectedSize.has_value();
  body.destDir = destDir;
  body.bytes = received;
  body.keptBeside = out.keptBeside();
  body.mayReplace = expectedSize.has_value() || announced.has_value();
  body.wanted = localPath;
  body.hold = out.nameHold();
  co_return body;
}

QCoro::Task<WifiSyncClient::Finished> WifiSyncClient::finishFile(Fetched body, bool deleteAfter,
                                                                 QString remotePath, QString base,
                                                                 quint64 session,
                                                                 std::shared_ptr<Run> run) {
  std::weak_ptr<int> alive = d_->life;
  std::shared_ptr<AtomicFile> out = body.file;
  const QString destDir = body.destDir;
  const QStringList keptBeside = body.keptBeside;
  const QString wanted = body.wanted;
  // How the file was put in place: the failure, or the file already here
  // with the same bytes, or where it went (and its key when that is beside
  // a file of the name it was asked for).
  struct Placed {
    QString failure;
    QString alike;
    QString path;
    QString besideKey;
  };
  // Forcing a large file to the disk takes a while: a worker does it, so the
  // window stays live and the next file comes in meanwhile. A link that
  // appeared inside the destination since the file was begun refuses it.
  // Everything it needs is its own: a run that stops leaves it to end.
  QFuture<Placed> committing = QtConcurrent::run(
      DownloadWriter::commitPool(),
      [out, destDir, keptBeside, wanted, mayReplace = body.mayReplace, hold = body.hold]() mutable {
        Placed placed;
        // Its name stays held until the commit has ended, whichever way.
        auto letGo = qScopeGuard([&hold] { hold.reset(); });
        if (!destDir.isEmpty()) {
          const QString link = sync_paths::linkOnTheWay(destDir, out->targetPath());
          if (!link.isEmpty())
            placed.failure = QStringLiteral("Refused path: \"%1\" is a link").arg(link);
        }
        if (placed.failure.isEmpty())
          for (const QString& there : keptBeside)
            if (sameBytes(out->temporaryPath(), there)) {
              // Nothing new came: what is here stays as it is.
              out->discard();
              placed.alike = there;
              return placed;
            }
        if (placed.failure.isEmpty() && mayReplace) {
          if (out->commit())
            placed.path = out->targetPath();
          else
            placed.failure =
                QStringLiteral("Cannot replace %1: %2").arg(out->targetPath(), out->errorString());
        } else if (placed.failure.isEmpty()) {
          // Whether the body was whole nothing could tell: it never replaces
          // a file, not even one that came after it was begun.
          const QString chosen = out->targetPath();
          std::vector<std::shared_ptr<void>> holds;
          QString why;
          placed.path = commitWithoutReplacing(
              *out,
              [chosen, wanted](int n) {
                return n == 0 ? chosen : sync_paths::besidePath(wanted, n);
              },
              kNamesBeside, &holds, &why);
          if (!why.isEmpty()) {
            placed.failure = QStringLiteral("Cannot store %1: %2").arg(chosen, why);
            placed.path.clear();
          }
        }
        if (!placed.failure.isEmpty()) {
          out->discard();
          return placed;
        }
        download_mark::markFromInternet(placed.path);  // it came from the phone
        if (placed.path != wanted) placed.besideKey = sync_paths::localFileKey(placed.path);
        return placed;
      });
  if (!co_await unlessStopped(committing, run)) {
    // The disk holds the commit: the run does not wait for it. The file
    // stays when it ends, and is never confirmed.
    if (!alive.expired())
      log(lcSync(), QStringLiteral("Left to be stored when the disk answers: ") + remotePath);
    Finished left;
    left.stopped = true;
    co_return left;
  }
  const Placed placed = committing.result();
  if (alive.expired()) co_return Finished{};
  if (!placed.failure.isEmpty()) {
    log(lcSync(), QStringLiteral("❌ Download failed: %1 - %2").arg(remotePath, placed.failure));
    co_return Finished{};
  }
  Finished done;
  done.stored = true;
  done.bytes = body.bytes;
  if (!placed.alike.isEmpty()) {
    log(lcSync(), QStringLiteral("✅ Already here: %1 -> %2").arg(remotePath, placed.alike));
  } else if (!wanted.isEmpty() && placed.path != wanted) {
    // Whether the body was whole nothing could tell: the file of its name
    // stays, and the new one sits beside it.
    done.besidePath = placed.path;
    done.besideKey = placed.besideKey;
    log(lcSync(), QStringLiteral("✅ Downloaded beside %1 (no size to check it by): %2 -> %3")
                      .arg(wanted, remotePath, done.besidePath));
  } else {
    log(lcSync(), QStringLiteral("✅ Downloaded: %1 -> %2").arg(remotePath, placed.path));
  }
  if (!deleteAfter) co_return done;
  if (run->cancelled) {
    // Stopped while the file was being forced to the disk: the file stays,
    // and nothing more is deleted on the device.
    done.keptBecause = QStringLiteral("the sync was cancelled");
  } else if (!isConnected_ || d_->session != session) {
    done.keptBecause = QStringLiteral("the phone was disconnected");
  } else if (!body.checked) {
    // Only the tree's own size can tell that the reply brought the whole
    // file: a reply cannot vouch for itself.
    done.keptBecause = QStringLiteral("the phone listed no size to check them by");
  } else {
    co_await confirmTo(base, session, remotePath);
  }
  if (!done.keptBecause.isEmpty())
    log(lcSync(), QStringLiteral("Kept on the phone: %1 - %2").arg(remotePath, done.keptBecause));
  co_return done;
}

QCoro::Task<void> WifiSyncClient::confirmReceipt(QString remotePath) {
  if (!isConnected_) co_return;
  co_await confirmTo(*baseUrl_, d_->session, std::move(remotePath));
}

QCoro::Task<void> WifiSyncClient::confirmTo(QString base, quint64 session, QString remotePath) {
  // Only the device the file came from, and only while still connected to it.
  if (!isConnected_ || d_->session != session) co_return;
  std::weak_ptr<int> alive = d_->life;
  try {
    // "path" first, then "delete", as the device reads them.
    const QByteArray quoted = QJsonDocument(QJsonArray{remotePath}).toJson(QJsonDocument::Compact);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + QStringLiteral("/api/confirm"));
    request.manager = QPointer<QNetworkAccessManager>(&d_->manager);
    request.addHeader("Content-Type", "application/json");
    request.body = "{\"path\":" + quoted.mid(1, quoted.size() - 2) + ",\"delete\":true}";
    co_await http::send(std::move(request));
  } catch (const std::exception& failure) {
    if (!alive.expired())
      log(lcSync(), QStringLiteral("Confirm receipt error: ") + messageOf(failure));
  }
}

void WifiSyncClient::disconnect() {
  ++d_->session;
  stopTransfer();
  d_->run->stop();
  isConnected_ = false;
  baseUrl_.reset();
  if (onStatus) onStatus(QStringLiteral("Disconnected"));
}

QString WifiSyncClient::_friendlyConnectionError(const QString& error) {
  if (error.contains(QLatin1String("No route to host")) ||
      error.contains(QLatin1String("errno = 65")))
    return QStringLiteral(
        "Cannot reach this device. Check both phones are on the same WiFi/hotspot and that Local "
        "Network access is allowed.");
  if (error.contains(QLatin1String("Connection refused")))
    return QStringLiteral("Sender found, but the transfer server is not running.");
  if (error.contains(QLatin1String("timed out")) ||
      error.contains(QLatin1String("TimeoutException")))
    return QStringLiteral(
        "Connection timed out. Check the sender IP address and keep the sender screen open.");
  return error;
}

void WifiSyncClient::_collectFiles(const QJsonObject& node, QList<QJsonObject>& out,
                                   const QStringList& selectedNames) {
  const QJsonValue pathValue = node.value(QLatin1String("path"));
  if (!pathValue.isUndefined() && !pathValue.isNull() && !pathValue.isString())
    throw Exception(QStringLiteral("FormatException: a folder path is not text"));
  const QStringList segments = pathValue.toString().split(QLatin1Char('/'));
  if (segments.size() >= 2) {
    const QString folder = segments.at(1).toLower();
    bool kept = false;
    for (const QString& name : selectedNames)
      if (folder.contains(name.toLower())) {
        kept = true;
        break;
      }
    if (!kept) return;
  }
  auto listOf = [&node](const char* key) {
    const QJsonValue value = node.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return QJsonArray();
    if (!value.isArray())
      throw Exception(
          QStringLiteral("FormatException: \"%1\" is not a list").arg(QLatin1String(key)));
    return value.toArray();
  };
  for (const QJsonValue& file : listOf("files")) {
    if (!file.isObject() || !file.toObject().value(QLatin1String("path")).isString())
      throw Exception(QStringLiteral("FormatException: a file without a text \"path\""));
    out << file.toObject();
  }
  for (const QJsonValue& sub : listOf("subfolders")) {
    if (!sub.isObject())
      throw Exception(QStringLiteral("FormatException: a folder is not an object"));
    _collectFiles(sub.toObject(), out, selectedNames);
  }
}

}  // namespace vexo
