#include "records_core/records_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "controller/drive_provider.h"
#include "services/api/network_client.h"
#include "services/api/network_manager.h"
#include "services/api/network_repository.h"
#include "services/auth/token_store.h"
#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_drive_backend.h"
#include "utils/app_stores.h"
#include "utils/record_rules.h"
#include "utils/shared_preferences.h"
#include "utils/trusted_network.h"

namespace vexo::test {

qint64 doctorTwelve(BackendStandIn& backend) {
  qint64 id = 0;
  for (int n = 0; id < 12; ++n)
    id = backend.addDoctor(QStringLiteral("uid-%1").arg(n), QStringLiteral("Dr. %1").arg(n));
  return id;
}

RecordsWorld::RecordsWorld(StorageBackend backendMode) : mode(backendMode) {
  // Reset before anything is registered, so nothing left by an earlier test survives into this
  // one.
  AppStores::instance().reset();
  TokenStore::instance().resetForTest();
  network = new TrustedNetworkAccessManager;
  setAppNetworkManager(network);
  DesktopStorageRest::setNetworkAccessManager(network);
  client = std::make_unique<NetworkClient>(backend.baseUrl());
  manager = std::make_unique<NetworkManager>(client.get());
  NetworkManager* m = manager.get();
  AppStores::instance().provide<NetworkRepository>([m] { return new NetworkRepository(m); });
  AppStores::instance().provide<DriveProvider>([] { return new DriveProvider; });
  SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), int(doctorId));
  await(TokenStore::instance().setToken(backend.issueToken(doctorId)));
  if (mode == StorageBackend::device) {
    SharedPreferences::instance().setString(QStringLiteral("cloud_sync_path"), files.root());
    await(drive().changeSwitch(true));
  }
}

RecordsWorld::~RecordsWorld() {
  // Deleting through the QPointer leaves it null; the app's pointer to the manager is cleared
  // right after.
  delete network.data();
  setAppNetworkManager(nullptr);
  AppStores::instance().reset();
  TokenStore::instance().resetForTest();
  // Puts back the default move seam, which some tests replace.
  DeviceDriveBackend::setMoveSeamForTests(true, {});
}

DriveProvider& RecordsWorld::drive() { return AppStores::instance().get<DriveProvider>(); }

QStringList RecordsWorld::driveTree(const QString& folder) const {
  return cloud() ? files.cloudTree(folder) : files.deviceTree(folder);
}

void RecordsWorld::putFile(const QString& path, const QByteArray& bytes) {
  if (cloud()) {
    files.storage.putObject(path, bytes);
    return;
  }
  const QString full = files.root() + QLatin1Char('/') + path;
  QDir().mkpath(QFileInfo(full).path());
  QFile file(full);
  // QVERIFY returns only from this helper, so a failed open marks the test failed while the caller
  // carries on.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray RecordsWorld::fileBytes(const QString& path) const {
  if (cloud()) return files.storage.objectBytes(path);
  QFile file(files.root() + QLatin1Char('/') + path);
  // A missing or unreadable file reads as empty, the same as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<RecordedRequest> RecordsWorld::requestsTo(const QString& path) {
  QList<RecordedRequest> found;
  for (const RecordedRequest& r : backend.http().requests())
    if (r.path == path) found.append(r);
  return found;
}

}  // namespace vexo::test
