// One local-network sync in the real sync tab, against a mobile device
// running in a process of its own (tools/bench_wifi_sync.py starts it, and
// times this program and curl in turn).
//
//   wifi_sync_bench --port <device port> --dest <empty folder>
//
// Types 127.0.0.1 into the tab, connects, picks `dest` as the destination,
// presses "Start WiFi Sync" and waits until the tab shows the run's end.
// Prints one JSON line: the files in `dest`, the tab's status line, the
// seconds from the press to the end, the UI thread's CPU seconds over them,
// the longest gap of a 10 ms timer meanwhile (and when it ended, how much
// of it the UI thread spent runnable but waiting for a CPU, and every gap
// over 33 ms), and the UI thread's longest busy stretch: from a wake of its
// event loop to the loop's next wait, in the CPU time the thread ran (what
// the app itself did, whatever the machine's load), with its wall time.
//
//   --profile  also lists the events that took the UI thread longest (CPU
//              time, each with its receiver and when it came), to find out
//              what a long stretch was made of.
#include <ui_engine/ui_app.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "controller/wifi_sync_session.h"
#include "controls/look/messages.h"
#include "utils/app_settings.h"
#include "utils/app_stores.h"
#include "view/sync/destination_card.h"
#include "view/sync/wifi_sync_tab.h"

using namespace vexo;

namespace {

// How long this thread has run on a CPU, and waited, runnable, for one
// (ms; Linux).
struct SchedTimes {
  double runMs = 0;
  double waitMs = 0;
};
SchedTimes threadSchedTimes() {
  QFile file(QStringLiteral("/proc/thread-self/schedstat"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> fields = file.readAll().split(' ');
  if (fields.size() < 2) return {};
  return {fields.at(0).toDouble() / 1e6, fields.at(1).toDouble() / 1e6};
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One event that the UI thread handled (outermost only), when profiling.
struct Handled {
  double atS = 0;  // after the press, at its start
  double cpuMs = 0;
  double wallMs = 0;
  QString what;
};

// The application, timing each outermost event it hands out when asked to.
class ProfiledApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool profiling = false;
  double origin = 0;  // wall seconds of the press
  std::vector<Handled> slowest;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!profiling || depth_ > 0) return QApplication::notify(receiver, event);
    // What the record names is read first: the event may delete its receiver.
    const char* className = receiver->metaObject()->className();
    const QString name = receiver->objectName();
    const int type = event->type();
    const double cpu = threadCpuSeconds();
    const double wall = wallSeconds();
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    const double cpuMs = (threadCpuSeconds() - cpu) * 1000;
    if (cpuMs >= 1.0) {
      QString what = QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)) +
                     QLatin1Char(' ') + QString::fromLatin1(className);
      if (!name.isEmpty()) what += QLatin1Char('#') + name;
      slowest.push_back({wall - origin, cpuMs, (wallSeconds() - wall) * 1000, what});
    }
    return handled;
  }

 private:
  int depth_ = 0;
};

// The UI thread's busy stretches: from each wake of its event loop to the
// loop's next wait, in CPU time and wall time.
struct BusyStretches {
  bool on = false;
  double cpuAtWake = 0;
  double wallAtWake = 0;
  bool awake = false;
  double longestCpuMs = 0;
  double longestCpuWallMs = 0;  // that stretch's wall time
  double longestCpuAt = 0;      // wall seconds at its end
  double longestWallMs = 0;

  void wake() {
    awake = true;
    cpuAtWake = threadCpuSeconds();
    wallAtWake = wallSeconds();
  }
  void sleep() {
    if (!awake) return;
    awake = false;
    if (!on) return;
    const double cpuMs = (threadCpuSeconds() - cpuAtWake) * 1000;
    const double wall = wallSeconds();
    const double wallMs = (wall - wallAtWake) * 1000;
    longestWallMs = std::max(longestWallMs, wallMs);
    if (cpuMs > longestCpuMs) {
      longestCpuMs = cpuMs;
      longestCpuWallMs = wallMs;
      longestCpuAt = wall;
    }
  }
};

// Runs the event loop until `done` holds; false when `limitMs` passed first.
bool runUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(limitMs);
  while (!done()) {
    if (!limit.isActive()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

int filesUnder(const QString& folder) {
  int count = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  ProfiledApp app(argc, argv);
  QCommandLineParser parser;
  parser.addOption(
      {QStringLiteral("port"), QStringLiteral("the device's port"), QStringLiteral("port")});
  parser.addOption({QStringLiteral("dest"), QStringLiteral("destination"), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("profile"), QStringLiteral("list the longest events")});
  parser.process(app);
  const QString dest = parser.value(QStringLiteral("dest"));
  qputenv("VEXO_WIFI_SYNC_PORT", parser.value(QStringLiteral("port")).toUtf8());
  AppSettings::instance().reload();
  messages::snackBarDurationMs() = 60000;
  AppStores::instance().provide<WifiSyncSession>([] { return new WifiSyncSession; });

  ui::Navigator navigator;
  navigator.resize(1000, 1400);
  auto* tab = new WifiSyncTab;
  navigator.push(tab);
  navigator.show();

  auto* destination = tab->findChild<DestinationCard*>();
  auto* address = tab->findChild<QLineEdit*>(QStringLiteral("addressField"));
  auto* connect = tab->findChild<QPushButton*>(QStringLiteral("connectButton"));
  auto* start = tab->findChild<QPushButton*>(QStringLiteral("startButton"));
  if (!destination || !address || !connect || !start) {
    std::fprintf(stderr, "wifi_sync_bench: the tab's controls were not found\n");
    return 2;
  }
  destination->setPath(dest);
  address->setText(QStringLiteral("127.0.0.1"));
  connect->click();
  if (!runUntil([&] { return start->isEnabled(); }, 30000)) {
    std::fprintf(stderr, "wifi_sync_bench: no connection (%s)\n", qPrintable(tab->statusMessage()));
    return 3;
  }

  qint64 maxGapMs = 0;
  double maxGapAt = 0;      // seconds after the press, at the gap's end
  double maxGapWaitMs = 0;  // of the longest gap, the time spent waiting for a CPU
  double maxGapRunMs = 0;   // and the time spent running
  SchedTimes lastTimes = threadSchedTimes();
  QStringList longGaps;  // every gap over 33 ms
  QElapsedTimer sinceTick;
  QElapsedTimer clock;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 gap = sinceTick.restart();
    const SchedTimes times = threadSchedTimes();
    const double waited = times.waitMs - lastTimes.waitMs;
    const double ran = times.runMs - lastTimes.runMs;
    lastTimes = times;
    if (gap > 33)
      longGaps.append(QStringLiteral("%1 ms at %2 s (%3 ms waiting for a CPU, %4 ms running)")
                          .arg(gap)
                          .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 2)
                          .arg(waited, 0, 'f', 0)
                          .arg(ran, 0, 'f', 0));
    if (gap > maxGapMs) {
      maxGapMs = gap;
      maxGapAt = double(clock.elapsed()) / 1000.0;
      maxGapWaitMs = waited;
      maxGapRunMs = ran;
    }
  });

  BusyStretches busy;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busy.wake(); });
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { busy.sleep(); });

  clock.start();
  const double pressedAt = wallSeconds();
  app.origin = pressedAt;
  app.profiling = parser.isSet(QStringLiteral("profile"));
  busy.on = true;
  const double cpuBefore = threadCpuSeconds();
  sinceTick.start();
  ticker.start(10);
  start->click();
  const bool ended = runUntil([&] { return !tab->isSyncing(); }, 3600 * 1000);
  const double syncSeconds = double(clock.nsecsElapsed()) / 1e9;
  const double cpuSeconds = threadCpuSeconds() - cpuBefore;
  // What the end brings is watched too: the outcome's snack bar shown and
  // drawn, the progress card gone.
  QTimer settled;
  settled.setSingleShot(true);
  settled.start(500);
  runUntil([&] { return !settled.isActive(); }, 10000);
  ticker.stop();
  busy.on = false;
  app.profiling = false;
  if (!ended) return 4;

  QJsonArray slowest;
  std::sort(app.slowest.begin(), app.slowest.end(),
            [](const Handled& a, const Handled& b) { return a.cpuMs > b.cpuMs; });
  for (size_t i = 0; i < std::min<size_t>(25, app.slowest.size()); ++i) {
    const Handled& h = app.slowest[i];
    slowest.append(QStringLiteral("%1 ms CPU (%2 ms) at %3 s: %4")
                       .arg(h.cpuMs, 0, 'f', 1)
                       .arg(h.wallMs, 0, 'f', 1)
                       .arg(h.atS, 0, 'f', 3)
                       .arg(h.what));
  }

  const QJsonObject out{{QStringLiteral("files"), filesUnder(dest)},
                        {QStringLiteral("status"), tab->statusMessage()},
                        {QStringLiteral("sync_s"), syncSeconds},
                        {QStringLiteral("ui_cpu_s"), cpuSeconds},
                        {QStringLiteral("max_gap_ms"), double(maxGapMs)},
                        {QStringLiteral("max_gap_at_s"), maxGapAt},
                        {QStringLiteral("max_gap_cpu_wait_ms"), maxGapWaitMs},
                        {QStringLiteral("max_gap_running_ms"), maxGapRunMs},
                        {QStringLiteral("long_gaps"), QJsonArray::fromStringList(longGaps)},
                        {QStringLiteral("busy_cpu_ms"), busy.longestCpuMs},
                        {QStringLiteral("busy_cpu_wall_ms"), busy.longestCpuWallMs},
                        {QStringLiteral("busy_cpu_at_s"), busy.longestCpuAt - pressedAt},
                        {QStringLiteral("busy_wall_ms"), busy.longestWallMs},
                        {QStringLiteral("slowest"), slowest}};
  std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
  return tab->statusMessage().startsWith(QLatin1String("Sync complete")) ? 0 : 1;
}
