#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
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
  // With "delete after" on: the downloaded files whose copies stayed on the
  // phone, and why (each reason once, in the order met).
  int keptOnDevice = 0;
  QStringList keptReasons;
  // The local copies of files that the phone listed no size for and that
  // found a different file of their name here: that file stays, and the
  // copy is stored beside it.
  QStringList savedBeside;
  // The files that the phone listed no size for and that were stopped before
  // the destination's disk ran nearly full: not downloaded, kept on the phone.
  int leftForSpace = 0;

  // Whether the user stopped the run.
  bool cancelled() const;
  // "Downloaded <n> of <m> files (<size>)"; when files stayed on the phone
  // with "delete after" on, "; <k> stayed on the phone: <why>"; when copies
  // were stored beside files already here, "; <j> saved beside the files
  // already there: the phone listed no size to check them by"; when files
  // were stopped for the disk's free space, "; <i> not downloaded, kept on
  // the phone: the destination's disk is nearly full".
  QString summary() const;
  // The size of the summary: "0.0 MB" for nothing, bytes under 1 KB, KB
  // under 0.1 MB (one decimal under 10 KB), else MB with one decimal.
  static QString sizeText(qint64 bytes);
};

// The client of the mobile edition's local transfer server (plain HTTP on
// port 8765 of the device): handshake, patient folders, tree, download and
// confirm. One per local-network sync tab; it runs on the UI thread, except
// for the disk and the tree: the files are written on the writer thread
// (DownloadWriter) and put in place on workers, so the UI thread never waits
// on the disk, and the tree (up to tens of MB of JSON) is read on a worker.
// A run that is stopped (cancel, disconnect, the client going) ends at once:
// what the disk still holds is left to end on its own, and nothing more is
// confirmed. Failures of operations other than connect are thrown as
// Exception.
//
// With "delete after" on, the phone is told to delete a file only once its
// copy here is whole and durable (the file, its new name and its folder
// forced to the disk) and its length is the size the tree listed: a file
// without one is downloaded and kept, and stays on the phone too.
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
  // ends at once with kCancelled (SyncResult::cancelled), even while the disk
  // holds a write: a file being put in place is left to end there and stays,
  // unconfirmed. A later run is not touched by it.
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

  // Tests: called on the thread that reads the phone's tree, as it starts.
  static void setTreeReadObserver(std::function<void()> observer);

  static QString _friendlyConnectionError(const QString& error);
  static void _collectFiles(const QJsonObject& node, QList<QJsonObject>& out,
                            const QStringList& selectedNames);

 private:
  static QCoro::Task<bool> probeDevice(QString address, int devicePort, int timeoutMs,
                                       std::optional<QPointer<QNetworkAccessManager>> manager);
  QCoro::Task<HttpReply> get(QString path);

  // One run (or one downloadFile): a cancel marks the run on its way, and
  // what is left of that run alone sees it. A stop (a cancel, a disconnect,
  // a connect, the client going) ends every wait of the run on the disk.
  struct Run {
    bool cancelled = false;
    bool stopped = false;
    // Called once at the stop, on the UI thread.
    std::map<int, std::function<void()>> onStop;
    int nextWaiter = 0;
    void stop();
  };
  // Waits for `work` unless `run` stops first; true when the work ended.
  template <typename T>
  static QCoro::Task<bool> unlessStopped(QFuture<T> work, std::shared_ptr<Run> run);
  // The phone's tree: the "tree" object and, with `selected`, the files of
  // the selected folders (sizes checked), read on a worker; or the error.
  struct TreeRead {
    QJsonObject tree;
    QList<QJsonObject> files;
    QString error;
  };
  QCoro::Task<TreeRead> readTree(std::optional<QStringList> selected);
  static TreeRead parseTree(const QByteArray& body, const std::optional<QStringList>& selected);
  // A body that came in whole, in its temporary file, ready to be put in
  // place. `checked`: its length is the one the tree listed, so the copy
  // here can stand for the phone's.
  struct Fetched {
    std::shared_ptr<AtomicFile> file;
    bool checked = false;
    QString destDir;  // where no link may lie on its way (empty: no such rule)
    qint64 bytes = 0;
    // What the file went beside, when it may not replace what is there: if
    // one of them holds the same bytes, the new file is not stored again.
    QStringList keptBeside;
    // Whether it may replace a file at its name; else it is put in place
    // without ever replacing one, beside `wanted` (the name it was asked
    // for) when its own is taken by then.
    bool mayReplace = true;
    QString wanted;
    // The hold on its name (DownloadWriter::reserve), until the commit ends.
    std::shared_ptr<void> hold;
    // Failed: the body was stopped for the disk's free space.
    bool noSpace = false;
  };
  // A file put in place: `stored` (or found here already, byte for byte),
  // its bytes, where it went when that is beside a file of its name, and
  // when "delete after" was on but no delete went to the phone, why (empty
  // when one went, or none was asked).
  struct Finished {
    bool stored = false;
    qint64 bytes = 0;
    QString besidePath;
    QString besideKey;  // sync_paths::localFileKey of besidePath
    QString keptBecause;
    // Not counted: the run stopped while the file was put in place (it is
    // left to end there, and stays, unconfirmed).
    bool stopped = false;
    bool noSpace = false;  // failed: stopped for the disk's free space
  };
  // downloadFile against the device at `base` while the connection
  // `session` lasts; the body must bring exactly `expectedSize` bytes when
  // that is known (the tree's "size"). fetchBody takes the whole body into a
  // temporary file, written on the writer thread (none when it failed,
  // logged); finishFile puts it in place durably on a worker and then
  // confirms it, when "delete after" is on, the file was checked and the run
  // goes on.
  QCoro::Task<bool> fetchFile(bool deleteAfter, QString localPath, QString remotePath,
                              std::optional<qint64> expectedSize, QString base, quint64 session,
                              std::shared_ptr<Run> run);
  QCoro::Task<Fetched> fetchBody(QString destDir, QString localPath, QString remotePath,
                                 std::optional<qint64> expectedSize, QString base, quint64 session,
                                 std::shared_ptr<Run> run);
  QCoro::Task<Finished> finishFile(Fetched body, bool deleteAfter, QString remotePath, QString base,
                                   quint64 session, std::shared_ptr<Run> run);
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
