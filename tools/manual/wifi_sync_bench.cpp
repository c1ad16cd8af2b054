// The local-network sync of a whole device folder from the mobile-device
// stand-in on 127.0.0.1, beside curl fetching the same files from the same
// stand-in (tools/bench_wifi_sync.py makes the files and reads the result).
//
//   wifi_sync_bench --root <device folder> --dest <empty folder>
//
// Prints one JSON line: the app's and curl's seconds, the bytes, the growth
// of the peak resident memory over the run, and the longest gap of a 10 ms
// timer while a progress bar redraws.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "standins/device_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "wifi_sync/sync_paths.h"
#include "wifi_sync/wifi_sync_client.h"

using namespace vexo;

namespace {

qint64 statusKib(const char* key) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
  return -1;
}

void resetPeak() {
  QFile file(QStringLiteral("/proc/self/clear_refs"));
  if (file.open(QIODevice::WriteOnly)) file.write("5");
}

// Fetches every file with one curl process; its seconds.
double curlSeconds(const QString& config) {
  QElapsedTimer clock;
  clock.start();
  QProcess curl;
  curl.start(QStringLiteral("curl"),
             {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("--create-dirs"),
              QStringLiteral("-K"), config});
  curl.waitForFinished(-1);
  if (curl.exitCode() != 0) return -1;
  return clock.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption(
      {QStringLiteral("root"), QStringLiteral("device folder"), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("dest"), QStringLiteral("destination"), QStringLiteral("dir")});
  parser.process(app);
  const QString root = parser.value(QStringLiteral("root"));
  const QString dest = parser.value(QStringLiteral("dest"));

  test::DeviceStandIn::Options options;
  options.root = root;
  test::DeviceStandIn device(options);
  if (!device.isRunning()) return 2;
  qputenv("VEXO_WIFI_SYNC_PORT", QByteArray::number(device.port()));
  AppSettings::instance().reload();

  // curl's list: every file of the tree, written to files of its own as the
  // app writes them (to /dev/null curl would skip the disk the app pays for).
  const QString curlDest = dest + QStringLiteral(".curl-files");
  const QString config = dest + QStringLiteral(".curl");
  {
    QFile out(config);
    if (!out.open(QIODevice::WriteOnly)) return 2;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString relative = QDir(root).relativeFilePath(it.next());
      out.write("url = \"http://127.0.0.1:" + QByteArray::number(device.port()) +
                "/api/download?path=" + sync_paths::formEncode(device.remotePathOf(relative)) +
                "\"\noutput = \"" + QDir(curlDest).filePath(relative).toUtf8() + "\"\n");
    }
  }
  const double curlFirst = curlSeconds(config);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(&window);
  auto* bar = new QProgressBar(&window);
  layout->addWidget(label);
  layout->addWidget(bar);
  window.resize(480, 120);
  window.show();

  WifiSyncClient client;
  client.onFileProgress = [&](const QString& name, qint64 received, qint64 total) {
    label->setText(name);
    bar->setRange(0, total > 0 ? 1000 : 0);
    if (total > 0) bar->setValue(int(received * 1000 / total));
  };
  client.onProgress = [&](int done, int total) {
    label->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
  };

  if (!test::await(client.connect(QStringLiteral("127.0.0.1")))) return 3;
  qint64 maxGapMs = 0;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { maxGapMs = std::max(maxGapMs, sinceTick.restart()); });

  const qint64 rssBefore = statusKib("VmRSS:");
  resetPeak();
  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  ticker.start(10);
  const SyncResult result = test::await(client.syncToLocal(false, dest, {QStringLiteral("")}));
  const double appSeconds = clock.elapsed() / 1000.0;
  ticker.stop();
  const qint64 peak = statusKib("VmHWM:");
  const double curlSecond = curlSeconds(config);
  const double curlBest =
      std::min(curlFirst < 0 ? 1e9 : curlFirst, curlSecond < 0 ? 1e9 : curlSecond);

  QJsonObject out{{QStringLiteral("files"), result.totalFiles},
                  {QStringLiteral("downloaded"), result.downloadedFiles},
                  {QStringLiteral("bytes"), double(result.totalBytes)},
                  {QStringLiteral("app_s"), appSeconds},
                  {QStringLiteral("curl_s"), curlBest},
                  {QStringLiteral("curl_runs"), QJsonArray{curlFirst, curlSecond}},
                  {QStringLiteral("peak_growth_mib"), (peak - rssBefore) / 1024.0},
                  {QStringLiteral("max_gap_ms"), double(maxGapMs)}};
  std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  return result.success ? 0 : 1;
}
