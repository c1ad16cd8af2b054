// The folder files page (12) on a cloud folder of many files, against curl
// fetching the same listing pages and metadata addresses at the same
// parallelism and with the same Accept-Encoding as the app. This process
// runs the storage stand-in; each side runs as processes of its own,
// alternating: curl, curl with fewer at once, then a page process (this
// program with --page) that opens the page and ends when the grid shows
// every file with its metadata; both are timed whole. Then a last page
// process (--scroll) times every frame while the grid scrolls from top to
// bottom at 1920 x 1080.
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
#include "controls/lazy_grid.h"
#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "standins/storage_standin.h"
#include "utils/app_settings.h"
#include "view/browser/desktop_patients_details_files.h"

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
               const QString& acceptEncoding, const QString& work, int parallel) {
  // The app's Accept-Encoding; --compressed decodes what the stand-in
  // compresses for it.
  QStringList common{QStringLiteral("-sSf"), QStringLiteral("--compressed"), QStringLiteral("-H"),
                     QStringLiteral("Authorization: Firebase ") + token};
  if (!acceptEncoding.isEmpty())
    common << QStringLiteral("-H") << QStringLiteral("Accept-Encoding: ") + acceptEncoding;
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
    curl.start(QStringLiteral("curl"), common + QStringList{url});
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
  curl.start(QStringLiteral("curl"),
             common + QStringList{QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                                  QString::number(parallel), QStringLiteral("--parallel-immediate"),
                                  QStringLiteral("-K"), config.fileName()});
  curl.waitForFinished(-1);
  return double(clock.nsecsElapsed()) / 1e6;
}

// CPU time of the calling thread, in ms.
double threadCpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The page opened on a fresh drive store, until the grid shows every file
// with its metadata and has been drawn once: the time in this process, and
// the UI thread's CPU time.
struct PageRun {
  double ms;
  double busyMs;
};
PageRun openPage(test::DriveFixture& fx, ui::Navigator& nav, int files) {
  std::unique_ptr<DriveProvider> drive = fx.makeDrive(StorageBackend::cloud);
  const page_args::FolderFiles scans{
      kFolder, QStringLiteral("Scans"), {QStringLiteral("12/Ann"), QStringLiteral("Ann")}};
  PageState::shared().open(scans);
  QElapsedTimer clock;
  clock.start();
  const double cpuBefore = threadCpuMs();
  auto* page = new DesktopPatientsDetailsFiles(*drive, scans);
  nav.push(page);
  const auto shown = [&] {
    if (drive->isLoading() || !drive->files() || drive->files()->size() != files) return false;
    for (const StorageItemPtr& item : *drive->files())
      if (!item->size) return false;
    return page->grid()->count() == files;
  };
  while (!shown()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  nav.repaint();
  const PageRun run{double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore};
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return run;
}

// A page process: the app's stores against the stand-in at `origin`, one
// opening of the page (--page) or the scrolling frames (--scroll); one line
// of JSON.
int pageProcess(const QString& mode, const QString& origin, const QString& bucket, int files) {
  test::DriveFixture fx;
  qputenv("VEXO_STORAGE_ORIGIN", origin.toUtf8());
  qputenv("VEXO_STORAGE_BUCKET", bucket.toUtf8());
  AppSettings::instance().reload();
  ui::Navigator nav;
  nav.resize(1920, 1080);
  nav.push(new QWidget);
  nav.show();
  if (mode == QLatin1String("--page")) {
    const PageRun run = openPage(fx, nav, files);
    std::printf("{\"page_ms\": %.1f, \"busy_ms\": %.1f}\n", run.ms, run.busyMs);
    return 0;
  }
  // Scrolling: every frame moves the grid by one wheel step and draws the
  // whole window.
  std::unique_ptr<DriveProvider> drive = fx.makeDrive(StorageBackend::cloud);
  const page_args::FolderFiles scans{
      kFolder, QStringLiteral("Scans"), {QStringLiteral("12/Ann"), QStringLiteral("Ann")}};
  PageState::shared().open(scans);
  auto* page = new DesktopPatientsDetailsFiles(*drive, scans);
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
  std::printf(
      "{\"frames\": %zu, \"frame_median_ms\": %.2f, \"frame_p95_ms\": %.2f, "
      "\"frame_worst_ms\": %.2f}\n",
      frames.size(), median(frames), percentile(frames, 0.95),
      *std::max_element(frames.begin(), frames.end()));
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}

// Runs a page process to its end: its whole time, and its JSON line.
double runPageProcess(const QStringList& args, QJsonObject* out) {
  QElapsedTimer clock;
  clock.start();
  QProcess page;
  page.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  page.start(QCoreApplication::applicationFilePath(), args);
  page.waitForFinished(-1);
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  const QList<QByteArray> lines = page.readAllStandardOutput().trimmed().split('\n');
  *out = QJsonDocument::fromJson(lines.isEmpty() ? QByteArray() : lines.last()).object();
  if (page.exitCode() != 0 || out->isEmpty()) {
    std::fprintf(stderr, "the page process failed (exit %d)\n", page.exitCode());
    std::exit(2);
  }
  return ms;
}

QString spread(const std::vector<double>& values) {
  return QStringLiteral("min %1  median %2  max %3 ms")
      .arg(*std::min_element(values.begin(), values.end()), 8, 'f', 1)
      .arg(median(values), 8, 'f', 1)
      .arg(*std::max_element(values.begin(), values.end()), 8, 'f', 1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 &&
      (args[1] == QLatin1String("--page") || args[1] == QLatin1String("--scroll")))
    return pageProcess(args[1], args[2], args[3], args[4].toInt());

  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  test::isolateUserFiles();
  test::StorageStandIn storage;
  storage.putObject(kFolder + QStringLiteral("/.keep"), {});
  for (int i = 0; i < files; ++i)
    storage.putObject(QStringLiteral("%1/scan_%2.pdf").arg(kFolder).arg(i, 5, 10, QLatin1Char('0')),
                      QByteArray(100 + i % 900, 'x'), QStringLiteral("application/pdf"));
  const QString token = QStringLiteral("id-token-1");  // what the page processes' sign-in gives
  QTemporaryDir work;
  const QStringList pageArgs{QStringLiteral("--page"), storage.origin(), storage.bucket(),
                             QString::number(files)};

  // A first page process, not counted: the headers the app sends, which
  // curl is given too.
  QJsonObject result;
  runPageProcess(pageArgs, &result);
  QMap<QString, int> encodings;
  for (const test::RecordedRequest& request : storage.http().requests())
    ++encodings[request.header(QStringLiteral("Accept-Encoding"))];
  QString acceptEncoding;
  for (auto it = encodings.cbegin(); it != encodings.cend(); ++it)
    if (it.value() > encodings.value(acceptEncoding)) acceptEncoding = it.key();
  storage.http().clearRequests();
  std::printf(
      "%d files in %s, %d runs each, metadata %d at a time; both sides send "
      "Accept-Encoding: %s\n",
      files, qPrintable(kFolder), runs, kParallel,
      acceptEncoding.isEmpty() ? "(none)" : qPrintable(acceptEncoding));
  std::fflush(stdout);

  std::vector<double> curlMs, curlNarrowMs, appMs, appInMs, busyMs;
  for (int run = 0; run < runs; ++run) {
    curlMs.push_back(
        curlRun(storage.origin(), storage.bucket(), token, acceptEncoding, work.path(), kParallel));
    curlNarrowMs.push_back(curlRun(storage.origin(), storage.bucket(), token, acceptEncoding,
                                   work.path(), kConnections));
    appMs.push_back(runPageProcess(pageArgs, &result));
    appInMs.push_back(result.value(QStringLiteral("page_ms")).toDouble());
    busyMs.push_back(result.value(QStringLiteral("busy_ms")).toDouble());
    std::printf(
        "run %d: curl %8.1f ms (%d at once), %8.1f ms (%d at once); page process "
        "%8.1f ms (page %8.1f ms, UI thread busy %8.1f ms)\n",
        run + 1, curlMs.back(), kParallel, curlNarrowMs.back(), kConnections, appMs.back(),
        appInMs.back(), busyMs.back());
    std::fflush(stdout);
  }
  const double curlMedian = median(curlMs);
  const double appMedian = median(appMs);
  std::printf("  page process          : %s\n", qPrintable(spread(appMs)));
  std::printf("  page in its process   : %s\n", qPrintable(spread(appInMs)));
  std::printf("  curl (%d at once)      : %s\n", kParallel, qPrintable(spread(curlMs)));
  std::printf("  curl (%d at once)      : %s\n", kConnections, qPrintable(spread(curlNarrowMs)));
  std::printf(
      "listing with metadata, whole process against whole process: page %.1f ms, curl "
      "%.1f ms (%d at once), ratio %.2f (goal <= 1.30: %s)\n",
      appMedian, curlMedian, kParallel, appMedian / curlMedian,
      appMedian / curlMedian <= 1.3 ? "PASS" : "MISSED");

  QStringList scrollArgs = pageArgs;
  scrollArgs[0] = QStringLiteral("--scroll");
  runPageProcess(scrollArgs, &result);
  const double worst = result.value(QStringLiteral("frame_worst_ms")).toDouble();
  std::printf(
      "scrolling at 1920x1080: %d frames, median %.2f ms, p95 %.2f ms, worst %.2f ms "
      "(goal: every frame < 16 ms: %s)\n",
      result.value(QStringLiteral("frames")).toInt(),
      result.value(QStringLiteral("frame_median_ms")).toDouble(),
      result.value(QStringLiteral("frame_p95_ms")).toDouble(), worst,
      worst < 16 ? "PASS" : "MISSED");
  std::printf(
      "{\"files\": %d, \"page_ms\": %.1f, \"page_min_ms\": %.1f, \"page_max_ms\": %.1f, "
      "\"curl_ms\": %.1f, \"curl_min_ms\": %.1f, \"curl_max_ms\": %.1f, \"curl_%d_ms\": %.1f, "
      "\"ratio\": %.3f, \"frames\": %d, \"frame_median_ms\": %.2f, "
      "\"frame_p95_ms\": %.2f, \"frame_worst_ms\": %.2f}\n",
      files, appMedian, *std::min_element(appMs.begin(), appMs.end()),
      *std::max_element(appMs.begin(), appMs.end()), curlMedian,
      *std::min_element(curlMs.begin(), curlMs.end()),
      *std::max_element(curlMs.begin(), curlMs.end()), kConnections, median(curlNarrowMs),
      appMedian / curlMedian, result.value(QStringLiteral("frames")).toInt(),
      result.value(QStringLiteral("frame_median_ms")).toDouble(),
      result.value(QStringLiteral("frame_p95_ms")).toDouble(), worst);
  return 0;
}
