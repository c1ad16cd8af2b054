/*
 * Pulls files from a device on the local network over HTTP. connect() sends a handshake, stores
 * the base URL and sets the connected flag, which listing, the tree, syncing and downloading all
 * require. syncToLocal fetches the tree, filters folders by the selected names, and downloads each
 * file to a ".part" copy. That copy is checked against the expected size and then renamed into
 * place, and the device is optionally asked to delete the original. Each coroutine keeps a weak
 * reference to the client's life token and stops touching members once the client is gone. The
 * timeouts are process-wide rather than per client.
 */
#include "wifi_sync/wifi_sync_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "services/api/http_request.h"
#include "utils/app_settings.h"
#include "utils/download_mark.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "wifi_sync/discovery.h"
#include "wifi_sync/sync_paths.h"

namespace vexo {
namespace {

// This port is used when the setting is missing or out of range.
constexpr int kDefaultPort = 8765;
// These timeouts are shared by every client, and a change applies to requests started afterwards.
WifiSyncClient::Timeouts gTimeouts;

const QString kNotConnected = QStringLiteral("Not connected");

// An app Exception gives its own message; any other exception gives what() read as UTF-8.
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
      // Numbers are formatted by sync_paths::patientIdText, not in the generic JSON number form.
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

// Both a parse error and valid JSON that is not an object throw, with a "FormatException: "
// prefix.
QJsonObject decodeObject(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(QStringLiteral("FormatException: ") + error.errorString());
  if (!document.isObject())
    throw Exception(QStringLiteral("FormatException: the reply is not a JSON object"));
  return document.object();
}

// The value is whole only when it is a finite integer below 2^53 in magnitude, where doubles are
// still exact. 12.0 passes; 12.5, NaN and strings fail.
bool isWholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  return std::isfinite(number) && number == std::trunc(number) &&
         std::fabs(number) < 9.007199254740992e15;
}

// Replaces `target` by `source` in one step (the earlier copy stays whole
// until then).
bool replaceFile(const QString& source, const QString& target, QString* error) {
#ifdef Q_OS_WIN
  const std::filesystem::path from(source.toStdWString()), to(target.toStdWString());
#else
  const std::filesystem::path from(QFile::encodeName(source).toStdString()),
      to(QFile::encodeName(target).toStdString());
#endif
  // The error_code overload reports failure instead of throwing, and the error text is filled only
  // on failure.
  std::error_code code;
  std::filesystem::rename(from, to, code);
  if (code) *error = QString::fromStdString(code.message());
  return !code;
}

}  // namespace

QString SyncResult::summary() const {
  // 3 of 4 files totalling 1572864 bytes give "Downloaded 3 of 4 files (1.5 MB)".
  return QStringLiteral("Downloaded %1 of %2 files (%3 MB)")
      .arg(downloadedFiles)
      .arg(totalFiles)
      .arg(double(totalBytes) / 1024.0 / 1024.0, 0, 'f', 1);
}

struct WifiSyncClient::Private {
  // This manager serves connect, get, downloads and receipts; discovery makes its own.
  QNetworkAccessManager manager;
  // Expires when the client goes: a step that resumes after that touches
  // nothing of it.
  std::shared_ptr<int> life = std::make_shared<int>(0);
};

WifiSyncClient::WifiSyncClient() : d_(std::make_unique<Private>()) {}

WifiSyncClient::~WifiSyncClient() {
  // First mark the client gone, then let the manager end what is on its way.
  d_->life.reset();
}

int WifiSyncClient::port() {
  const int value =
      AppSettings::instance().intValue(QLatin1String(settings_keys::kWifiSyncPort), kDefaultPort);
  // A stored 0 or 70000 falls back to 8765.
  return value > 0 && value <= 65535 ? value : kDefaultPort;
}

WifiSyncClient::Timeouts WifiSyncClient::timeouts() { return gTimeouts; }
void WifiSyncClient::setTimeouts(Timeouts timeouts) { gTimeouts = timeouts; }

QCoro::Task<bool> WifiSyncClient::connect(QString address) {
  baseUrl_ = QStringLiteral("http://%1:%2").arg(address).arg(port());
  // A local copy is taken because disconnect() may reset baseUrl_ while the request is awaited.
  const QString base = *baseUrl_;
  if (onStatus) onStatus(QStringLiteral("Connecting to %1...").arg(base));
  std::weak_ptr<int> alive = d_->life;

  QString error;
  try {
    HttpRequest request;
    // Strict parsing plus the empty-host check turn a malformed address into an "Invalid URL"
    // failure before anything is sent.
    request.url = QUrl(base + QStringLiteral("/api/handshake"), QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty())
      throw Exception(QStringLiteral("Invalid URL: ") + base);
    request.manager = QPointer<QNetworkAccessManager>(&d_->manager);
    // The whole handshake must finish within connectMs, and the reply is capped at 1 MiB.
    request.deadline = HttpDeadline::whole(gTimeouts.connectMs);
    request.maxReplyBytes = 1024 * 1024;
    HttpReply reply;
    try {
      reply = co_await http::send(std::move(request));
    } catch (const HttpFailure& failure) {
      // The message carries both "TimeoutException" and "timed out", which
      // _friendlyConnectionError turns into the timeout advice.
      if (failure.isTimeout())
        throw Exception(QStringLiteral("TimeoutException: the handshake timed out after %1 ms")
                            .arg(gTimeouts.connectMs));
      throw;
    }
    // When the client was destroyed during the wait, nothing of it is touched.
    if (alive.expired()) co_return false;
    // A non-200 status reports the bare code and is neither logged nor translated.
    if (reply.status != 200) {
      isConnected_ = false;
      if (onStatus) onStatus(QStringLiteral("Connection failed: %1").arg(reply.status));
      co_return false;
    }
    // A reply that is not a JSON object throws here and ends as a failed connection.
    const QJsonObject hello = decodeObject(reply.body);
    isConnected_ = true;
    if (onStatus)
      onStatus(QStringLiteral("Connected to %1 device")
                   .arg(textOf(hello.value(QLatin1String("platform")))));
    log(QStringLiteral("✅ Connected to ") + base);
    co_return true;
  } catch (const std::exception& failure) {
    error = messageOf(failure);
  }
  // The check is repeated because the failure may arrive after the client is gone.
  if (alive.expired()) co_return false;
  log(QStringLiteral("❌ Connection failed: ") + error);
  isConnected_ = false;
  if (onStatus) onStatus(QStringLiteral("Connection failed: ") + _friendlyConnectionError(error));
  co_return false;
}

QCoro::Task<QStringList> WifiSyncClient::discoverDevices() {
  // Networks are scanned one after another. On an error, the addresses found so far are still
  // returned and the error is only logged.
  QStringList found;
  try {
    const QList<discovery::Network> networks = discovery::networksToScan();
    // One manager for the scan; it goes with the scan.
    auto manager = std::make_shared<QNetworkAccessManager>();
    const QPointer<QNetworkAccessManager> through(manager.get());
    const int probeMs = gTimeouts.probeMs;
    const int devicePort = port();
    // The probe captures values, not this, so the probes do not depend on the client object.
    std::function<QCoro::Task<bool>(QString)> probe = [through, probeMs,
                                                       devicePort](QString address) {
      return probeDevice(address, devicePort, probeMs, through);
    };
    for (const discovery::Network& network : networks) {
      const QStringList answered = co_await discovery::probeAll(network, probe);
      found << answered;
    }
  } catch (const std::exception& failure) {
    log(QStringLiteral("Discovery error: ") + messageOf(failure));
  }
  co_return found;
}

QCoro::Task<bool> WifiSyncClient::_checkDevice(QString address) {
  // No manager is passed here, so http::send is left to choose.
  return probeDevice(address, port(), gTimeouts.probeMs, std::nullopt);
}

QCoro::Task<bool> WifiSyncClient::probeDevice(
    QString address, int devicePort, int timeoutMs,
    std::optional<QPointer<QNetworkAccessManager>> manager) {
  // Every failure, whether a bad URL, a timeout, a network error or a non-200 status, gives false;
  // nothing is thrown.
  try {
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://%1:%2/api/handshake").arg(address).arg(devicePort),
                       QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty()) co_return false;
    request.manager = manager;
    request.deadline = HttpDeadline::whole(timeoutMs);
    // The reply is capped at 64 KiB, and nothing of the body is read beyond the status.
    request.maxReplyBytes = 64 * 1024;
    const HttpReply reply = co_await http::send(std::move(request));
    co_return reply.status == 200;
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<HttpReply> WifiSyncClient::get(QString path) {
  // No deadline or reply cap is set here. Callers check isConnected_ first, and baseUrl_ is set
  // whenever that flag is true, because connect sets it first and disconnect clears both.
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
    // A missing or null "patients" gives an empty list. A non-list, or any entry that is not an
    // object, throws.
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
    // The failure is logged only while the client lives, then rethrown to the caller.
    if (!alive.expired()) log(QStringLiteral("Error listing patients: ") + messageOf(failure));
    throw;
  }
}

QCoro::Task<QJsonObject> WifiSyncClient::getTree() {
  if (!isConnected_) throw Exception(kNotConnected);
  std::weak_ptr<int> alive = d_->life;
  try {
    const QString path = QStringLiteral("/api/tree");
    const HttpReply reply = co_await get(path);
    if (reply.status != 200)
      throw Exception(QStringLiteral("Failed to get tree: %1").arg(reply.status));
    const QJsonValue tree = decodeObject(reply.body).value(QLatin1String("tree"));
    // A missing or null "tree" gives an empty object, from which the sync collects no files.
    if (tree.isNull() || tree.isUndefined()) co_return QJsonObject();
    if (!tree.isObject())
      throw Exception(QStringLiteral("FormatException: \"tree\" is not an object"));
    co_return tree.toObject();
  } catch (const std::exception& failure) {
    if (!alive.expired()) log(QStringLiteral("Error getting tree: ") + messageOf(failure));
    throw;
  }
}

QCoro::Task<SyncResult> WifiSyncClient::syncToLocal(bool deleteAfter, QString destDir,
                                                    QStringList selectedNames,
                                                    bool preserveRemotePath) {
  // Apart from "Not connected", failures do not propagate. They end up in result.error with
  // success false.
  if (!isConnected_) throw Exception(kNotConnected);
  std::weak_ptr<int> alive = d_->life;
  SyncResult result;
  try {
    if (onStatus) onStatus(QStringLiteral("Fetching folder structure..."));
    const QJsonObject tree = co_await getTree();
    // A client closed during the wait throws, so the sync ends with "The sync was closed" in
    // result.error.
    if (alive.expired()) throw Exception(QStringLiteral("The sync was closed"));
    QList<QJsonObject> files;
    _collectFiles(tree, files, selectedNames);
    result.totalFiles = int(files.size());
    // Every size is validated before any download, so one malformed size aborts the whole sync
    // with nothing written.
    for (const QJsonObject& file : files) {
      const QJsonValue size = file.value(QLatin1String("size"));
      if (!size.isUndefined() && !size.isNull() && !isWholeNumber(size))
        throw Exception(QStringLiteral("FormatException: the size of \"%1\" is not a whole number")
                            .arg(file.value(QLatin1String("path")).toString()));
    }
    if (onStatus) onStatus(QStringLiteral("Downloading %1 files...").arg(result.totalFiles));

    // A failing file is counted and listed but does not stop the loop.
    for (int i = 0; i < files.size(); ++i) {
      const QJsonObject& file = files.at(i);
      const QString remotePath = file.value(QLatin1String("path")).toString();
      bool written = false;
      QString localPath;
      try {
        // A remote path that would resolve outside destDir throws here. The file is then logged
        // and counted as failed without a request.
        localPath = sync_paths::localPath(destDir, file, preserveRemotePath);
      } catch (const Exception& refused) {
        // Never asked for: the device's path would land outside the folder.
        log(QStringLiteral("❌ Download failed: %1 - %2").arg(remotePath, refused.message()));
      }
      if (!localPath.isEmpty()) {
        const QJsonValue size = file.value(QLatin1String("size"));
        // The tree's size, truncated to an integer, becomes the expected length when the reply
        // gives none.
        const std::optional<qint64> expected =
            size.isDouble() ? std::optional<qint64>(qint64(size.toDouble())) : std::nullopt;
        written = co_await fetchFile(deleteAfter, localPath, remotePath, expected);
        if (alive.expired()) throw Exception(QStringLiteral("The sync was closed"));
      }
      if (written) {
        ++result.downloadedFiles;
        // totalBytes adds the tree's size, or 0 when it has none, not the bytes actually received.
        result.totalBytes += qint64(file.value(QLatin1String("size")).toDouble(0));
      } else {
        ++result.failedFiles;
        result.failedPaths << remotePath;
      }
      // Progress advances after each file, failed ones included.
      if (onProgress) onProgress(i + 1, result.totalFiles);
    }
    // With 5 files of which 1 is refused, downloadedFiles is 4, failedFiles is 1 and success is
    // false.
    result.success = result.failedFiles == 0;
    if (onStatus)
      onStatus(QStringLiteral("Sync complete: %1/%2 files")
                   .arg(result.downloadedFiles)
                   .arg(result.totalFiles));
  } catch (const std::exception& failure) {
    result.success = false;
    result.error = messageOf(failure);
    if (!alive.expired() && onStatus) onStatus(QStringLiteral("Sync failed: ") + *result.error);
  }
  co_return result;
}

QCoro::Task<bool> WifiSyncClient::downloadFile(bool deleteAfter, QString localPath,
                                               QString remotePath) {
  // With no expected size, only a Content-Length in the reply can reveal a short body.
  return fetchFile(deleteAfter, std::move(localPath), std::move(remotePath), std::nullopt);
}

QCoro::Task<bool> WifiSyncClient::fetchFile(bool deleteAfter, QString localPath, QString remotePath,
                                            std::optional<qint64> expectedSize) {
  if (!isConnected_) throw Exception(kNotConnected);
  std::weak_ptr<int> alive = d_->life;
  // The last path segment names the file in progress reports, so "a/b/c.jpg" gives "c.jpg".
  const QString name = remotePath.section(QLatin1Char('/'), -1);
  // The body goes to "<name>.part" first; only a complete copy replaces the
  // file, so a broken transfer never costs an earlier good copy.
  const QString partPath = localPath + QStringLiteral(".part");
  QFile part(partPath);
  bool opened = false;
  QString fileError;
  qint64 received = 0;
  std::optional<qint64> announced;
  int headStatus = 0;
  QString error;
  try {
    HttpRequest request;
    // The path is form-encoded into the query and the URL is parsed strictly from those bytes.
    request.url = QUrl::fromEncoded(
        baseUrl_->toUtf8() + "/api/download?path=" + sync_paths::formEncode(remotePath),
        QUrl::StrictMode);
    request.manager = QPointer<QNetworkAccessManager>(&d_->manager);
    // The lambdas capture locals by reference; they stay valid because the send is awaited inside
    // this frame. The folder and ".part" file are only made when the head says 200, and only once.
    request.onHead = [&](int status, std::optional<qint64> length) {
      headStatus = status;
      announced = length;
      if (status != 200 || opened || !fileError.isEmpty()) return;
      if (!QDir().mkpath(QFileInfo(localPath).absolutePath())) {
        fileError = QStringLiteral("Cannot create the folder of ") + localPath;
      } else if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fileError = part.errorString();
      } else {
        opened = true;
      }
    };
    request.sink = [&](const QByteArray& piece) {
      // The body of a non-200 reply is accepted but discarded, so the status check below reports
      // the real cause.
      if (headStatus != 200) return true;  // not a file: dropped, the status says why
      // False is returned when no ".part" file is open or a write falls short, and fileError then
      // holds the file-side reason when there is one.
      if (!opened) return false;
      if (part.write(piece) != piece.size()) {
        fileError = part.errorString();
        return false;
      }
      received += piece.size();
      // The total is 0 when the reply gave no length.
      if (onFileProgress) onFileProgress(name, received, announced.value_or(0));
      return true;
    };
    const HttpReply reply = co_await http::send(std::move(request));
    // When the client is gone, the partial file is deleted and false is returned without logging.
    if (alive.expired()) {
      part.remove();
      co_return false;
    }
    if (reply.status != 200)
      throw Exception(QStringLiteral("Download failed: %1").arg(reply.status));
    // A 200 with no open file means either the folder or file could not be made, or the head
    // callback never ran.
    if (!opened) {
      if (!fileError.isEmpty()) throw Exception(fileError);
      throw Exception(QStringLiteral("Download failed: no reply head"));
    }
    if (!part.flush()) throw Exception(part.errorString());
    part.close();
    // A chunked body cut at a chunk's end can look complete; the tree's size
    // tells.
    const std::optional<qint64> wanted = announced ? announced : expectedSize;
    if (wanted && received != *wanted)
      throw Exception(
          QStringLiteral("Download incomplete: %1 of %2 bytes").arg(received).arg(*wanted));
    QString renameError;
    // The rename happens only after every check has passed, so any earlier copy survives any
    // failure.
    if (!replaceFile(partPath, localPath, &renameError))
      throw Exception(QStringLiteral("Cannot replace %1: %2").arg(localPath, renameError));
    download_mark::markFromInternet(localPath);  // it came from the phone
  } catch (const std::exception& failure) {
    // A file-side error, when set, is reported instead of the exception's text because it names
    // the local cause.
    error = fileError.isEmpty() ? messageOf(failure) : fileError;
  }
  if (!error.isEmpty()) {
    // The handle is closed before the ".part" file is removed.
    if (part.isOpen()) part.close();
    QFile::remove(partPath);
    if (!alive.expired()) log(QStringLiteral("❌ Download failed: %1 - %2").arg(remotePath, error));
    co_return false;
  }
  log(QStringLiteral("✅ Downloaded: %1 -> %2").arg(remotePath, localPath));
  // A receipt is sent only once the file is in place. Its outcome never changes the true returned
  // here.
  if (deleteAfter) {
    co_await confirmReceipt(remotePath);
  }
  co_return true;
}

QCoro::Task<void> WifiSyncClient::confirmReceipt(QString remotePath) {
  // Without a connection nothing is sent, and errors are only logged.
  if (!isConnected_) co_return;
  std::weak_ptr<int> alive = d_->life;
  try {
    // "path" first, then "delete", as the device reads them.
    const QByteArray quoted = QJsonDocument(QJsonArray{remotePath}).toJson(QJsonDocument::Compact);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(*baseUrl_ + QStringLiteral("/api/confirm"));
    request.manager = QPointer<QNetworkAccessManager>(&d_->manager);
    request.addHeader("Content-Type", "application/json");
    request.body = "{\"path\":" + quoted.mid(1, quoted.size() - 2) + ",\"delete\":true}";
    co_await http::send(std::move(request));
  } catch (const std::exception& failure) {
    if (!alive.expired()) log(QStringLiteral("Confirm receipt error: ") + messageOf(failure));
  }
}

void WifiSyncClient::disconnect() {
  // Requests already in flight continue, but later calls throw "Not connected" until connect
  // succeeds.
  isConnected_ = false;
  baseUrl_.reset();
  if (onStatus) onStatus(QStringLiteral("Disconnected"));
}

QString WifiSyncClient::_friendlyConnectionError(const QString& error) {
  // The match is by substring against known phrases, and any unmatched error is returned
  // unchanged.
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
  // A path that is present but not text throws; a missing one is treated as empty.
  const QJsonValue pathValue = node.value(QLatin1String("path"));
  if (!pathValue.isUndefined() && !pathValue.isNull() && !pathValue.isString())
    throw Exception(QStringLiteral("FormatException: a folder path is not text"));
  const QStringList segments = pathValue.toString().split(QLatin1Char('/'));
  // The second segment names the top folder. With selected ["ward"], "root/Ward_A" and everything
  // under it are kept while "root/Other" is skipped. Nodes with fewer than two segments are always
  // walked, and an empty selection drops every folder below them.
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
    // A missing or null list counts as empty, while any other non-list throws.
    if (value.isUndefined() || value.isNull()) return QJsonArray();
    if (!value.isArray())
      throw Exception(
          QStringLiteral("FormatException: \"%1\" is not a list").arg(QLatin1String(key)));
    return value.toArray();
  };
  for (const QJsonValue& file : listOf("files")) {
    // Each file must be an object with a text "path", which the download loop relies on.
    if (!file.isObject() || !file.toObject().value(QLatin1String("path")).isString())
      throw Exception(QStringLiteral("FormatException: a file without a text \"path\""));
    out << file.toObject();
  }
  for (const QJsonValue& sub : listOf("subfolders")) {
    if (!sub.isObject())
      throw Exception(QStringLiteral("FormatException: a folder is not an object"));
    // Subfolders are walked depth-first, so files keep tree order.
    _collectFiles(sub.toObject(), out, selectedNames);
  }
}

}  // namespace vexo
