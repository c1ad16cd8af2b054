// The spreadsheet's grid file at size in the real editor, one measure per run
// of the program (so that the peak memory of each is its own):
//
//   spreadsheet_bench open   <grid.csv>           the editor opened on the file:
//                                                 read, parse, grid taken in, its
//                                                 first frame painted
//   spreadsheet_bench save   <grid.csv>           the editor opened on the file,
//                                                 one cell edited, then Save: the bytes made
//                                                 and written whole (fsync) over it
//   spreadsheet_bench scroll <grid.csv> [frames]  the editor's grid scrolled a page
//                                                 at a time, each frame's paint timed
//   spreadsheet_bench idle   <ms>                 nothing but the timer below, for
//                                                 <ms>: the gaps the machine itself
//                                                 gives an idle event loop
//
// While a measure runs, a 10 ms timer on the UI thread records the longest
// interval between its firings: the longest time the UI did not turn, and
// how much of it the UI thread itself ran (its CPU time; the rest it was
// waiting to be scheduled).
// Before open and save are measured, an editor is opened and closed once on
// a small file of the same kind, as the app has drawn its screens (fonts,
// style sheets, icons) before the user reaches the editor; the measured open
// still builds its own editor. Prints one line per measure and a last line
// of JSON for the script (tools/bench_spreadsheet.py). Peak memory growth is
// the process's high water mark (VmHWM, reset before the measure) less its
// resident size before the measure.
#include <time.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "controller/drive_provider.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "view/routes.h"
#include "view/spreadsheet/desktop_excel_viewer.h"
#include "view/spreadsheet/spreadsheet_grid_view.h"
#include "view/spreadsheet/spreadsheet_table_model.h"

using namespace vexo;

namespace {

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char* field) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Starts the high water mark over from the present size (Linux 4.0 on).
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

double ms(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

void printJson(const QList<QPair<const char*, QString>>& fields) {
  QStringList parts;
  for (const auto& [key, value] : fields)
    parts.append(QStringLiteral("\"%1\": %2").arg(key, value));
  std::printf("{%s}\n", qPrintable(parts.join(QStringLiteral(", "))));
  std::fflush(stdout);
}

QString number(double value) { return QString::number(value, 'f', 3); }

// CPU time the calling thread has used, in ns.
qint64 threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest interval between two firings of a 10 ms timer on the UI
// thread: how long the UI went without turning; and how much of that
// interval the UI thread itself was running (the rest it waited for a CPU).
class GapWatch {
 public:
  GapWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { mark(); });
  }
  void start() {
    worst_ = 0;
    worstCpu_ = 0;
    last_ = 0;
    lastCpu_ = threadCpuNs();
    clock_.start();
    timer_.start();
  }
  // Stops; the longest interval, counting the one still open.
  double stopMs() {
    timer_.stop();
    mark();
    return double(worst_) / 1e6;
  }
  // The UI thread's own running time within the longest interval.
  double worstBusyMs() const { return double(worstCpu_) / 1e6; }

 private:
  void mark() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    if (now - last_ > worst_) {
      worst_ = now - last_;
      worstCpu_ = cpu - lastCpu_;
    }
    last_ = now;
    lastCpu_ = cpu;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 lastCpu_ = 0;
  qint64 worst_ = 0;
  qint64 worstCpu_ = 0;
};

// Runs the event loop until `signal` of `sender` comes (it is waited on
// itself: the loop is quit by it).
template <class Sender, class Signal>
void waitFor(Sender* sender, Signal signal) {
  QEventLoop loop;
  QObject::connect(sender, signal, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop for `ms` more, so that what a step queued is drawn.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `widget` has been painted once more.
void waitForPaint(QWidget* widget) {
  struct Painted : QObject {
    QEventLoop loop;
    bool eventFilter(QObject*, QEvent* event) override {
      // Quit once this paint is done: the quit is queued behind it.
      if (event->type() == QEvent::Paint)
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      return false;
    }
  } painted;
  widget->installEventFilter(&painted);
  widget->update();
  painted.loop.exec();
  widget->removeEventFilter(&painted);
}

// The editor on `path`, shown.
DesktopExcelViewer* openEditor(const QString& path) {
  // The editor finds the drive among the app's stores: on the device, where
  // a full path needs no root.
  if (!AppStores::instance().provided<DriveProvider>())
    AppStores::instance().provide<DriveProvider>([] { return new DriveProvider; });
  AppStores::instance().get<DriveProvider>().setBackend(StorageBackend::device);
  routes::ExcelViewerArgs args;
  args.title = QStringLiteral("Bench");
  args.path = path;
  auto* editor = qobject_cast<DesktopExcelViewer*>(routes::makeExcelViewer(args));
  if (!editor) {
    std::fprintf(stderr, "the route table builds no spreadsheet editor\n");
    std::exit(2);
  }
  editor->resize(1280, 720);
  editor->show();
  return editor;
}

// Opens the editor and waits for its grid's first frame with the file in it.
DesktopExcelViewer* openAndWait(const QString& path) {
  DesktopExcelViewer* editor = openEditor(path);
  if (editor->isBusy()) waitFor(editor, &DesktopExcelViewer::loadFinished);
  if (editor->loadState() != DesktopExcelViewer::LoadState::loaded) {
    std::fprintf(stderr, "the editor could not read %s\n", qPrintable(path));
    std::exit(2);
  }
  // The first frame with the grid in it: the grid's next paint.
  waitForPaint(editor->gridView()->viewport());
  return editor;
}

// An editor opened and closed on a few rows of `path`'s kind, in a file of
// its own.
void warmUp(const QString& path) {
  QFile source(path);
  if (!source.open(QIODevice::ReadOnly)) return;
  QByteArray head;
  for (int line = 0; line < 20 && !source.atEnd(); ++line) head += source.readLine();
  const QString small = path + QStringLiteral(".warm.csv");
  QFile out(small);
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(head);
  out.close();
  delete openAndWait(small);
  settle(50);
  QFile::remove(small);
}

int openMeasure(const QString& path) {
  warmUp(path);
  resetPeak();
  const qint64 before = statusKiB("VmRSS");
  GapWatch gaps;
  gaps.start();
  QElapsedTimer clock;
  clock.start();
  DesktopExcelViewer* editor = openAndWait(path);
  const double totalMs = ms(clock);
  settle(100);
  const double gapMs = gaps.stopMs();
  const qint64 peak = statusKiB("VmHWM");
  std::printf(
      "open in the editor (read, parse, grid shown): %.1f ms, %d rows, longest UI gap "
      "%.1f ms (UI thread running %.1f ms of it)\n",
      totalMs, editor->grid().rowCount(), gapMs, gaps.worstBusyMs());
  printJson({{"open_ms", number(totalMs)},
             {"gap_ms", number(gapMs)},
             {"gap_busy_ms", number(gaps.worstBusyMs())},
             {"rows", QString::number(editor->grid().rowCount())},
             {"peak_growth_kib", QString::number(peak - before)}});
  delete editor;
  return 0;
}

int saveMeasure(const QString& path) {
  DesktopExcelViewer* editor = openAndWait(path);
  // One cell edited, as the user does before a save: a grid nobody changed
  // is not written again.
  SpreadsheetTableModel* model = editor->tableModel();
  if (!model->setData(model->index(0, 0), QStringLiteral("edited"), Qt::EditRole)) {
    std::fprintf(stderr, "the first cell could not be edited\n");
    return 1;
  }
  settle(100);
  resetPeak();
  const qint64 before = statusKiB("VmRSS");
  GapWatch gaps;
  gaps.start();
  QElapsedTimer clock;
  clock.start();
  bool saved = false;
  QObject::connect(editor, &DesktopExcelViewer::saveFinished, [&](bool ok) { saved = ok; });
  // As the user saves: the Save button.
  QTimer::singleShot(0, editor->saveButton(), &QPushButton::click);
  waitFor(editor, &DesktopExcelViewer::saveFinished);
  const double totalMs = ms(clock);
  settle(100);
  const double gapMs = gaps.stopMs();
  const qint64 peak = statusKiB("VmHWM");
  std::printf(
      "save in the editor (bytes made, written whole, fsync): %.1f ms, %s, longest UI "
      "gap %.1f ms (UI thread running %.1f ms of it)\n",
      totalMs, saved ? "saved" : "FAILED", gapMs, gaps.worstBusyMs());
  printJson({{"save_ms", number(totalMs)},
             {"gap_ms", number(gapMs)},
             {"gap_busy_ms", number(gaps.worstBusyMs())},
             {"saved", saved ? QStringLiteral("true") : QStringLiteral("false")},
             {"peak_growth_kib", QString::number(peak - before)}});
  delete editor;
  return saved ? 0 : 1;
}

int scroll(const QString& path, int frames) {
  std::unique_ptr<DesktopExcelViewer> editor(openAndWait(path));
  QAbstractItemView* view = editor->gridView();
  settle(50);
  QScrollBar* bar = view->verticalScrollBar();
  std::vector<double> times;
  const int step = std::max(1, bar->pageStep());
  for (int i = 0; i < frames; ++i) {
    int next = bar->value() + step;
    if (next > bar->maximum()) next = bar->minimum() + (next - bar->maximum()) % step;
    bar->setValue(next);
    QElapsedTimer clock;
    clock.start();
    view->viewport()->repaint();
    times.push_back(ms(clock));
    QCoreApplication::processEvents();
  }
  std::sort(times.begin(), times.end());
  const double worst = times.back();
  const double p99 = times[std::min(times.size() - 1, size_t(0.99 * double(times.size())))];
  const double median = times[times.size() / 2];
  std::printf("scroll the editor's grid: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms\n",
              times.size(), median, p99, worst);
  printJson({{"frames", QString::number(times.size())},
             {"median_ms", number(median)},
             {"p99_ms", number(p99)},
             {"worst_ms", number(worst)}});
  return 0;
}

int idle(int duration) {
  GapWatch gaps;
  gaps.start();
  settle(duration);
  const double gapMs = gaps.stopMs();
  std::printf("idle event loop for %d ms: longest gap %.1f ms (UI thread running %.1f ms of it)\n",
              duration, gapMs, gaps.worstBusyMs());
  printJson({{"gap_ms", number(gapMs)}, {"gap_busy_ms", number(gaps.worstBusyMs())}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: spreadsheet_bench open|save|scroll <csv> [frames] | idle <ms>\n");
    return 2;
  }
  test::isolateUserFiles();
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (mode == QLatin1String("open")) return openMeasure(path);
  if (mode == QLatin1String("save")) return saveMeasure(path);
  if (mode == QLatin1String("scroll")) return scroll(path, argc > 3 ? std::atoi(argv[3]) : 400);
  if (mode == QLatin1String("idle")) return idle(std::atoi(argv[2]));
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
