#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vexo {

class AtomicFile;
struct HttpReply;

// The outcome of one local-network sync run.
struct SyncResult {
  bool success = false;
  int totalFiles = 0;
  int downloadedFiles = 0;
  int failedFiles = 0;
  qint64 totalBytes = 0;
  std::optional<QString> error;
  QStringList failedPaths;

  // "Downloaded <n> of <m> files (<MB> MB)".
  QString summary() const;
};

// The client of the mobile edition's local transfer server (plain HTTP on
// port 8765 of the device): handshake, patient folders, tree, download and
// confirm. One per local-network sync tab; everything runs on the UI thread.
// Failures of operations other than connect are thrown as Exception.
class WifiSyncClient {
 public:
  WifiSyncClient();
  ~WifiSyncClient();
  WifiSyncClient(const WifiSyncClient&) = delete;
  WifiSyncClient& operator=(const WifiSyncClient&) = delete;

  // The server's port: 8765, or the setting "wifi_sync_port" (tests).
  static int port();

  // How long a handshake may take: on connect, and as a discovery probe.
  struct Timeouts {
    int connectMs = 10000;
    int probeMs = 3000;
  };
  static Timeouts timeouts();
  // Tests: shorter limits (the defaults above otherwise).
  static void setTimeouts(Timeouts timeouts);

  const std::optional<QString>& baseUrl() const { return baseUrl_; }
  bool isConnected() const { return isConnected_; }

  std::function<void(const QString& status)> onStatus;
  std::function<void(const QString& name, qint64 received, qint64 total)> onFileProgress;
  std::function<void(int done, int total)> onProgress;

  // Never throws; false with the reason in onStatus. A connect overtaken by a
  // later connect or a disconnect comes to false and reports nothing.
  QCoro::Task<bool> connect(QString address);
  // The addresses that answered a handshake on the local networks (the
  // setting "wifi_sync_candidates" replaces the machine's own networks).
  static QCoro::Task<QStringList> discoverDevices();
  static QCoro::Task<bool> _checkDevice(QString address);

  QCoro::Task<QList<QJsonObject>> listPatients();
  QCoro::Task<QJsonObject> getTree();
  QCoro::Task<SyncResult> syncToLocal(bool deleteAfter, QString destDir, QStringList selectedNames,
                                      bool preserveRemotePath = false);
  QCoro::Task<bool> downloadFile(bool deleteAfter, QString localPath, QString remotePath);
  QCoro::Task<void> confirmReceipt(QString remotePath);
  // Ends the connection; a run on its way stops at once: the file in
  // progress is dropped (not written, not confirmed) and the run ends with
  // "Not connected". A connect does the same to a run of the earlier one.
  void disconnect();
  // Stops the run on its way like a disconnect, but stays connected; the run
  // ends with kCancelled.
  void cancelSync();
  static const QString kCancelled;

  // What a download may take: a body is cut off at the tree's size, or at
  // `maxFileBytes` when the tree gives none (setting "wifi_sync_max_file_mb",
  // 4096 MiB by default); a transfer that moves fewer than
  // `minBytesPerSecond` over `slowWindowMs` is ended (settings
  // "wifi_sync_min_bytes_per_second", 1024, and "wifi_sync_slow_window_ms",
  // 30000).
  struct Limits {
    qint64 maxFileBytes = 0;
    qint64 minBytesPerSecond = 0;
    int slowWindowMs = 0;
  };
  static Limits limits();

  static QString _friendlyConnectionError(const QString& error);
  static void _collectFiles(const QJsonObject& node, QList<QJsonObject>& out,
                            const QStringList& selectedNames);

 private:
  static QCoro::Task<bool> probeDevice(QString address, int devicePort, int timeoutMs,
                                       std::optional<QPointer<QNetworkAccessManager>> manager);
  QCoro::Task<HttpReply> get(QString path);
  // downloadFile against the device at `base` while the connection
  // `session` lasts; the body must bring exactly `expectedSize` bytes when
  // that is known (the tree's "size"). fetchBody takes the whole body into a
  // temporary file (none when it failed, logged), finishFile puts it in place
  // durably on a worker and then confirms it.
  QCoro::Task<bool> fetchFile(bool deleteAfter, QString localPath, QString remotePath,
                              std::optional<qint64> expectedSize, QString base, quint64 session);
  QCoro::Task<std::shared_ptr<AtomicFile>> fetchBody(bool deleteAfter, QString localPath,
                                                     QString remotePath,
                                                     std::optional<qint64> expectedSize,
                                                     QString base, quint64 session);
  QCoro::Task<bool> finishFile(std::shared_ptr<AtomicFile> out, bool deleteAfter,
                               QString remotePath, QString base, quint64 session);
  // confirmReceipt to the device at `base`, only while `session` lasts.
  QCoro::Task<void> confirmTo(QString base, quint64 session, QString remotePath);
  // Ends the transfer on its way, if any.
  void stopTransfer();

  struct Private;
  std::unique_ptr<Private> d_;
  std::optional<QString> baseUrl_;
  bool isConnected_ = false;
};

}  // namespace vexo
