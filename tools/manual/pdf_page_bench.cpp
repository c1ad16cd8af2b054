// The PDF page view against a long document (tools/bench_pdf_view.py runs it).
//
//   pdf_page_bench make FILE [pages]     writes a sample PDF (default 500 pages)
//   pdf_page_bench first FILE            opens FILE in a new page view and prints
//                                        "first_page_ms <ms>": from open() to the
//                                        first page drawn
//   pdf_page_bench paging FILE [pages]   pages through `pages` pages (default 50)
//                                        one by one, each drawn, and prints the
//                                        resident memory before, at its peak and
//                                        at the end, in MiB
//
// The view is sized so that an A4 page is drawn at 794 x 1122 pixels, the size
// at which `pdftoppm -r 96` renders it.
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "sample_pdf.h"
#include "view/preview/pdf_page_view.h"

using vexo::PdfPageView;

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

// Runs the event loop until `done` holds; false when it did not in time.
bool runUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kWaitLimitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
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

int first(const QString& file) {
  PdfPageView* view = makeView();
  QElapsedTimer clock;
  qint64 drawnAt = -1;
  QString failure;
  QObject::connect(view, &PdfPageView::pageDrawn, view, [&](int page) {
    if (page == 1 && drawnAt < 0) drawnAt = clock.nsecsElapsed();
  });
  QObject::connect(view, &PdfPageView::failed, view, [&](const QString& m) { failure = m; });
  clock.start();
  view->open(file);
  if (!runUntil([&] { return drawnAt >= 0 || !failure.isEmpty(); }) || !failure.isEmpty()) {
    std::fprintf(stderr, "the first page was not drawn: %s\n", qPrintable(failure));
    return 1;
  }
  std::printf("first_page_ms %.2f\n", drawnAt / 1e6);
  delete view;
  return 0;
}

int paging(const QString& file, int pages) {
  PdfPageView* view = makeView();
  const Resident before = resident();
  QList<int> drawn;
  QObject::connect(view, &PdfPageView::pageDrawn, view, [&](int page) { drawn.append(page); });
  view->open(file);
  if (!runUntil([&] { return drawn.contains(1); })) return 1;
  qint64 peak = resident().now;
  QElapsedTimer clock;
  clock.start();
  for (int page = 2; page <= pages + 1; ++page) {
    view->goToPage(page);
    if (!runUntil([&] { return drawn.contains(page); })) {
      std::fprintf(stderr, "page %d was not drawn\n", page);
      return 1;
    }
    peak = std::max(peak, resident().now);
  }
  const qint64 pagingMs = clock.elapsed();
  const int last = pages + 1;
  runUntil([&] { return view->keptPages() == QList<int>{last - 1, last, last + 1}; });
  const Resident after = resident();
  peak = std::max(peak, after.now);
  std::printf("paged %d pages in %lld ms\n", pages, pagingMs);
  std::printf("rss_before_mib %.1f\nrss_peak_mib %.1f\nrss_after_mib %.1f\n", mib(before.now),
              mib(peak), mib(after.now));
  std::printf("rss_growth_peak_mib %.1f\n", mib(peak - before.now));
  std::printf("hwm_growth_mib %.1f\n", mib(after.peak - before.now));
  delete view;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: pdf_page_bench make|first|paging FILE [pages]\n");
    return 2;
  }
  const QString mode = args[0];
  const QString file = args[1];
  if (mode == QLatin1String("make")) {
    const int pages = args.size() > 2 ? args[2].toInt() : 500;
    return vexo::test::writeSamplePdf(file, pages) ? 0 : 1;
  }
  PdfRenderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PdfRenderPlugin"));
  if (mode == QLatin1String("first")) return first(file);
  if (mode == QLatin1String("paging")) return paging(file, args.size() > 2 ? args[2].toInt() : 50);
  std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
  return 2;
}
