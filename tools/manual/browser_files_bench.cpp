// The folder files page (12) on a cloud folder of many files in the storage
// stand-in: the time from opening the page to the grid showing every file
// with its metadata, beside curl fetching the same listing pages and
// metadata addresses at the same parallelism, in the same run; then the
// paint time of every frame while the grid scrolls from top to bottom at
// 1920 x 1080.
//
//   browser_files_bench [files] [runs]          (default 2000 files, 5 runs)
//
// Prints one line per measure and a last line of JSON for the script
// (tools/bench_browser_files.py).
#include <time.h>
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "controller/drive_provider.h"
#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "view/browser/desktop_patients_details_files.h"
#include "view/home/offline/lazy_grid.h"

using namespace vexo;

namespace {

const QString kFolder = QStringLiteral("12/Ann/Scans");
// The drive's metadata requests of one listing in flight at once, and the
// connections its network manager opens to one host (Qt's fixed number),
// which curl is also measured at.
constexpr int kParallel = 8;
constexpr int kConnections = 6;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0.0;
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

QByteArray formEncode(const QString& value) { return QUrl::toPercentEncoding(value, "-_.*"); }

// One curl run: the listing pages one after another (each needs the token
// of the one before), then every object's metadata, kParallel at a time.
double curlRun(const QString& origin, const QString& bucket, const QString& token,
               const QString& work, int parallel) {
  QElapsedTimer clock;
  clock.start();
  const QString base = origin + QStringLiteral("/v0/b/") + bucket + QStringLiteral("/o");
  QStringList names;
  QString pageToken;
  for (;;) {
    QString url = base + QStringLiteral("?prefix=") +
                  QString::fromLatin1(formEncode(kFolder + "/")) + QStringLiteral("&delimiter=%2F");
    if (!pageToken.isEmpty())
      url += QStringLiteral("&pageToken=") + QString::fromLatin1(formEncode(pageToken));
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sSf"), QStringLiteral("-H"),
                                        QStringLiteral("Authorization: Firebase ") + token, url});
    curl.waitForFinished(-1);
    const QJsonObject page = QJsonDocument::fromJson(curl.readAllStandardOutput()).object();
    for (const QJsonValue& item : page.value(QStringLiteral("items")).toArray())
      names << item.toObject().value(QStringLiteral("name")).toString();
    pageToken = page.value(QStringLiteral("nextPageToken")).toString();
    if (pageToken.isEmpty()) break;
  }
  QFile config(work + QStringLiteral("/curl.conf"));
  config.open(QIODevice::WriteOnly | QIODevice::Truncate);
  for (const QString& name : names) {
    if (name.endsWith(QLatin1String("/.keep"))) continue;
    config.write("url = \"" +
                 (base + QLatin1Char('/') + QString::fromLatin1(formEncode(name))).toUtf8() +
                 "\"\noutput = \"/dev/null\"\n");
  }
  config.close();
  QProcess curl;
  curl.start(QStringLiteral("curl"), {QStringLiteral("-sSf"), QStringLiteral("--parallel"),
                                      QStringLiteral("--parallel-max"), QString::number(parallel),
                                      QStringLiteral("--parallel-immediate"), QStringLiteral("-H"),
                                      QStringLiteral("Authorization: Firebase ") + token,
                                      QStringLiteral("-K"), config.fileName()});
  curl.waitForFinished(-1);
  return double(clock.nsecsElapsed()) / 1e6;
}

// Closes the app's idle connections and lets the stand-in see them go.
void quiesce() {
  test::DriveFixture::dropConnections();
  QEventLoop settle;
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
}

// CPU time of the calling thread, in ms.
double threadCpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One app run: the page opened on a fresh drive store, until the grid
// shows every file with its metadata and has been drawn once.
double appRun(test::DriveFixture& fx, ui::Navigator& nav, int files) {
  std::unique_ptr<DriveProvider> drive = fx.makeDrive(StorageBackend::cloud);
  drive->updateFolderFiles(QStringLiteral("12/Ann"), QStringLiteral("Ann"));
  drive->updatePage(12, kFolder, QStringLiteral("Scans"));
  quiesce();
  QElapsedTimer clock;
  clock.start();
  const double cpuBefore = threadCpuMs();
  auto* page = new DesktopPatientsDetailsFiles(*drive);
  nav.push(page);
  const auto shown = [&] {
    if (drive->isLoading() || !drive->files() || drive->files()->size() != files) return false;
    for (const StorageItemPtr& item : *drive->files())
      if (!item->size) return false;
    return page->grid()->count() == files;
  };
  while (!shown()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  nav.repaint();
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  std::printf("  page: UI thread busy %.1f ms of %.1f ms\n", threadCpuMs() - cpuBefore, ms);
  std::fflush(stdout);
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  test::DriveFixture fx;
  fx.storage.putObject(kFolder + QStringLiteral("/.keep"), {});
  for (int i = 0; i < files; ++i)
    fx.storage.putObject(
        QStringLiteral("%1/scan_%2.pdf").arg(kFolder).arg(i, 5, 10, QLatin1Char('0')),
        QByteArray(100 + i % 900, 'x'), QStringLiteral("application/pdf"));
  QTemporaryDir work;
  std::printf("%d files in %s, %d runs each, metadata %d at a time\n", files, qPrintable(kFolder),
              runs, kParallel);

  ui::Navigator nav;
  nav.resize(1920, 1080);
  nav.push(new QWidget);
  nav.show();

  std::vector<double> curlMs, curlNarrowMs, appMs;
  for (int run = 0; run < runs; ++run) {
    // Each side starts without connections of the other: the stand-in
    // serves a few connections at a time, as a small service would.
    quiesce();
    curlMs.push_back(
        curlRun(fx.storage.origin(), fx.storage.bucket(), fx.idToken, work.path(), kParallel));
    quiesce();
    curlNarrowMs.push_back(
        curlRun(fx.storage.origin(), fx.storage.bucket(), fx.idToken, work.path(), kConnections));
    appMs.push_back(appRun(fx, nav, files));
    std::printf("run %d: curl %8.1f ms (%d at once), %8.1f ms (%d at once); page %8.1f ms\n",
                run + 1, curlMs.back(), kParallel, curlNarrowMs.back(), kConnections, appMs.back());
    std::fflush(stdout);
  }
  const double curlMedian = median(curlMs);
  const double appMedian = median(appMs);
  std::printf(
      "listing with metadata: page %.1f ms, curl %.1f ms (%d at once), ratio %.2f "
      "(goal <= 1.30); curl %.1f ms with %d at once\n",
      appMedian, curlMedian, kParallel, appMedian / curlMedian, median(curlNarrowMs), kConnections);

  // Scrolling: the page stays open; every frame moves the grid by one wheel
  // step and draws the whole window.
  std::unique_ptr<DriveProvider> drive = fx.makeDrive(StorageBackend::cloud);
  drive->updateFolderFiles(QStringLiteral("12/Ann"), QStringLiteral("Ann"));
  drive->updatePage(12, kFolder, QStringLiteral("Scans"));
  auto* page = new DesktopPatientsDetailsFiles(*drive);
  nav.push(page);
  while (drive->isLoading() || !drive->files() || page->grid()->count() != files)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Past the fade-in.
  QEventLoop settle;
  QTimer::singleShot(600, &settle, &QEventLoop::quit);
  settle.exec();
  QScrollBar* bar = page->grid()->verticalScrollBar();
  std::vector<double> frames;
  QElapsedTimer frame;
  for (int value = 0; value <= bar->maximum(); value += 120) {
    frame.start();
    bar->setValue(value);
    nav.repaint();
    frames.push_back(double(frame.nsecsElapsed()) / 1e6);
  }
  const double worst = *std::max_element(frames.begin(), frames.end());
  std::printf(
      "scrolling at %dx%d: %zu frames, median %.2f ms, p95 %.2f ms, worst %.2f ms "
      "(goal: every frame < 16 ms)\n",
      nav.width(), nav.height(), frames.size(), median(frames), percentile(frames, 0.95), worst);
  std::printf(
      "{\"files\": %d, \"page_ms\": %.1f, \"curl_ms\": %.1f, \"curl_%d_ms\": %.1f, "
      "\"ratio\": %.3f, \"frames\": %zu, \"frame_median_ms\": %.2f, "
      "\"frame_p95_ms\": %.2f, \"frame_worst_ms\": %.2f}\n",
      files, appMedian, curlMedian, kConnections, median(curlNarrowMs), appMedian / curlMedian,
      frames.size(), median(frames), percentile(frames, 0.95), worst);
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
