/*
 * A cpp-httplib server that serves a folder on disk as a device. It offers a handshake, a patient
 * list built from the root's top-level folders with their file counts, a JSON tree of every folder
 * and file, downloads by remote path ("root/..."), and a confirm endpoint that can delete a file.
 * Every GET and POST goes through Impl::handle, which records the request and dispatches on method
 * and path. Setters called from the test thread change Impl's scripted state under its mutex, and
 * handlers on the server's threads copy what they need under the same lock. Downloads can be
 * scripted to fail, stream endlessly, be replaced, cut short, chunked or trickled. The destructor
 * raises a stop flag and wakes paused handlers before it stops the server and joins its thread.
 */
#include "standins/device_standin.h"

#include <httplib.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "standins/accept_loop.h"

namespace vexo::test {
namespace {

// The download piece size used when no trickle size is set: 65536 bytes.
constexpr size_t kPiece = 64 * 1024;
// The first segment of every remote path; localOf rejects any path that does not begin with it.
const QString kRootSegment = QStringLiteral("root");

}  // namespace

struct DeviceStandIn::Impl {
  Options options;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = -1;

  // Guards the scripted settings and recorded lists. It is mutable so that const members such as
  // patientIdOf can lock it; it is not recursive, so no member may call a locking member while
  // holding it.
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;

  // Any status other than 200 answers the handshake with that status and an error body.
  int handshakeStatus = 200;
  QByteArray handshakeBody;
  bool silent = false;
  // Per-folder overrides of the patient id; a folder without one gets its 1-based position in the
  // name-sorted folder list.
  QMap<QString, QJsonValue> patientIds;
  // When non-empty, this is served as the tree verbatim instead of the tree built from disk.
  QByteArray treeBody;
  bool chunkedAll = false;
  QStringList chunkedFiles;
  // Remote path to a status; download checks it before any other script.
  QMap<QString, int> failures;
  struct Cut {
    qint64 bytes;
    bool chunked;
    CutEnd end;
  };
  QMap<QString, Cut> cuts;
  // Zero bytes means pieces of kPiece; zero milliseconds means no wait between pieces.
  qint64 trickleBytes = 0;
  int trickleMs = 0;
  QMap<QString, int> endless;  // remote path -> status
  QMap<QString, QByteArray> replaced;
  bool sizesListed = true;
  QStringList unsized;  // remote paths listed without a size
  QStringList deletes;
  QList<RecordedRequest> requests;
  // Atomic because content providers add to it outside the lock.
  std::atomic<qint64> bytesSent{0};

  // Waits up to `ms` or until the stand-in stops; true when it stops.
  bool pause(std::chrono::milliseconds ms) {
    // The predicate is checked before waiting, so this returns true at once if stopping is already
    // set; on timeout it returns false.
    std::unique_lock lock(mutex);
    return stopped.wait_for(lock, ms, [this] { return stopping; });
  }

  QStringList patientFolders() const {
    // Sorted by name; this order fixes the default patient ids.
    return QDir(options.root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }

  // With folders "Ann Lee", "Joanna Smith" and "Omar Haddad" and no overrides, "Joanna Smith" gets
  // 2. A name that is not among the folders gets 0, since indexOf gives -1.
  QJsonValue patientIdOf(const QString& folder) const {
    std::lock_guard lock(mutex);
    if (patientIds.contains(folder)) return patientIds.value(folder);
    return QJsonValue(patientFolders().indexOf(folder) + 1);
  }

  // Describes dir recursively: its files (hidden ones included, sorted by name) with their size
  // and patientId, then its sub-folders. `folder` is the top-level patient folder above dir; it is
  // empty only at the root, so root files carry no patientId, and each top-level sub-folder
  // becomes the folder for its whole subtree.
  QJsonObject node(const QString& dir, const QString& path, const QString& folder) const {
    QJsonArray files, subfolders;
    // patientIdOf takes the mutex itself, so it is called before the lock below is taken.
    const QJsonValue id = folder.isEmpty() ? QJsonValue() : patientIdOf(folder);
    bool withSizes = true;
    QStringList withoutSize;
    {
      std::lock_guard lock(mutex);
      withSizes = sizesListed;
      withoutSize = unsized;
    }
    const QDir here(dir);
    for (const QFileInfo& info : here.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
      QJsonObject file{{QStringLiteral("path"), path + QLatin1Char('/') + info.fileName()}};
      // The key that setSizeUnlisted entries are compared against; under "root/Ann Lee",
      // medication_list.txt gives "root/Ann Lee/medication_list.txt".
      const QString remote =
          (path.isEmpty() ? kRootSegment : path) + QLatin1Char('/') + info.fileName();
      // Stored as a double because QJsonValue numbers are doubles.
      if (withSizes && !withoutSize.contains(remote))
        file.insert(QStringLiteral("size"), double(info.size()));
      if (!id.isNull() && !id.isUndefined()) file.insert(QStringLiteral("patientId"), id);
      files.append(file);
    }
    for (const QString& sub : here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
      // Only a node listed with an empty path passes the "root" segment on to its sub-folders;
      // below that, each path extends its parent's.
      const QString subPath = (path.isEmpty() ? kRootSegment : path) + QLatin1Char('/') + sub;
      subfolders.append(node(here.filePath(sub), subPath, folder.isEmpty() ? sub : folder));
    }
    return {{QStringLiteral("path"), path},
            {QStringLiteral("files"), files},
            {QStringLiteral("subfolders"), subfolders}};
  }

  // A scripted body wins; otherwise the tree is rebuilt from disk on every request.
  QByteArray tree() const {
    {
      std::lock_guard lock(mutex);
      if (!treeBody.isEmpty()) return treeBody;
    }
    QJsonObject root = node(options.root, options.rootNodePath, QString());
    // Files directly in the root always carry the "root/" segment.
    QJsonArray files;
    // The root's own files are renamed from their last segment to "root/<name>", whatever
    // options.rootNodePath is; sub-folder paths are left as node built them.
    for (const QJsonValue& file : root.value(QStringLiteral("files")).toArray()) {
      QJsonObject f = file.toObject();
      f.insert(QStringLiteral("path"),
               kRootSegment + QLatin1Char('/') +
                   f.value(QStringLiteral("path")).toString().section(QLatin1Char('/'), -1));
      files.append(f);
    }
    root.insert(QStringLiteral("files"), files);
    return QJsonDocument(QJsonObject{{QStringLiteral("tree"), root}})
        .toJson(QJsonDocument::Compact);
  }

  // The count walks every sub-folder and includes hidden files; after seedDemoDevice, "Ann Lee"
  // counts 2.
  QByteArray patients() const {
    QJsonArray list;
    for (const QString& folder : patientFolders()) {
      int count = 0;
      QDirIterator it(options.root + QLatin1Char('/') + folder, QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        it.next();
        ++count;
      }
      list.append(
          QJsonObject{{QStringLiteral("name"), folder}, {QStringLiteral("fileCount"), count}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("patients"), list}})
        .toJson(QJsonDocument::Compact);
  }

  // The file on disk behind a remote path; empty when it names none.
  QString localOf(const QString& remote) const {
    // "root/Ann Lee/Lab/x.txt" maps to "<options.root>/Ann Lee/Lab/x.txt"; "root" alone, or a path
    // with any other first segment, maps to nothing.
    const QStringList parts = remote.split(QLatin1Char('/'));
    if (parts.size() < 2 || parts.first() != kRootSegment) return {};
    // A path containing any such segment names no file, so the joined path cannot step above
    // options.root.
    for (const QString& part : parts.mid(1))
      if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
          part.contains(QLatin1Char('\\')))
        return {};
    const QString path = options.root + QLatin1Char('/') + parts.mid(1).join(QLatin1Char('/'));
    // A directory yields empty as well; only an existing regular file is returned.
    return QFileInfo(path).isFile() ? path : QString();
  }

  // The target is split at its first '?', so the recorded path has no query, and header names are
  // lowercased so tests can look them up in one case. Only the append needs the lock.
  void record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = QString::fromStdString(req.method);
    const auto q = req.target.find('?');
    if (q != std::string::npos) r.query = QString::fromStdString(req.target.substr(q + 1));
    r.path = QString::fromStdString(q == std::string::npos ? req.target : req.target.substr(0, q));
    for (const auto& [name, value] : req.headers)
      r.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    r.body = QByteArray::fromStdString(req.body);
    std::lock_guard lock(mutex);
    requests.append(r);
  }

  // Holds the request until the stand-in stops; true when it was held.
  bool holdWhenSilent() {
    {
      std::lock_guard lock(mutex);
      if (!silent) return false;
    }
    // Up to five minutes, or until the destructor raises the stop flag; handle then answers 503.
    pause(std::chrono::minutes(5));
    return true;
  }

  void json(httplib::Response& res, const QByteArray& body, int status = 200) {
    res.status = status;
    res.set_content(body.toStdString(), "application/json");
  }

  // The scripts are checked in a fixed order: scripted failure, replaced body, endless stream,
  // then the real file with any cut, chunking or trickle. Settings are copied under the lock, and
  // the file is read without it.
  void download(const httplib::Request& req, httplib::Response& res) {
    const QString remote = QString::fromStdString(req.get_param_value("path"));
    int failure = 0;
    bool chunked = false;
    std::optional<Cut> cut;
    qint64 trickle = 0;
    int trickleInterval = 0;
    {
      std::lock_guard lock(mutex);
      failure = failures.value(remote, 0);
      chunked = chunkedAll || chunkedFiles.contains(remote);
      if (cuts.contains(remote)) cut = cuts.value(remote);
      trickle = trickleBytes;
      trickleInterval = trickleMs;
    }
    if (failure) return json(res, R"({"error":"scripted failure"})", failure);
    int endlessStatus = 0;
    std::optional<QByteArray> replacement;
    {
      std::lock_guard lock(mutex);
      endlessStatus = endless.value(remote, 0);
      if (replaced.contains(remote)) replacement = replaced.value(remote);
    }
    if (replacement) {
      res.status = 200;
      bytesSent += replacement->size();
      res.set_content(replacement->toStdString(), "application/octet-stream");
      return;
    }
    if (endlessStatus) {
      res.status = endlessStatus;
      res.set_chunked_content_provider("application/octet-stream", [this, trickle, trickleInterval](
                                                                       size_t offset,
                                                                       httplib::DataSink& sink) {
        if (trickleInterval > 0 && offset > 0 && pause(std::chrono::milliseconds(trickleInterval)))
          return false;
        {
          std::lock_guard lock(mutex);
          if (stopping) return false;
        }
        const std::vector<char> buffer(trickle > 0 ? size_t(trickle) : kPiece, 'e');
        if (!sink.write(buffer.data(), buffer.size())) return false;
        bytesSent += qint64(buffer.size());
        return true;
      });
      return;
    }
    const QString path = localOf(remote);
    if (path.isEmpty()) return json(res, R"({"error":"File not found"})", 404);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return json(res, R"({"error":"unreadable"})", 500);
    const qint64 size = file->size();
    // A cut's own chunked flag overrides setChunked for that file.
    if (cut) chunked = cut->chunked;
    // For a 100000-byte file cut at 40000, sendable is 40000; a cut longer than the file sends the
    // whole file.
    const qint64 sendable = cut ? std::min(cut->bytes, size) : size;
    // Where the chunked body says it is whole.
    const qint64 end = cut && cut->end == CutEnd::lastChunk ? sendable : size;
    const size_t piece = trickle > 0 ? size_t(trickle) : kPiece;
    // Writes the next piece; false ends the body (before its end: the
    // connection closes).
    auto write = [this, file, sendable, piece, trickleInterval](size_t offset,
                                                                httplib::DataSink& sink) {
      if (qint64(offset) >= sendable) return false;
      if (trickleInterval > 0 && offset > 0 && pause(std::chrono::milliseconds(trickleInterval)))
        return false;
      std::vector<char> buffer(std::min<size_t>(piece, size_t(sendable) - offset));
      if (!file->seek(qint64(offset))) return false;
      const qint64 n = file->read(buffer.data(), qint64(buffer.size()));
      if (n <= 0 || !sink.write(buffer.data(), size_t(n))) return false;
      bytesSent += n;
      return true;
    };
    res.status = 200;
    if (chunked) {
      // No length announced; a cut body ends without its last chunk.
      auto sent = std::make_shared<size_t>(0);
      res.set_chunked_content_provider(
          "application/octet-stream", [this, file, end, sendable, piece, trickleInterval, sent](
                                          size_t, httplib::DataSink& sink) {
            const size_t offset = *sent;
            // Checked before the sendable bound so that a lastChunk cut ends with done() instead
            // of a closed connection.
            if (qint64(offset) >= end) {
              sink.done();
              return true;
            }
            if (qint64(offset) >= sendable) return false;
            if (trickleInterval > 0 && offset > 0 &&
                pause(std::chrono::milliseconds(trickleInterval)))
              return false;
            std::vector<char> buffer(std::min<size_t>(piece, size_t(sendable) - offset));
            if (!file->seek(qint64(offset))) return false;
            const qint64 n = file->read(buffer.data(), qint64(buffer.size()));
            if (n <= 0 || !sink.write(buffer.data(), size_t(n))) return false;
            bytesSent += n;
            *sent += size_t(n);
            return true;
          });
      return;
    }
    // Announces the full file size even when cut, so a 100000-byte file cut at 40000 without
    // chunking sends 40000 bytes of a declared 100000 and then closes.
    res.set_content_provider(
        size_t(size), "application/octet-stream",
        [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
  }

  // A delete is recorded before its path is looked up, so a delete of a missing path still shows
  // in deletesReceived but answers 404. A confirm without "delete" only checks that the file
  // exists.
  void confirm(const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    if (body.value(QStringLiteral("delete")).toBool()) {
      std::lock_guard lock(mutex);
      deletes << body.value(QStringLiteral("path")).toString();
    }
    const QString path = localOf(body.value(QStringLiteral("path")).toString());
    if (path.isEmpty()) return json(res, R"({"error":"File not found"})", 404);
    if (body.value(QStringLiteral("delete")).toBool()) QFile::remove(path);
    json(res, R"({"ok":true})");
  }

  // The request is recorded before the silent hold, so held requests still appear in requests().
  void handle(const httplib::Request& req, httplib::Response& res) {
    record(req);
    if (holdWhenSilent()) {
      res.status = 503;
      return;
    }
    const std::string& path = req.path;
    if (req.method == "GET" && path == "/api/handshake") {
      int status;
      QString platform;
      QByteArray body;
      {
        std::lock_guard lock(mutex);
        status = handshakeStatus;
        platform = options.platform;
        body = handshakeBody;
      }
      if (status != 200) return json(res, R"({"error":"not here"})", status);
      // A scripted body is sent only when the status is 200.
      if (!body.isEmpty()) return json(res, body);
      return json(res, QJsonDocument(QJsonObject{{QStringLiteral("platform"), platform},
                                                 {QStringLiteral("version"), 1}})
                           .toJson(QJsonDocument::Compact));
    }
    if (req.method == "GET" && path == "/api/patients") return json(res, patients());
    if (req.method == "GET" && path == "/api/tree") return json(res, tree());
    if (req.method == "GET" && path == "/api/download") return download(req, res);
    if (req.method == "POST" && path == "/api/confirm") return confirm(req, res);
    // Any other method and path pair, including an unknown GET, gets a JSON 404.
    json(res, R"({"error":"not found"})", 404);
  }
};

// Binds to the given port, or to a free one when the port is 0 or less. If binding fails, port
// stays at or below 0, no accept loop starts and isRunning is false. Every path is routed to
// handle for both GET and POST.
DeviceStandIn::DeviceStandIn(const Options& options) : d(std::make_unique<Impl>()) {
  d->options = options;
  d->server = std::make_unique<httplib::Server>();
  d->server->set_read_timeout(30, 0);
  d->server->set_write_timeout(30, 0);
  d->server->set_tcp_nodelay(true);
  d->server->set_keep_alive_timeout(1);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    d->handle(req, res);
  };
  d->server->Get(".*", handler);
  d->server->Post(".*", handler);
  const std::string host = options.address.toStdString();
  if (options.port > 0) {
    if (!bindAlone(*d->server, host, options.port)) return;
    d->port = options.port;
  } else {
    d->port = bindAnyAlone(*d->server, host);
  }
  if (d->port <= 0) return;
  startAcceptLoop(*d->server, d->thread);
}

// The flag and the notify come first, so handlers paused in trickle waits or silent holds return
// instead of holding up stop and join.
DeviceStandIn::~DeviceStandIn() {
  {
    std::lock_guard lock(d->mutex);
    d->stopping = true;
  }
  d->stopped.notify_all();
  if (d->server) d->server->stop();
  if (d->thread.joinable()) d->thread.join();
}

bool DeviceStandIn::isRunning() const { return d->port > 0; }
int DeviceStandIn::port() const { return d->port; }
QString DeviceStandIn::address() const { return d->options.address; }

void DeviceStandIn::setHandshakeStatus(int status) {
  std::lock_guard lock(d->mutex);
  d->handshakeStatus = status;
}

void DeviceStandIn::setHandshakeBody(const QByteArray& body) {
  std::lock_guard lock(d->mutex);
  d->handshakeBody = body;
}

void DeviceStandIn::setSilent(bool silent) {
  std::lock_guard lock(d->mutex);
  d->silent = silent;
}

void DeviceStandIn::setPatientId(const QString& folder, const QJsonValue& id) {
  std::lock_guard lock(d->mutex);
  d->patientIds.insert(folder, id);
}

void DeviceStandIn::setTreeBody(const QByteArray& body) {
  std::lock_guard lock(d->mutex);
  d->treeBody = body;
}

void DeviceStandIn::setChunked(bool chunked) {
  std::lock_guard lock(d->mutex);
  d->chunkedAll = chunked;
}

void DeviceStandIn::setChunked(const QString& remotePath) {
  std::lock_guard lock(d->mutex);
  d->chunkedFiles << remotePath;
}

void DeviceStandIn::failFile(const QString& remotePath, int status) {
  std::lock_guard lock(d->mutex);
  d->failures.insert(remotePath, status);
}

void DeviceStandIn::cutFile(const QString& remotePath, qint64 bytes, bool chunked, CutEnd end) {
  std::lock_guard lock(d->mutex);
  d->cuts.insert(remotePath, {bytes, chunked, end});
}

void DeviceStandIn::setTrickle(qint64 bytes, int intervalMs) {
  std::lock_guard lock(d->mutex);
  d->trickleBytes = bytes;
  d->trickleMs = intervalMs;
}

// VEXO_DEVICE_NO_SIZES=1 lists files without sizes; VEXO_DEVICE_TRICKLE="1024:50" sends 1024-byte
// pieces every 50 ms. A trickle value that is malformed or not positive is ignored.
void DeviceStandIn::playFromEnvironment() {
  if (qEnvironmentVariable("VEXO_DEVICE_NO_SIZES") == QLatin1String("1")) setSizesListed(false);
  const QStringList trickle = qEnvironmentVariable("VEXO_DEVICE_TRICKLE").split(QLatin1Char(':'));
  if (trickle.size() == 2 && trickle.at(0).toLongLong() > 0 && trickle.at(1).toInt() > 0)
    setTrickle(trickle.at(0).toLongLong(), trickle.at(1).toInt());
}

// "Ann Lee/Lab/x.txt" becomes "root/Ann Lee/Lab/x.txt", the form that localOf and the scripted
// maps use.
QString DeviceStandIn::remotePathOf(const QString& relative) const {
  return kRootSegment + QLatin1Char('/') + relative;
}

QList<RecordedRequest> DeviceStandIn::requests() const {
  std::lock_guard lock(d->mutex);
  return d->requests;
}

// Compares against the recorded path, which has no query string.
QList<RecordedRequest> DeviceStandIn::requests(const QString& path) const {
  QList<RecordedRequest> out;
  for (const RecordedRequest& r : requests())
    if (r.path == path) out << r;
  return out;
}

qint64 DeviceStandIn::bytesSent() const { return d->bytesSent; }

QStringList DeviceStandIn::deletesReceived() const {
  std::lock_guard lock(d->mutex);
  return d->deletes;
}

void DeviceStandIn::setEndless(const QString& remotePath, int status) {
  std::lock_guard lock(d->mutex);
  d->endless.insert(remotePath, status);
}

void DeviceStandIn::replaceBody(const QString& remotePath, const QByteArray& body) {
  std::lock_guard lock(d->mutex);
  d->replaced.insert(remotePath, body);
}

void DeviceStandIn::setSizesListed(bool listed) {
  std::lock_guard lock(d->mutex);
  d->sizesListed = listed;
}

void DeviceStandIn::setSizeUnlisted(const QString& remotePath) {
  std::lock_guard lock(d->mutex);
  d->unsized << remotePath;
}

// Also empties the recorded deletes, so later checks see only new confirms.
void DeviceStandIn::clearRequests() {
  std::lock_guard lock(d->mutex);
  d->requests.clear();
  d->deletes.clear();
}

// Copies sample files into patient folders under root and creates the folders as needed. Existing
// targets are kept as they are, so reruns do not overwrite them. It returns false at the first
// missing sample or failed mkpath or copy, keeping the copies already made.
bool seedDemoDevice(const QString& root, const QString& samplesFolder) {
  struct Entry {
    const char* folder;
    const char* sample;
  };
  static const Entry entries[] = {
      {"Ann Lee/Lab", "blood_panel_2024-02.txt"},
      {"Ann Lee", "medication_list.txt"},
      {"Joanna Smith/Scans", "chest_xray_preview.png"},
      {"Joanna Smith", "lab_report.pdf"},
      {"Omar Haddad", "referral_letter.docx"},
      {"Omar Haddad/Notes", "visit_note.m4a.transcript.txt"},
  };
  for (const Entry& entry : entries) {
    const QString source = samplesFolder + QLatin1Char('/') + QLatin1String(entry.sample);
    const QString dir = root + QLatin1Char('/') + QLatin1String(entry.folder);
    const QString target = dir + QLatin1Char('/') + QLatin1String(entry.sample);
    if (!QFileInfo(source).isFile() || !QDir().mkpath(dir)) return false;
    if (!QFileInfo::exists(target) && !QFile::copy(source, target)) return false;
  }
  return true;
}

}  // namespace vexo::test
