#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

#include "drive/drive_fixture.h"
#include "standins/backend_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"

namespace vexo {
class DriveProvider;
class NetworkClient;
class NetworkManager;
class TrustedNetworkAccessManager;
}  // namespace vexo

Q_DECLARE_METATYPE(vexo::StorageBackend)

namespace vexo::test {

// The data rows of a test run on both storages: a "mode" column with
// "device" and "cloud".
inline void storageRows() {
  QTest::addColumn<StorageBackend>("mode");
  QTest::newRow("device") << StorageBackend::device;
  QTest::newRow("cloud") << StorageBackend::cloud;
}

// A doctor whose id is 12 (the stand-in numbers everything it stores from 1).
qint64 doctorTwelve(BackendStandIn& backend);

// One test's world for the record stores: the backend stand-in behind the
// app's repository, a signed-in doctor 12, the drive on the storage stand-in
// (cloud) or on a temporary sync folder (device), and the app's stores made
// afresh (and made afresh again when the world goes).
struct RecordsWorld {
  BackendStandIn backend;
  qint64 doctorId = doctorTwelve(backend);
  DriveFixture files{int(doctorId)};
  FakeSecretStore secrets;
  QPointer<TrustedNetworkAccessManager> network;
  std::unique_ptr<NetworkClient> client;
  std::unique_ptr<NetworkManager> manager;
  StorageBackend mode;

  explicit RecordsWorld(StorageBackend backendMode);
  ~RecordsWorld();

  DriveProvider& drive();
  bool cloud() const { return mode == StorageBackend::cloud; }

  // Files of the drive below `folder` as "path=content" (markers by name).
  QStringList driveTree(const QString& folder) const;
  // Puts `bytes` at `path` of the drive, making its folders.
  void putFile(const QString& path, const QByteArray& bytes);
  // What `path` of the drive holds; empty when it cannot be read.
  QByteArray fileBytes(const QString& path) const;
  // The requests the backend stand-in received at `path`, in order.
  QList<RecordedRequest> requestsTo(const QString& path);
};

}  // namespace vexo::test
