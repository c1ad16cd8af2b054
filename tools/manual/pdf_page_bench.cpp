// The PDF page view against a long document (tools/bench_pdf_view.py runs it
// and times each run as a whole process).
//
//   pdf_page_bench make FILE [pages]   writes a sample PDF (default 500 pages)
//   pdf_page_bench bare                makes the application and ends: the
//                                      program's own start and end, for scale
//   pdf_page_bench first FILE          opens FILE in a page view put on show
//                                      at once under a header with the file's
//                                      name (as the file preview does) and
//                                      ends once its first page is drawn
//   pdf_page_bench open FILE           the same in a running app: once the
//                                      view is shown and the worker started
//                                      ahead waits for work, opens FILE and
//                                      prints a JSON line with the time from
//                                      the open to the first page drawn and
//                                      the CPU time the app and the worker
//                                      took in it
//   pdf_page_bench flip FILE [flips]   opens FILE, waits for the first page,
//                                      then turns `flips` pages (default 50)
//                                      one after the other, each turned as
//                                      soon as the one before is drawn, and
//                                      ends once the document's worker is
//                                      gone; prints a JSON line with each
//                                      flip's time, the renders asked of the
//                                      worker, the CPU time of this process
//                                      and of its reaped children (the
//                                      worker), the CPU time of this
//                                      process's threads by name, the frames
//                                      the view painted, and the resident
//                                      memory before, at its peak and at the
//                                      end
//
// Both start the PDF worker ahead as the program starts, as the app does when
// a folder with a PDF is shown. The view is sized so that an A4 page is
// drawn at 794 x 1122 pixels, the size at which `pdftoppm -r 96` renders it.
#include <sys/resource.h>
#include <ui_engine/ui_app.h>
#include <unistd.h>
#include <vexo_plugins/registrants.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "sample_pdf.h"
#include "services/platform/pdf_renderer.h"
#include "view/preview/pdf_page_view.h"

using vexo::PdfPageView;
using vexo::PdfRenderer;

namespace {

constexpr int kWaitLimitMs = 120000;

// Resident memory now, and its peak so far, in KiB (Linux).
struct Resident {
  qint64 now = 0;
  qint64 peak = 0;
};
Resident resident() {
  Resident r;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return r;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) r.now = line.mid(6).trimmed().split(' ').first().toLongLong();
    if (line.startsWith("VmHWM:")) r.peak = line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return r;
}

double mib(qint64 kib) { return kib / 1024.0; }

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` holds; false when it did not in time.
// The loop sleeps between events (a wake-up every 20 ms bounds the wait),
// so that waiting costs no CPU time of its own.
bool runUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;
  wake.start(20);
  while (!done()) {
    if (clock.elapsed() > kWaitLimitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The plug-in's counts, once every call sent before has been answered.
vexo::PdfRenderStats renderStats() {
  bool done = false;
  vexo::PdfRenderStats stats;
  [](bool& done, vexo::PdfRenderStats& stats) -> QCoro::Task<void> {
    stats = co_await PdfRenderer::stats();
    done = true;
  }(done, stats);
  runUntil([&] { return done; });
  return stats;
}

// A shown view, painted once: the screen that opens a document is on show
// before it does.
PdfPageView* makeView() {
  auto* view = new PdfPageView;
  view->resize(794 + 32, 1122 + 32);
  view->show();
  (void)QTest::qWaitForWindowExposed(view);
  view->repaint();
  QCoreApplication::processEvents();
  return view;
}

// A process's CPU time so far (user + system), in ms, from /proc (Linux);
// -1 when it cannot be read.
double processCpuMs(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// The worker this process started, once it waits for its first request (it
// sleeps in a read of its standard input); 0 when none does in time.
qint64 waitingWorker() {
  qint64 found = 0;
  runUntil([&] {
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
      if (fields.size() < 2 || fields.at(1) != self.toLatin1() || fields.at(0) != "S") continue;
      QFile call(QStringLiteral("/proc/%1/syscall").arg(entry));
      if (call.open(QIODevice::ReadOnly) && call.readAll().startsWith("0 0x0 ")) {
        found = entry.toLongLong();  // read(0, ...)
        return true;
      }
    }
    return false;
  });
  return found;
}

// The CPU time (ms) each thread of this process has taken so far, by the
// thread's name (Linux), those of one name together.
QMap<QString, double> threadCpuMs() {
  QMap<QString, double> byName;
  for (const QString& task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13) continue;
    byName[QString::fromUtf8(line.mid(open + 1, close - open - 1))] +=
        (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / sysconf(_SC_CLK_TCK);
  }
  return byName;
}

// Counts the paint events of the object it watches.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
};

int first(const QString& file) {
  // As the file preview does: the view is made, given its document and then
  // put on show under a header with the file's name. (The plug-in's channel
  // hands the open over once the event loop runs, after the window's first
  // layout.)
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new QLabel(QFileInfo(file).fileName()));
  auto* view = new PdfPageView;
  view->setFixedSize(794 + 32, 1122 + 32);
  layout->addWidget(view);
  bool drawn = false;
  QString failure;
  QObject::connect(view, &PdfPageView::pageDrawn, view, [&](int page) { drawn |= page == 1; });
  QObject::connect(view, &PdfPageView::failed, view, [&](const QString& m) { failure = m; });
  view->open(file);
  window.show();
  if (!runUntil([&] { return drawn || !failure.isEmpty(); }) || !failure.isEmpty()) {
    std::fprintf(stderr, "the first page was not drawn: %s\n", qPrintable(failure));
    return 1;
  }
  delete view;  // closes the document: its worker ends with the process
  return 0;
}

int openInRunningApp(const QString& file) {
  PdfPageView* view = makeView();
  const qint64 worker = waitingWorker();
  if (worker == 0) {
    std::fprintf(stderr, "the worker started ahead did not come to wait for work\n");
    return 1;
  }
  bool drawn = false;
  QObject::connect(view, &PdfPageView::pageDrawn, view, [&](int page) { drawn |= page == 1; });
  const double appBefore = cpuSeconds(RUSAGE_SELF) * 1000.0;
  const double workerBefore = processCpuMs(worker);
  QElapsedTimer clock;
  clock.start();
  view->open(file);
  if (!runUntil([&] { return drawn; })) return 1;
  const double wallMs = clock.nsecsElapsed() / 1e6;
  const double appMs = cpuSeconds(RUSAGE_SELF) * 1000.0 - appBefore;
  const double workerMs = processCpuMs(worker) - workerBefore;
  delete view;
  std::printf("{\"wall_ms\": %.2f, \"app_cpu_ms\": %.2f, \"worker_cpu_ms\": %.2f}\n", wallMs, appMs,
              workerMs);
  return 0;
}

int flip(const QString& file, int flips) {
  PdfPageView* view = makeView();
  PaintCounter frames;
  view->installEventFilter(&frames);
  const Resident before = resident();
  const vexo::PdfRenderStats statsBefore = renderStats();
  QList<int> drawn;
  QObject::connect(view, &PdfPageView::pageDrawn, view, [&](int page) { drawn.append(page); });
  view->open(file);
  if (!runUntil([&] { return drawn.contains(1); })) return 1;
  qint64 peak = resident().now;
  QList<double> flipMs;
  QElapsedTimer clock;
  for (int page = 2; page <= flips + 1; ++page) {
    clock.start();
    view->goToPage(page);
    if (!runUntil([&] { return drawn.contains(page); })) {
      std::fprintf(stderr, "page %d was not drawn\n", page);
      return 1;
    }
    flipMs.append(clock.nsecsElapsed() / 1e6);
  }
  // The peak in between is the kernel's high-water mark (hwm_growth_mib):
  // reading the memory at each flip would cost the view's side time of its
  // own.
  const int renders = int(renderStats().renders - statsBefore.renders);
  const int painted = frames.count;
  const QMap<QString, double> threads = threadCpuMs();
  const Resident after = resident();
  peak = std::max(peak, after.now);
  delete view;
  // The worker is reaped once the close is through: its CPU time is then
  // this process's children's.
  runUntil([] { return renderStats().documents == 0; });
  QStringList times;
  for (const double ms : flipMs) times.append(QString::number(ms, 'f', 2));
  QStringList threadTimes;
  for (auto it = threads.cbegin(); it != threads.cend(); ++it)
    threadTimes.append(QStringLiteral("\"%1\": %2").arg(it.key()).arg(it.value(), 0, 'f', 1));
  std::printf(
      "{\"flip_ms\": [%s], \"renders\": %d, \"frames\": %d, \"thread_cpu_ms\": {%s}, "
      "\"cpu_self_s\": %.3f, \"cpu_children_s\": %.3f, "
      "\"rss_before_mib\": %.1f, \"rss_peak_mib\": %.1f, \"rss_after_mib\": %.1f, "
      "\"hwm_growth_mib\": %.1f}\n",
      qPrintable(times.join(QStringLiteral(", "))), renders, painted,
      qPrintable(threadTimes.join(QStringLiteral(", "))), cpuSeconds(RUSAGE_SELF),
      cpuSeconds(RUSAGE_CHILDREN), mib(before.now), mib(peak), mib(after.now),
      mib(after.peak - before.now));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 1 && args[0] == QLatin1String("bare")) return 0;
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: pdf_page_bench bare | make|first|open|flip FILE [pages]\n");
    return 2;
  }
  const QString mode = args[0];
  const QString file = args[1];
  if (mode == QLatin1String("make")) {
    const int pages = args.size() > 2 ? args[2].toInt() : 500;
    return vexo::test::writeSamplePdf(file, pages) ? 0 : 1;
  }
  PdfRenderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PdfRenderPlugin"));
  PdfRenderer::prepare();
  // The event loop turns once, as the app's does between asking for a worker
  // and building the screen that shows the PDF: the worker starts while the
  // window is made.
  QCoreApplication::processEvents();
  if (mode == QLatin1String("first")) return first(file);
  if (mode == QLatin1String("open")) return openInRunningApp(file);
  if (mode == QLatin1String("flip")) return flip(file, args.size() > 2 ? args[2].toInt() : 50);
  std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
  return 2;
}
