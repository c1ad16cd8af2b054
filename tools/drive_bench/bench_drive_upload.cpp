// The upload benchmark's two halves, each a process of its own:
//
//   bench_drive_upload standin <folder> <bucket>
//       runs the storage stand-in over <folder>, prints "port <n>", and
//       serves until its standard input closes;
//   bench_drive_upload app <storage origin> <bucket> <file>
//       uploads <file> through the drive's upload queue and the cloud
//       storage plug-in, and prints one JSON line: the bytes, the seconds,
//       the resident memory before and at its peak.
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "controller/drive_provider.h"
#include "services/platform/cloud_auth.h"
#include "standins/storage_standin.h"
#include "utils/app_settings.h"
#include "utils/shared_preferences.h"

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(field)) continue;
    return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return -1;
}

int runStandIn(const QString& folder, const QString& bucket) {
  vexo::test::StorageStandIn::Options options;
  options.folder = folder;
  options.bucket = bucket;
  vexo::test::StorageStandIn standIn(options);
  if (!standIn.isRunning()) return 1;
  std::printf("port %d\n", standIn.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

QCoro::Task<void> upload(QString file, QJsonObject* result) {
  co_await vexo::CloudAuth::initializeApp();
  vexo::DriveProvider drive;
  const qint64 before = statusBytes("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  drive.enqueueLocalFileForUpload(QStringLiteral("12/bench"), QFileInfo(file).fileName(), file);
  QObject::connect(
      drive.uploadQueue().first(), &vexo::UploadQueueItem::statusChanged,
      [result](const QString& status) { result->insert(QStringLiteral("status"), status); });
  while (drive.isProcessingQueue()) {
    QEventLoop wait;
    QTimer::singleShot(20, &wait, &QEventLoop::quit);
    wait.exec();
  }
  result->insert(QStringLiteral("seconds"), double(clock.nsecsElapsed()) / 1e9);
  result->insert(QStringLiteral("bytes"), QFileInfo(file).size());
  result->insert(QStringLiteral("rss_before"), before);
  result->insert(QStringLiteral("rss_peak"), statusBytes("VmHWM:"));
}

QCoro::Task<void> runUpload(QString file, QJsonObject* result) {
  try {
    co_await upload(file, result);
  } catch (const std::exception& e) {
    result->insert(QStringLiteral("error"), QString::fromUtf8(e.what()));
  }
  QCoreApplication::quit();
}

int runApp(const QString& origin, const QString& bucket, const QString& file) {
  QTemporaryDir home;
  qputenv("VEXO_STORAGE_ORIGIN", origin.toUtf8());
  qputenv("VEXO_STORAGE_BUCKET", bucket.toUtf8());
  qputenv("VEXO_FIREBASE_API_KEY", "bench-key");
  qputenv("VEXO_FIREBASE_PROJECT_ID", "vexo-local");
  // Nothing listens here: nobody signs in, the stand-in takes uploads without a token.
  qputenv("VEXO_IDENTITY_ORIGIN", "http://127.0.0.1:9");
  qputenv("VEXO_TOKEN_ORIGIN", "http://127.0.0.1:9");
  vexo::AppSettings::instance().reload();
  vexo::SharedPreferences::instance().reload(home.filePath(QStringLiteral("prefs.json")));
  vexo::SharedPreferences::instance().setInt(QStringLiteral("doctorId"), 12);
  CloudAuthPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("CloudAuthPlugin"));
  CloudCorePluginRegisterWithRegistrar(ui::testing::pluginRegistrar("CloudCorePlugin"));
  CloudStoragePluginRegisterWithRegistrar(ui::testing::pluginRegistrar("CloudStoragePlugin"));

  QJsonObject result;
  QTimer::singleShot(0, [&file, &result] { runUpload(file, &result); });
  QCoreApplication::exec();
  std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
  return result.value(QStringLiteral("status")).toString() == QLatin1String("completed") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args.at(1) == QLatin1String("standin"))
    return runStandIn(args.at(2), args.at(3));
  if (args.size() == 5 && args.at(1) == QLatin1String("app"))
    return runApp(args.at(2), args.at(3), args.at(4));
  std::fprintf(
      stderr,
      "usage: bench_drive_upload standin <folder> <bucket> | app <origin> <bucket> <file>\n");
  return 2;
}
