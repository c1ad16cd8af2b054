// The PDF rendering plug-in through its client (documents opened and pages
// rendered on its own thread), and the page view over it: paging by keys,
// wheel and drag, renders kept to the pages near the current one, the
// failure state. Built once per renderer the plug-in can be built with (Qt's
// PDF module, Poppler): the same channel answers alike over both.
#include <signal.h>
#include <ui_engine/ui_app.h>
#include <unistd.h>
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>
#if defined(VEXO_PDF_POPPLER)
#include <poppler-qt6.h>
#else
#include <QPdfDocument>
#endif

#include "controls/spinner.h"
#include "sample_pdf.h"
#include "services/platform/pdf_renderer.h"
#include "support/test_support.h"
#include "utils/channel_call.h"
#include "view/preview/pdf_page_view.h"

using vexo::PdfDocumentInfo;
using vexo::PdfPageView;
using vexo::PdfRenderer;
using vexo::test::await;

namespace {

QString errorCodeOf(QCoro::Task<PdfDocumentInfo> task) {
  try {
    await(std::move(task));
  } catch (const vexo::PlatformException& e) {
    return e.code() + QLatin1Char('|') + e.message();
  }
  return QString();
}

QString renderErrorCode(const QCborMap& args) {
  try {
    await(vexo::callPlatform(ui::MethodChannel(QStringLiteral("vexo/pdf_render")),
                             QStringLiteral("render"), args));
  } catch (const vexo::PlatformException& e) {
    return e.code();
  }
  return QString();
}

vexo::PdfRenderStats stats() { return await(PdfRenderer::stats()); }

// The plug-in's log lines as their area and text, from any thread, while
// alive.
class PluginLines {
 public:
  PluginLines() { behind_ = qInstallMessageHandler(&PluginLines::collect); }
  ~PluginLines() { qInstallMessageHandler(behind_); }
  QStringList lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
      std::lock_guard lock(mutex_);
      lines_.append(QString::fromLatin1(context.category) + QStringLiteral(": ") + text);
    }
    behind_(type, context, text);
  }
  static inline std::mutex mutex_;
  static inline QStringList lines_;
  static inline QtMessageHandler behind_ = nullptr;
};

// How a call left running in the background ended.
struct Ending {
  bool ended = false;
  QString error;  // "code|message" of a failure
};

template <typename T>
QCoro::Task<void> runTo(QCoro::Task<T> task, std::shared_ptr<Ending> ending) {
  try {
    co_await std::move(task);
  } catch (const vexo::PlatformException& e) {
    ending->error = e.code() + QLatin1Char('|') + e.message();
  }
  ending->ended = true;
}

template <typename T>
std::shared_ptr<Ending> inBackground(QCoro::Task<T> task) {
  auto ending = std::make_shared<Ending>();
  runTo(std::move(task), ending);
  return ending;
}

// The plug-in's limits for documents opened next; `cpuMs` 0: as callMs.
void setLimits(qint64 callMs, qint64 memoryBytes, qint64 cpuMs = 0) {
  QCborMap args;
  args.insert(QStringLiteral("callMs"), callMs);
  args.insert(QStringLiteral("memoryBytes"), memoryBytes);
  if (cpuMs > 0) args.insert(QStringLiteral("cpuMs"), cpuMs);
  await(vexo::callPlatform(ui::MethodChannel(QStringLiteral("vexo/pdf_render")),
                           QStringLiteral("limits"), args));
}

void defaultLimits() { setLimits(20000, 1536LL * 1024 * 1024); }

// A page that keeps the renderer busy for minutes: Qt's PDF module loops on
// the page tree, Poppler strokes its millions of lines.
#if defined(VEXO_PDF_POPPLER)
constexpr auto kStuckPage = vexo::test::HostilePdf::endlessStrokes;
#else
constexpr auto kStuckPage = vexo::test::HostilePdf::loopingPageTree;
#endif

// A process as /proc tells it (Linux): its state letter, parent, name and
// the processor time it has taken (clock ticks); state 0 when it is gone.
struct ProcessState {
  char state = 0;
  qint64 parent = 0;
  QByteArray name;
  qint64 cpuTicks = 0;
};

ProcessState processState(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = stat.readAll();
  const qsizetype open = line.indexOf('(');
  const qsizetype close = line.lastIndexOf(')');
  if (open < 0 || close < open) return {};
  // After the name: state, ppid, then utime and stime as the 12th and 13th.
  const QList<QByteArray> fields = line.mid(close + 2).split(' ');
  if (fields.size() < 13 || fields.at(0).isEmpty()) return {};
  return {fields.at(0).at(0), fields.at(1).toLongLong(), line.mid(open + 1, close - open - 1),
          fields.at(11).toLongLong() + fields.at(12).toLongLong()};
}

// Whether process `pid` has ended (gone, or a zombie nobody reaped yet).
bool hasEnded(qint64 pid) {
  const char state = processState(pid).state;
  return state == 0 || state == 'Z' || state == 'X';
}

// The PDF workers running as children of `parent`.
QList<qint64> workersOf(qint64 parent) {
  QList<qint64> workers;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    const ProcessState state = processState(pid);
    if (state.parent == parent && state.name.startsWith("vexo_pdf_worker") && !hasEnded(pid))
      workers.append(pid);
  }
  return workers;
}

// The most memory this process has held at once, in bytes.
qint64 peakMemory() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

// The page's size in points and its render at `size` pixels, straight from
// the renderer the plug-in is built with: what the channel must deliver.
struct ReferencePage {
  QSizeF points;
  QImage image;
};

ReferencePage referencePage(const QString& file, int page, QSize size = QSize()) {
  ReferencePage reference;
#if defined(VEXO_PDF_POPPLER)
  const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
  if (!document) return reference;
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  document->setRenderHint(Poppler::Document::IgnorePaperColor);
  const std::unique_ptr<Poppler::Page> p = document->page(page);
  if (!p) return reference;
  reference.points = p->pageSizeF();
  if (size.isValid())
    reference.image = p->renderToImage(72.0 * size.width() / reference.points.width(),
                                       72.0 * size.height() / reference.points.height(), 0, 0,
                                       size.width(), size.height());
#else
  QPdfDocument document;
  if (document.load(file) != QPdfDocument::Error::None) return reference;
  reference.points = document.pagePointSize(page);
  if (size.isValid()) reference.image = document.render(page, size);
#endif
  return reference;
}

// Pixels of `image` inside `area` that are clearly darker than paper.
int inkedPixels(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++count;
  return count;
}

QList<int> pagesFrom(const QSignalSpy& spy) {
  QList<int> pages;
  for (const QList<QVariant>& call : spy) pages.append(call.at(0).toInt());
  return pages;
}

// Counts the events of one type that `watched` gets while it lives.
class EventCounter : public QObject {
 public:
  EventCounter(QObject* watched, QEvent::Type type, int& count)
      : watched_(watched), type_(type), count_(count) {
    watched_->installEventFilter(this);
  }
  ~EventCounter() override {
    if (watched_) watched_->removeEventFilter(this);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == watched_ && event->type() == type_) ++count_;
    return false;
  }

 private:
  QPointer<QObject> watched_;
  QEvent::Type type_;
  int& count_;
};

void wheel(QWidget* widget, QPoint angle) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, int dx) {
  const QPoint from(widget->width() / 2, widget->height() / 2);
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  // Several moves, as a hand makes them; the press-to-release time keeps
  // the drag below flick speed.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(widget, from + QPoint(dx * i / 4, 0), 60);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0), 60);
}

}  // namespace

// Whether `view` (400 x 500) shows page `page` (0-based) of `file` as the
// renderer draws it at the size it is shown in device pixels, pixel for
// pixel, on white paper.
static bool showsPage(PdfPageView& view, const QString& file, int page) {
  const qreal dpr = view.devicePixelRatioF();
  // The page fitted into the view less its 16 px margins, centred.
  const QSize box(int(std::floor((400 - 32) * dpr)), int(std::floor((500 - 32) * dpr)));
  const QSizeF points = referencePage(file, page).points;
  if (points.isEmpty()) return false;
  const qreal scale = std::min(box.width() / points.width(), box.height() / points.height());
  const QSize size(std::min(qRound(points.width() * scale), box.width()),
                   std::min(qRound(points.height() * scale), box.height()));
  const QPoint at(qRound((400 - size.width() / dpr) / 2 * dpr),
                  qRound((500 - size.height() / dpr) / 2 * dpr));
  QImage expected(size, QImage::Format_RGB32);
  expected.fill(Qt::white);
  QPainter painter(&expected);
  painter.drawImage(0, 0, referencePage(file, page, size).image);
  painter.end();
  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  return shown.size() == QSize(qRound(400 * dpr), qRound(500 * dpr)) &&
         shown.copy(QRect(at, size)) == expected;
}

class TestPdfRender : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // A shown page view of 400 x 500 over `file`, loaded.
  std::unique_ptr<PdfPageView> shownView(const QString& file) {
    auto view = std::make_unique<PdfPageView>();
    view->resize(400, 500);
    view->show();
    QSignalSpy loaded(view.get(), &PdfPageView::loaded);
    view->open(file);
    if (!loaded.wait(30000)) return nullptr;
    return view;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    PdfRenderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PdfRenderPlugin"));
    QVERIFY(vexo::test::writeSamplePdf(path("mixed.pdf"), 3, true));
    QVERIFY(vexo::test::writeSamplePdf(path("five.pdf"), 5));
    QVERIFY(vexo::test::writeSamplePdf(path("long.pdf"), 200));
    QFile text(path("notes.pdf"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("These are plain notes, not a PDF.\n");
  }

  // Calls are answered in order: once this one is, every render and close
  // sent before it has been answered and delivered too.
  void cleanupTestCase() { stats(); }

  // ---- The plug-in --------------------------------------------------------

  // Each page is fitted into the box it is asked for, and its size in
  // points comes with it.
  void pagesAreFittedIntoTheirBox() {
    const PdfDocumentInfo info = await(PdfRenderer::open(path("mixed.pdf")));
    QVERIFY(info.id > 0);
    QCOMPARE(info.pageCount, 3);
    QCOMPARE(info.firstPageSize.toSize(), QSize(595, 842));  // A4, in points
    const QSize box(400, 400);
    const vexo::PdfPageImage a4 = await(PdfRenderer::render(info.id, 0, box));
    const vexo::PdfPageImage a5 = await(PdfRenderer::render(info.id, 1, box));
    PdfRenderer::close(info.id);
    QCOMPARE(a4.pointSize.toSize(), QSize(595, 842));
    QCOMPARE(a4.image.size(), QSize(283, 400));  // portrait: as high as the box
    QCOMPARE(a5.pointSize.toSize(), QSize(595, 420));
    QCOMPARE(a5.image.size(), QSize(400, 282));  // landscape: as wide as the box
  }

  // The pixels that come over the channel are the renderer's own render of
  // the page.
  void renderedPageIsTheRenderersOwn() {
    const PdfDocumentInfo info = await(PdfRenderer::open(path("five.pdf")));
    const QImage image = await(PdfRenderer::render(info.id, 2, QSize(310, 500))).image;
    PdfRenderer::close(info.id);

    QCOMPARE(image.size(), QSize(310, 439));
    const QImage expected = referencePage(path("five.pdf"), 2, image.size())
                                .image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(inkedPixels(image, image.rect()) > 500);  // the page is not blank
    QVERIFY(image == expected);

    // Asked on paper, the worker lays it there: opaque, pixel for pixel the
    // renderer's render drawn on that paper with a painter (a tinted paper
    // shows each channel's blend apart), photos and their soft edges too.
    const QString photos = QStringLiteral(VEXO_FIXTURES "/images.pdf");
    for (const auto& [file, page] :
         {std::pair{path(QStringLiteral("five.pdf")), 2}, std::pair{photos, 0}}) {
      for (const QColor& ground : {QColor(Qt::white), QColor(0x12, 0x9a, 0xe4)}) {
        const PdfDocumentInfo again = await(PdfRenderer::open(file));
        const QImage onPaper =
            await(PdfRenderer::render(again.id, page, QSize(310, 500), false, ground)).image;
        PdfRenderer::close(again.id);
        QCOMPARE(onPaper.format(), QImage::Format_RGB32);
        QImage paper(onPaper.size(), QImage::Format_RGB32);
        paper.fill(ground);
        QPainter painter(&paper);
        painter.drawImage(0, 0, referencePage(file, page, onPaper.size()).image);
        painter.end();
        QVERIFY2(onPaper == paper, qPrintable(file + QLatin1Char(' ') + ground.name()));
      }
    }
  }

  // Photos in PDFs are mostly JPEG or JPEG 2000 streams: both are decoded
  // and drawn where the page puts them, also on a page shown turned a
  // quarter; the rest is left to the paper the app lays beneath.
  void imagesAreDrawnWhereThePagePutsThem_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("size");  // the box, one pixel a point: the page's size
    QTest::addColumn<QPoint>("jpeg");
    QTest::addColumn<QPoint>("jpx");
    QTest::addColumn<QPoint>("blank");
    QTest::newRow("upright") << 0 << QSize(595, 842) << QPoint(172, 167) << QPoint(423, 167)
                             << QPoint(300, 500);
    QTest::newRow("turned") << 1 << QSize(842, 595) << QPoint(675, 172) << QPoint(675, 423)
                            << QPoint(300, 300);
  }
  void imagesAreDrawnWhereThePagePutsThem() {
    QFETCH(int, page);
    QFETCH(QSize, size);
    QFETCH(QPoint, jpeg);
    QFETCH(QPoint, jpx);
    QFETCH(QPoint, blank);
    const PdfDocumentInfo info =
        await(PdfRenderer::open(QStringLiteral(VEXO_FIXTURES "/images.pdf")));
    QCOMPARE(info.pageCount, 2);
    const vexo::PdfPageImage rendered = await(PdfRenderer::render(info.id, page, size));
    PdfRenderer::close(info.id);
    QCOMPARE(rendered.pointSize.toSize(), size);
    QCOMPARE(rendered.image.size(), size);
    const auto near = [](QRgb pixel, QRgb expected) {
      return std::abs(qRed(pixel) - qRed(expected)) <= 16 &&
             std::abs(qGreen(pixel) - qGreen(expected)) <= 16 &&
             std::abs(qBlue(pixel) - qBlue(expected)) <= 16 && qAlpha(pixel) == 255;
    };
    QVERIFY2(near(rendered.image.pixel(jpeg), qRgb(0x20, 0x60, 0xc0)), "the JPEG image");
    QVERIFY2(near(rendered.image.pixel(jpx), qRgb(0xd0, 0x70, 0x20)), "the JPEG 2000 image");
    QCOMPARE(qAlpha(rendered.image.pixel(blank)), 0);
  }

  void openFailuresSayWhy_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QStringLiteral("absent.pdf")
                             << QStringLiteral("file-not-found|The PDF file could not be found");
    QTest::newRow("not a pdf") << QStringLiteral("notes.pdf")
                               << QStringLiteral(
                                      "not-a-pdf|The file is not a PDF document or is damaged");
    QTest::newRow("a folder") << QString()
                              << QStringLiteral(
                                     "not-a-pdf|The file is not a PDF document or is damaged");
    QTest::newRow("password") << QStringLiteral(VEXO_FIXTURES "/locked.pdf")
                              << QStringLiteral(
                                     "password-required|This PDF is protected by a password");
  }
  void openFailuresSayWhy() {
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QString where = file.startsWith(QLatin1Char('/')) ? file : path(file);
    const qint64 before = stats().documents;
    QCOMPARE(errorCodeOf(PdfRenderer::open(where)), expected);
    QCOMPARE(stats().documents, before);  // nothing stays open
  }

  void renderRefusesWhatItCannotDraw_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("knownDocument");
    QTest::addColumn<QString>("code");
    QTest::newRow("page past the end") << 5 << 100 << 100 << true << "invalid-page";
    QTest::newRow("negative page") << -1 << 100 << 100 << true << "invalid-page";
    QTest::newRow("empty size") << 0 << 0 << 100 << true << "invalid-arguments";
    QTest::newRow("huge size") << 0 << 16000 << 16000 << true << "invalid-arguments";
    QTest::newRow("closed document") << 0 << 100 << 100 << false << "unknown-document";
  }
  void renderRefusesWhatItCannotDraw() {
    QFETCH(int, page);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, knownDocument);
    QFETCH(QString, code);
    const PdfDocumentInfo info = await(PdfRenderer::open(path("five.pdf")));
    if (!knownDocument) PdfRenderer::close(info.id);  // calls run in order
    QCborMap args;
    args.insert(QStringLiteral("document"), info.id);
    args.insert(QStringLiteral("page"), page);
    args.insert(QStringLiteral("width"), width);
    args.insert(QStringLiteral("height"), height);
    QCOMPARE(renderErrorCode(args), code);
    if (knownDocument) PdfRenderer::close(info.id);
  }

  // ---- The page view ---------------------------------------------------------

  void viewShowsTheFirstPageOnceRendered() {
    auto view = std::make_unique<PdfPageView>();
    view->resize(400, 500);
    view->show();
    QSignalSpy loaded(view.get(), &PdfPageView::loaded);
    QSignalSpy drawn(view.get(), &PdfPageView::pageDrawn);
    view->open(path("five.pdf"));
    QCOMPARE(view->pageCount(), 0);  // not loaded yet
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().at(0).toInt(), 5);
    QCOMPARE(view->pageCount(), 5);
    QCOMPARE(view->currentPage(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 30000);
    QCOMPARE(drawn.first().at(0).toInt(), 1);
    // The page is on screen, text and shapes included.
    const QImage shown = view->grab().toImage();
    QVERIFY(inkedPixels(shown, QRect(40, 40, 320, 420)) > 500);
  }

  // The view spins while the document opens and until its page is drawn.
  void spinnerWhileOpening() {
    PdfPageView view;
    view.resize(400, 500);
    view.show();
    auto* spinner = view.findChild<vexo::Spinner*>();
    QVERIFY(spinner);
    QVERIFY(!spinner->isVisible());
    QSignalSpy drawn(&view, &PdfPageView::pageDrawn);
    view.open(path("five.pdf"));
    QVERIFY(spinner->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 30000);
    QVERIFY(!spinner->isVisible());
  }

  // What the view shows is the renderer's render of the page at the size it is
  // drawn in device pixels, pixel for pixel (the suite also runs at a
  // device pixel ratio of 2).
  void pageIsDrawnPixelForPixel() {
    auto view = shownView(path("five.pdf"));
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), (QList<int>{1, 2}), 30000);
    QVERIFY(showsPage(*view, path("five.pdf"), 0));
    // Around the page, the view's white ground.
    QCOMPARE(view->grab().toImage().pixelColor(4, 4), QColor(Qt::white));
  }

  // A turn while the page still slides ends that slide at once on its page
  // (it is the current page from then on), and the next slide starts there.
  // Setting that slide up draws no frame of its own: the next frame is the
  // new slide's first step (a frame is a copy of a page or two, and turns
  // that come as fast as pages are drawn would otherwise cost two a turn).
  void aTurnDuringASlideEndsItAtOnce() {
    auto view = shownView(path("five.pdf"));
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->keptPages().contains(2), 30000);
    QSignalSpy changed(view.get(), &PdfPageView::currentPageChanged);
    int frames = 0;
    EventCounter paints(view.get(), QEvent::Paint, frames);
    view->goToPage(2);
    QCOMPARE(view->currentPage(), 1);             // sliding
    QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 20000);  // the slide has moved
    const int before = frames;
    view->goToPage(3);
    QCoreApplication::sendPostedEvents();  // a frame asked for now is drawn now
    QCOMPARE(frames, before);
    QCOMPARE(pagesFrom(changed), QList<int>{2});
    QCOMPARE(view->currentPage(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), (QList<int>{2, 3}), 20000);
    QVERIFY(frames > before);
  }

  void keysAndGoToPageSettleOnPages() {
    auto view = shownView(path("five.pdf"));
    QVERIFY(view);
    QSignalSpy changed(view.get(), &PdfPageView::currentPageChanged);
    const auto expectPages = [&](const QList<int>& pages) {
      QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), pages, 20000);
    };
    QTest::keyClick(view.get(), Qt::Key_Left);  // already on the first page: stays
    QTest::keyClick(view.get(), Qt::Key_Right);
    expectPages({2});
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    expectPages({2, 3});
    QTest::keyClick(view.get(), Qt::Key_Left);
    expectPages({2, 3, 2});
    QTest::keyClick(view.get(), Qt::Key_PageUp);
    expectPages({2, 3, 2, 1});
    QTest::keyClick(view.get(), Qt::Key_End);
    expectPages({2, 3, 2, 1, 5});
    QTest::keyClick(view.get(), Qt::Key_Right);  // already on the last page: stays
    QTest::keyClick(view.get(), Qt::Key_Home);
    expectPages({2, 3, 2, 1, 5, 1});
    view->goToPage(4);
    expectPages({2, 3, 2, 1, 5, 1, 4});
    QCOMPARE(view->currentPage(), 4);
    view->goToPage(99);  // clamped to the last page
    expectPages({2, 3, 2, 1, 5, 1, 4, 5});
    view->goToPage(0);  // clamped to the first
    expectPages({2, 3, 2, 1, 5, 1, 4, 5, 1});
    QCOMPARE(view->currentPage(), 1);
  }

  void wheelAndDragTurnPages() {
    auto view = shownView(path("five.pdf"));
    QVERIFY(view);
    QSignalSpy changed(view.get(), &PdfPageView::currentPageChanged);
    wheel(view.get(), QPoint(0, -120));  // one notch down
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), QList<int>{2}, 20000);
    wheel(view.get(), QPoint(0, -60));  // half a notch: not yet
    wheel(view.get(), QPoint(0, -60));  // the other half
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), (QList<int>{2, 3}), 20000);
    wheel(view.get(), QPoint(120, 0));  // a horizontal turn left goes back
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), (QList<int>{2, 3, 2}), 20000);
    drag(view.get(), -240);  // most of the width to the left: the next page
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), (QList<int>{2, 3, 2, 3}), 20000);
    drag(view.get(), -20);  // a short drag springs back to the same page
    drag(view.get(), 240);  // to the right: the page before
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), (QList<int>{2, 3, 2, 3, 2}), 20000);
  }

  // A 200-page document: only the current page and its neighbours are ever
  // rendered; the pages seen before stay kept too.
  void onlyPagesNearTheCurrentOneAreRendered() {
    const vexo::PdfRenderStats before = stats();
    auto view = shownView(path("long.pdf"));
    QVERIFY(view);
    QCOMPARE(view->pageCount(), 200);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), (QList<int>{1, 2}), 30000);
    // The view asks for one render at a time, and its calls and this one are
    // answered in order: any further render it wanted would be counted.
    QCOMPARE(stats().renders - before.renders, 2);
    QCOMPARE(stats().documents - before.documents, 1);

    QSignalSpy changed(view.get(), &PdfPageView::currentPageChanged);
    view->goToPage(100);
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), QList<int>{100}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), (QList<int>{1, 2, 99, 100, 101}), 30000);
    QCOMPARE(stats().renders - before.renders, 5);

    view.reset();  // the document is closed with the view
    QTRY_COMPARE_WITH_TIMEOUT(stats().documents, before.documents, 20000);
  }

  // Thirty pages turned in a burst: the view settles on the last one and
  // shows that page, not one passed on the way, and the pages passed are not
  // rendered (but for those the worker had begun when the next turn came).
  void quickTurnsShowTheLastPageAndSkipThePassedOnes() {
    const vexo::PdfRenderStats before = stats();
    auto view = shownView(path("long.pdf"));
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), (QList<int>{1, 2}), 30000);
    QSignalSpy drawn(view.get(), &PdfPageView::pageDrawn);
    for (int i = 0; i < 30; ++i) QTest::keyClick(view.get(), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 31, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(view->keptPages().contains(30) && view->keptPages().contains(32),
                             30000);
    QVERIFY(pagesFrom(drawn).contains(31));
    QVERIFY(showsPage(*view, path("long.pdf"), 30));
    // Two pages at the start and three at the end; rendering all the pages
    // passed would take 30 more.
    const qint64 renders = stats().renders - before.renders;
    QVERIFY2(renders <= 15, qPrintable(QString::number(renders)));
  }

  // Back on a page seen before: it shows at once, without a new render.
  void aPageSeenBeforeShowsWithoutANewRender() {
    auto view = shownView(path("long.pdf"));
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), (QList<int>{1, 2}), 30000);
    QSignalSpy changed(view.get(), &PdfPageView::currentPageChanged);
    view->goToPage(6);
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), QList<int>{6}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), (QList<int>{1, 2, 5, 6, 7}), 30000);
    const qint64 renders = stats().renders;
    view->goToPage(1);
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), (QList<int>{6, 1}), 20000);
    QVERIFY(showsPage(*view, path("long.pdf"), 0));
    QCOMPARE(stats().renders, renders);
  }

  // A resized view renders the current page again at its new size first.
  void resizeRendersAgain() {
    const vexo::PdfRenderStats before = stats();
    auto view = shownView(path("five.pdf"));
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), (QList<int>{1, 2}), 30000);
    QCOMPARE(stats().renders - before.renders, 2);
    view->resize(700, 900);
    QTRY_COMPARE_WITH_TIMEOUT(stats().renders - before.renders, 4, 30000);
    const QImage shown = view->grab().toImage();
    // The page now fills the larger view: ink where the smaller one had none.
    const qreal dpr = view->devicePixelRatioF();
    QVERIFY(inkedPixels(shown, QRectF(30 * dpr, 600 * dpr, 640 * dpr, 280 * dpr).toRect()) > 0);
  }

  // Opening a second file while the first still opens: only the second is
  // shown, and the first is closed once it arrives.
  void aSecondOpenDropsTheFirst() {
    const qint64 before = stats().documents;
    PdfPageView view;
    view.resize(400, 500);
    view.show();
    QSignalSpy loaded(&view, &PdfPageView::loaded);
    view.open(path("long.pdf"));
    view.open(path("five.pdf"));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().at(0).toInt(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(stats().documents, before + 1, 20000);
    QCOMPARE(loaded.size(), 1);
  }

  // A file made to stall or swamp the renderer (a page tree that loops or
  // nests 50,000 deep, content that inflates to 1 GiB) costs its own worker
  // and nothing else: its calls end in failure within the limits, the app's
  // memory stays put, and a good document opened meanwhile is drawn without
  // waiting for it.
  void hostileFilesStallNothingElse_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("looping page tree") << int(vexo::test::HostilePdf::loopingPageTree);
    QTest::newRow("50,000-deep page tree") << int(vexo::test::HostilePdf::deepPageTree);
    QTest::newRow("content inflating to 1 GiB") << int(vexo::test::HostilePdf::swellingContent);
  }
  void hostileFilesStallNothingElse() {
    QFETCH(int, kind);
    const QString file = path(QStringLiteral("hostile.pdf"));
    QVERIFY(vexo::test::writeHostilePdf(file, vexo::test::HostilePdf(kind)));
    setLimits(10000, 1024LL * 1024 * 1024);
    const qint64 documentsBefore = stats().documents;
    const qint64 memoryBefore = peakMemory();

    // Opened and asked for its first page, as the page view does.
    const qint64 hostile = PdfRenderer::newDocumentId();
    const auto opening = inBackground(PdfRenderer::open(file, hostile));
    const auto rendering = inBackground(PdfRenderer::render(hostile, 0, QSize(400, 500)));

    const PdfDocumentInfo good = await(PdfRenderer::open(path("five.pdf")));
    const QImage page = await(PdfRenderer::render(good.id, 0, QSize(310, 500))).image;
    PdfRenderer::close(good.id);
    QVERIFY(inkedPixels(page, page.rect()) > 500);

    QTRY_VERIFY_WITH_TIMEOUT(opening->ended && rendering->ended, 90000);
    // Poppler reads some of these files without harm; where a call fails,
    // it says why.
    const QString failure = opening->error.isEmpty() ? rendering->error : opening->error;
    if (!failure.isEmpty())
      QVERIFY2(!failure.section(QLatin1Char('|'), 1).isEmpty(), qPrintable(failure));
    PdfRenderer::close(hostile);
    QCOMPARE(stats().documents, documentsBefore);
    QVERIFY2(peakMemory() - memoryBefore < 256LL * 1024 * 1024,
             qPrintable(QString::number((peakMemory() - memoryBefore) >> 20) + " MiB more"));
    setLimits(20000, 1536LL * 1024 * 1024);

    // And the next document is drawn as ever.
    const PdfDocumentInfo next = await(PdfRenderer::open(path("mixed.pdf")));
    QCOMPARE(next.pageCount, 3);
    const QImage nextPage = await(PdfRenderer::render(next.id, 0, QSize(400, 400))).image;
    PdfRenderer::close(next.id);
    QCOMPARE(nextPage.size(), QSize(283, 400));
  }

  // A document whose open runs out of time says so in the view (Poppler
  // sees the loop and opens the file).
  void viewSaysAStalledFileCannotBeShown() {
    const QString file = path(QStringLiteral("looping.pdf"));
    QVERIFY(vexo::test::writeHostilePdf(file, vexo::test::HostilePdf::loopingPageTree));
    setLimits(3000, 1024LL * 1024 * 1024);
    PdfPageView view;
    view.resize(400, 500);
    view.show();
    QSignalSpy failed(&view, &PdfPageView::failed);
    QSignalSpy loaded(&view, &PdfPageView::loaded);
    view.open(file);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !loaded.isEmpty(), 60000);
    setLimits(20000, 1536LL * 1024 * 1024);
#if !defined(VEXO_PDF_POPPLER)
    QCOMPARE(view.pageCount(), 0);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("The PDF could not be shown"));
#endif
  }

  void failureStateShowsTheMessage() {
    PdfPageView view;
    view.resize(400, 500);
    view.show();
    QSignalSpy failed(&view, &PdfPageView::failed);
    QSignalSpy loaded(&view, &PdfPageView::loaded);
    view.open(path("notes.pdf"));
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.first().at(0).toString(),
             QStringLiteral("The file is not a PDF document or is damaged"));
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(view.pageCount(), 0);
    // The view shows it: the icon and the text are drawn.
    const QImage shown = view.grab().toImage();
    QVERIFY(inkedPixels(shown, shown.rect()) > 0);
  }

  // ---- Workers: their life, their limits and how many run ---------------------

  // An app killed while its worker is busy on a page that keeps the renderer
  // going for minutes: the worker ends with it instead of spinning on.
  void aWorkerEndsWithItsApp() {
    const QString file = path(QStringLiteral("stuck.pdf"));
    QVERIFY(vexo::test::writeHostilePdf(file, kStuckPage));
    QProcess app;
    app.setProgram(QStringLiteral(VEXO_PDF_HOLDING_APP));
    app.setArguments({file});
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start();
    QVERIFY(app.waitForStarted(30000));
    qint64 worker = 0;
    const auto cleanup = qScopeGuard([&] {
      if (worker > 0 && !hasEnded(worker)) ::kill(pid_t(worker), SIGKILL);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!workersOf(app.processId()).isEmpty(), 30000);
    worker = workersOf(app.processId()).first();
    // It is busy on the page: a third of a second of processor time taken.
    const long ticks = ::sysconf(_SC_CLK_TCK);
    QTRY_VERIFY_WITH_TIMEOUT(processState(worker).cpuTicks > ticks / 3, 30000);
    ::kill(pid_t(app.processId()), SIGKILL);
    QVERIFY(app.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(worker), 10000);
  }

  // A page that keeps the renderer busy ends its worker once the request
  // has taken its processor time, even when the call may wait far longer.
  void aStuckPageEndsWithinItsProcessorTime() {
    const QString file = path(QStringLiteral("stuck.pdf"));
    QVERIFY(vexo::test::writeHostilePdf(file, kStuckPage));
    setLimits(600000, 1024LL * 1024 * 1024, 1000);
    const auto restore = qScopeGuard([] { defaultLimits(); });
    const qint64 stuck = PdfRenderer::newDocumentId();
    const auto opening = inBackground(PdfRenderer::open(file, stuck));
    const auto rendering = inBackground(PdfRenderer::render(stuck, 0, QSize(400, 500)));
    QTRY_VERIFY_WITH_TIMEOUT(opening->ended && rendering->ended, 30000);
    QVERIFY(!rendering->error.isEmpty());
    PdfRenderer::close(stuck);
  }

  // A worker ended past its time, its processor time or its memory says
  // why in the plug-in's own area.
  void aWorkerEndedByItsLimitsSaysWhy_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("callMs");
    QTest::addColumn<qint64>("cpuMs");
    QTest::addColumn<qint64>("memoryBytes");
    QTest::addColumn<QString>("said");
    QTest::newRow("time") << int(kStuckPage) << qint64(2000) << qint64(600000) << (1024LL << 20)
                          << "vexo.plugin.pdf: PDF worker stopped: its request took longer than "
                             "2000 ms";
    QTest::newRow("processor time")
        << int(kStuckPage) << qint64(600000) << qint64(1000) << (1024LL << 20)
        << "vexo.plugin.pdf: PDF worker ended: past its processor time (1000 ms a request)";
#if !defined(VEXO_PDF_POPPLER)
    QTest::newRow("memory") << int(vexo::test::HostilePdf::swellingContent) << qint64(60000)
                            << qint64(60000) << (512LL << 20)
                            << "vexo.plugin.pdf: PDF worker ended: out of memory (limit 512 MiB)";
#endif
  }
  void aWorkerEndedByItsLimitsSaysWhy() {
    QFETCH(int, kind);
    QFETCH(qint64, callMs);
    QFETCH(qint64, cpuMs);
    QFETCH(qint64, memoryBytes);
    QFETCH(QString, said);
    const QString file = path(QStringLiteral("limited.pdf"));
    QVERIFY(vexo::test::writeHostilePdf(file, vexo::test::HostilePdf(kind)));
    setLimits(callMs, memoryBytes, cpuMs);
    const auto restore = qScopeGuard([] { defaultLimits(); });
    PluginLines log;
    const qint64 document = PdfRenderer::newDocumentId();
    const auto opening = inBackground(PdfRenderer::open(file, document));
    const auto rendering = inBackground(PdfRenderer::render(document, 0, QSize(400, 500)));
    QTRY_VERIFY_WITH_TIMEOUT(opening->ended && rendering->ended, 60000);
    PdfRenderer::close(document);
    QTRY_VERIFY2_WITH_TIMEOUT(log.lines().contains(said), qPrintable(log.lines().join('\n')),
                              10000);
  }

  // Documents opened one after another, none closed: no more than three
  // workers run at once. The one used least recently had its worker ended to
  // make room, yet stays open: asked for a page, it opens again in a worker
  // of its own (another's ended for it) and renders it. A worker started
  // ahead counts among the three, and the next document takes it.
  void workersAreCappedAsDocumentsOpen() {
    QCOMPARE(stats().workers, 0);  // every close sent before has ended its worker
    QCOMPARE(workersOf(::getpid()).size(), 0);
    QList<qint64> documents;
    for (int i = 0; i < 5; ++i) {
      documents.append(await(PdfRenderer::open(path("five.pdf"))).id);
      QVERIFY2(workersOf(::getpid()).size() <= 3,
               qPrintable(QString::number(workersOf(::getpid()).size())));
      QVERIFY(stats().workers <= 3);
    }
    const QImage newest = await(PdfRenderer::render(documents.last(), 0, QSize(310, 500))).image;
    QVERIFY(inkedPixels(newest, newest.rect()) > 500);
    for (const qint64 document : {documents.first(), documents.at(1), documents.first()}) {
      const QImage oldest = await(PdfRenderer::render(document, 2, QSize(310, 500))).image;
      QVERIFY(inkedPixels(oldest, oldest.rect()) > 500);
      QCOMPARE(workersOf(::getpid()).size(), 3);
    }
    QCOMPARE(stats().documents, 5);

    // With three running, none is started ahead: no document loses its own.
    PdfRenderer::prepare();
    QCOMPARE(stats().workers, 3);
    for (const qint64 document : documents) PdfRenderer::close(document);
    QCOMPARE(stats().workers, 0);
    PdfRenderer::prepare();
    QCOMPARE(stats().workers, 1);
    const PdfDocumentInfo next = await(PdfRenderer::open(path("five.pdf")));
    QCOMPARE(stats().workers, 1);  // it took the one started ahead
    PdfRenderer::close(next.id);
    QCOMPARE(stats().workers, 0);
    QCOMPARE(workersOf(::getpid()).size(), 0);
  }

  // Four documents on show, each in a view of its own: the first one's
  // worker was ended to make room for the fourth's. Back on the first, its
  // pages show as ever, and the page never asked before is rendered anew.
  void aDocumentWhoseWorkerMadeRoomShowsItsPagesAgain() {
    QCOMPARE(stats().workers, 0);
    std::vector<std::unique_ptr<PdfPageView>> views;
    for (const char* name : {"five.pdf", "mixed.pdf", "five.pdf", "long.pdf"}) {
      views.push_back(shownView(path(QString::fromLatin1(name))));
      QVERIFY(views.back());
      QTRY_VERIFY_WITH_TIMEOUT(views.back()->keptPages().contains(1), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(stats().workers, 3, 30000);
    PdfPageView& first = *views.front();
    QSignalSpy changed(&first, &PdfPageView::currentPageChanged);
    first.goToPage(4);
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), QList<int>{4}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(first.keptPages().contains(4), 30000);
    QCOMPARE(first.pageMessage(4), QString());
    QVERIFY(showsPage(first, path("five.pdf"), 3));
    QVERIFY(stats().workers <= 3);
  }

  // A page whose render ends its worker (content inflating to 1 GiB, past
  // the memory limit; Poppler, which reads it a piece at a time, past the
  // time) says so in the view; the document's other page is still shown.
  void viewSaysWhenAPageEndsItsRenderer() {
    const QString file = path(QStringLiteral("swelling.pdf"));
    QVERIFY(vexo::test::writeHostilePdf(file, vexo::test::HostilePdf::swellingContent, true));
    setLimits(4000, 512LL * 1024 * 1024);
    const auto restore = qScopeGuard([] { defaultLimits(); });
    auto view = shownView(file);
    QVERIFY(view);
    QCOMPARE(view->pageCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(
        view->pageMessage(1),
        QStringLiteral("This page could not be shown: the PDF renderer stopped on it"), 60000);
    auto* spinner = view->findChild<vexo::Spinner*>();
    QVERIFY(!spinner->isVisible());
    // The message is drawn on the page's place.
    const QImage shown = view->grab().toImage();
    QVERIFY(inkedPixels(shown, QRect(40, 150, 320, 200)) > 50);
    // The second page comes from the document opened anew.
    QTRY_VERIFY_WITH_TIMEOUT(view->keptPages().contains(2), 30000);
    QSignalSpy changed(view.get(), &PdfPageView::currentPageChanged);
    view->goToPage(2);
    QTRY_COMPARE_WITH_TIMEOUT(pagesFrom(changed), QList<int>{2}, 20000);
    QCOMPARE(view->pageMessage(2), QString());
    const QImage second = view->grab().toImage();
    QVERIFY(inkedPixels(second, QRect(100, 150, 200, 200)) > 10000);  // the black square
  }

  // A page set in a standard PDF font that the renderer cannot find: the
  // render says its text is missing, and the view says so over the page.
  // Poppler looks for the font on the system (here with no fonts at all);
  // Qt's PDF module brings its own and always draws the text.
  void pagesSayWhenTheirTextCannotBeDrawn_data() {
    QTest::addColumn<bool>("systemFonts");
    QTest::newRow("fonts on the system") << true;
    QTest::newRow("no fonts on the system") << false;
  }
  void pagesSayWhenTheirTextCannotBeDrawn() {
    QFETCH(bool, systemFonts);
    const QString file = path(QStringLiteral("standard-font.pdf"));
    QVERIFY(vexo::test::writeStandardFontPdf(file));
    QTemporaryDir fontless;
    const QString config = fontless.filePath(QStringLiteral("fonts.conf"));
    {
      QFile conf(config);
      QVERIFY(conf.open(QIODevice::WriteOnly));
      conf.write(
          "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
          "<fontconfig><cachedir>" +
          fontless.path().toUtf8() + "</cachedir></fontconfig>\n");
    }
    const QByteArray before = qgetenv("FONTCONFIG_FILE");
    if (!systemFonts) qputenv("FONTCONFIG_FILE", config.toUtf8());
    const auto restore = qScopeGuard([&] {
      if (before.isEmpty())
        qunsetenv("FONTCONFIG_FILE");
      else
        qputenv("FONTCONFIG_FILE", before);
    });
    defaultLimits();  // no worker started ahead under the other fonts
#if defined(VEXO_PDF_POPPLER)
    const bool missing = !systemFonts;
#else
    const bool missing = false;
#endif
    const PdfDocumentInfo info = await(PdfRenderer::open(file));
    const vexo::PdfPageImage page = await(PdfRenderer::render(info.id, 0, QSize(400, 500)));
    PdfRenderer::close(info.id);
    QCOMPARE(page.textNotDrawn, missing);
    QImage paper(page.image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page.image);
    painter.end();
    QCOMPARE(inkedPixels(paper, paper.rect()) > 200, !missing);

    auto view = shownView(file);
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->keptPages(), QList<int>{1}, 30000);
    QCOMPARE(view->pageMessage(1),
             missing ? QStringLiteral(
                           "Some text on this page could not be drawn: a font it needs is missing")
                     : QString());
    // The band over the page's foot: ink where the empty page has none.
    const QImage shown = view->grab().toImage();
    QCOMPARE(inkedPixels(shown, QRect(60, 400, 280, 70)) > 20, missing);
  }
};

QTEST_MAIN(TestPdfRender)
#include "test_pdf_render.moc"
