#pragma once

// What the phone sync's tests share: a temporary folder holding the phone's
// files ("device") and the computer's target ("dest"), and the mobile-device
// stand-in serving the phone's folder on a loopback address.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "standins/device_standin.h"
#include "support/test_files.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "wifi_sync/wifi_sync_client.h"

namespace vexo::test {

// The files below `folder` (hidden ones too), relative to it, sorted.
inline QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Points the sync at `port`, where the stand-in listens.
inline void usePhonePort(int port) {
  qputenv("VEXO_WIFI_SYNC_PORT", QByteArray::number(port));
  AppSettings::instance().reload();
}

class PhoneFixture {
 protected:
  std::unique_ptr<QTemporaryDir> work;
  QString deviceRoot, dest;
  std::unique_ptr<DeviceStandIn> device;

  // Once per test program: the user's own files stay out of reach and the
  // discovery looks at loopback only.
  static void isolatePhoneSync() {
    isolateUserFiles();
    qputenv("VEXO_WIFI_SYNC_CANDIDATES", "127.0.0.1");
  }

  // A fresh pair of folders with `files` (names below the phone's folder,
  // `size` bytes each) and a stand-in on 127.0.0.1 serving them, with the
  // sync's default time-outs.
  void startPhone(std::initializer_list<const char*> files = {}, qsizetype size = 0) {
    work = std::make_unique<QTemporaryDir>();
    deviceRoot = work->path() + QStringLiteral("/device");
    dest = work->path() + QStringLiteral("/dest");
    QDir().mkpath(deviceRoot);
    QDir().mkpath(dest);
    for (const char* name : files) writeFile(onDevice(QLatin1String(name)), QByteArray(size, 'x'));
    WifiSyncClient::setTimeouts({});
    device = std::make_unique<DeviceStandIn>(phoneOptions(deviceRoot));
    QVERIFY(device->isRunning());
    usePhonePort(device->port());
  }
  void stopPhone() {
    device.reset();
    work.reset();
  }

  static DeviceStandIn::Options phoneOptions(const QString& root,
                                             const QString& address = QStringLiteral("127.0.0.1"),
                                             int port = 0) {
    DeviceStandIn::Options options;
    options.root = root;
    options.address = address;
    options.port = port;
    return options;
  }

  QString onDevice(const QString& relative) const {
    return deviceRoot + QLatin1Char('/') + relative;
  }
  QString local(const QString& relative) const { return dest + QLatin1Char('/') + relative; }
};

}  // namespace vexo::test
