#pragma once

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "controller/drive_provider.h"
#include "standins/storage_standin.h"
#include "support/test_support.h"

namespace vexo::test {

// A signed-in doctor whose cloud storage is the storage stand-in: the REST
// client talks to it over loopback, and the cloud storage plug-in is faked
// by answering its channel from the same stand-in. A temporary folder serves
// as the desktop sync folder, the working root in device mode.
class DriveFixture {
 public:
  explicit DriveFixture(int doctorId = 12);
  ~DriveFixture();

  // A fresh store on `backend` (device: offline with the sync folder as root).
  std::unique_ptr<DriveProvider> makeDrive(StorageBackend backend);

  // Closes the client's idle connections, so that a stand-in stops at once.
  static void dropConnections();

  QString root() const { return syncDir.path(); }
  // Writes a local file to upload from.
  QString localFile(const QString& name, const QByteArray& bytes);
  // The tree under the device root or in the cloud, as "path=content" lines
  // (".keep" markers and ".meta.json" shown by name only).
  QStringList deviceTree(const QString& below = QString()) const;
  QStringList cloudTree(const QString& below = QString()) const;

  StorageStandIn storage;
  QTemporaryDir syncDir;
  QTemporaryDir scratch;
  int doctorId;
  QString idToken = QStringLiteral("id-token-1");
  bool signedIn = true;

  // The fake plug-in. Its put answers as the real one does: a local file
  // that cannot be read fails with "unknown" ("Cannot read the local
  // file: ..."), and a scripted failure with the code and message below
  // ("retry-limit-exceeded": the service could not be reached; "unknown"
  // with "HTTP <status>: <body>"; "unauthorized" for 403 ...).
  int putFailuresLeft = 0;  // the next N puts fail
  QString putErrorCode = QStringLiteral("retry-limit-exceeded");
  QString putErrorMessage = QStringLiteral("network down");
  QStringList putPaths;          // object paths put, in order
  QList<QCborMap> putArguments;  // their arguments
  int metadataCalls = 0;
  QStringList deletedPaths;
};

}  // namespace vexo::test
