#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

#include "standins/http_standin.h"

namespace vexo::test {

// The mobile edition's local transfer server, on a loopback address of its
// own (127.0.0.x) and a given port, serving a folder tree from disk:
//   <root>/<patient folder>/.../<file>   a patient's files;
//   <root>/<file>                        a file outside any patient folder.
// It answers the handshake, the patient folders, the tree, downloads (with a
// Content-Length, or chunked) and confirms (deleting the file when asked),
// and records every request. Failures are scripted per file or for all.
class DeviceStandIn {
 public:
  struct Options {
    QString address = QStringLiteral("127.0.0.1");
    int port = 0;  // 0: the system picks one
    QString root;  // the folder it serves
    QString platform = QStringLiteral("android");
    // The path of the tree's root node: "" or a name such as "root". The
    // patient folders are "root/<name>" either way.
    QString rootNodePath = QStringLiteral("root");
  };

  explicit DeviceStandIn(const Options& options);
  ~DeviceStandIn();
  DeviceStandIn(const DeviceStandIn&) = delete;
  DeviceStandIn& operator=(const DeviceStandIn&) = delete;

  bool isRunning() const;
  int port() const;
  QString address() const;

  // The handshake's status (200 by default; 404 for a server of another kind).
  void setHandshakeStatus(int status);
  // The handshake's body in place of {"platform": ...} (a reply that is not JSON).
  void setHandshakeBody(const QByteArray& body);
  // Accepts every request and never answers it (until the stand-in stops).
  void setSilent(bool silent);
  // The patient id of a patient folder's files (by default the folder's
  // place in name order, from 1); a null value leaves "patientId" out.
  void setPatientId(const QString& folder, const QJsonValue& id);
  // The tree reply's body in place of the one read from disk.
  void setTreeBody(const QByteArray& body);
  // Downloads go out chunked, announcing no length (all of them, or one).
  void setChunked(bool chunked);
  void setChunked(const QString& remotePath);
  // The download of `remotePath` is answered with `status`.
  void failFile(const QString& remotePath, int status = 500);
  // How a chunked body that is cut ends: the connection closes without the
  // last (empty) chunk, or the last chunk is sent as if the body were whole.
  enum class CutEnd { closed, lastChunk };
  // The download of `remotePath` stops after `bytes` (at the end of a chunk
  // when chunked): with its full length announced and the connection
  // closed, or chunked and ended as `end` says.
  void cutFile(const QString& remotePath, qint64 bytes, bool chunked = false,
               CutEnd end = CutEnd::closed);
  // Every download trickles: `bytes` at a time, `intervalMs` apart.
  void setTrickle(qint64 bytes, int intervalMs);
  // The download of `remotePath` is a chunked body that never ends (it stops
  // when the client goes or the stand-in stops), answered with `status`; no
  // file needs to be there.
  void setEndless(const QString& remotePath, int status = 200);
  // A phone that lies: the download of `remotePath` is answered 200 with
  // `body` in place of the file (an error page, a part of the file), its
  // length announced as the body's own.
  void replaceBody(const QString& remotePath, const QByteArray& body);
  // The tree lists no "size" for any file (a phone that gives none).
  void setSizesListed(bool listed);
  // The tree lists no "size" for the file at `remotePath` alone.
  void setSizeUnlisted(const QString& remotePath);
  // For walking the app by hand: VEXO_DEVICE_NO_SIZES=1 lists no sizes, and
  // VEXO_DEVICE_TRICKLE=<bytes>:<ms> trickles every download.
  void playFromEnvironment();

  // The remote path of a file under the root ("root/<relative>", or the name
  // alone for a file directly in the root).
  QString remotePathOf(const QString& relative) const;

  QList<RecordedRequest> requests() const;
  QList<RecordedRequest> requests(const QString& path) const;
  // Body bytes written in download replies so far.
  qint64 bytesSent() const;
  // The remote paths that confirms with "delete" true named, in order
  // (whether a file was there to delete or not).
  QStringList deletesReceived() const;
  void clearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Fills `root` with a small demo device tree: three patient folders holding
// a few of the demo sample files (from `samplesFolder`). False when a sample
// is missing.
bool seedDemoDevice(const QString& root, const QString& samplesFolder);

}  // namespace vexo::test
