#include "view/preview/pdf_page_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "services/platform/pdf_renderer.h"
#include "utils/exception.h"
#include "utils/platform_exception.h"

namespace vexo {
namespace {

constexpr int kMargin = 16;             // around a page inside its slot
constexpr int kSlideMs = 260;           // one page's slide
constexpr int kHoldMs = 150;            // at most, a turn waits for its page before it slides
constexpr int kMaxReopens = 3;          // documents reopened after their worker ended, per open
constexpr int kWheelStep = 120;         // one notch of a wheel turns one page
constexpr qreal kSwipeFraction = 0.18;  // of the width: a drag that far turns the page
constexpr qreal kSwipeSpeed = 0.5;      // px per ms: a flick that fast turns it too
constexpr qreal kOverdrag = 0.25;       // how far past the first or last page a drag goes
// Renders of pages seen before, beyond the current page and its neighbours,
// are kept up to this much memory, the least recently shown dropped first.
constexpr qint64 kSeenPagesBytes = 16LL * 1024 * 1024;
const QSizeF kFallbackPageSize(595, 842);  // A4, for a page without a usable size

const QString& pageNotShownText() {
  static const QString text = QStringLiteral("This page could not be shown");
  return text;
}

const QString& rendererStoppedText() {
  static const QString text =
      QStringLiteral("This page could not be shown: the PDF renderer stopped on it");
  return text;
}

const QString& textNotDrawnText() {
  static const QString text =
      QStringLiteral("Some text on this page could not be drawn: a font it needs is missing");
  return text;
}

QString failureText(const std::exception& failure) {
  if (const auto* known = dynamic_cast<const Exception*>(&failure)) {
    if (!known->message().isEmpty()) return known->message();
  } else if (*failure.what()) {
    return QString::fromUtf8(failure.what());
  }
  return QStringLiteral("The PDF could not be opened");
}

}  // namespace

class PdfPageView::Private {
 public:
  enum class Phase { empty, opening, ready, failed };
  // Why a page has no render.
  enum class Failure { none, failed, rendererStopped };

  // A page's render, laid on its paper once as it arrives (opaque, in
  // device pixels, so that drawing it, frame after frame of a slide, is a
  // plain copy), the box (device pixels) it was fitted into and the device
  // pixel ratio it was made for; or a failure for that box. It serves the
  // page only at that box, that is at that scale.
  struct Kept {
    QImage page;
    QSize box;
    qreal dpr = 1;
    Failure failure = Failure::none;
    bool textNotDrawn = false;
    quint64 used = 0;  // when the page was last the target or rendered
  };

  explicit Private(PdfPageView* view) : q(view) {
    slide = new QVariantAnimation(q);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(slide, &QVariantAnimation::valueChanged, q, [this](const QVariant& value) {
      // Values told while the next slide is set up (the animation works its
      // value out again at the time the last slide stopped at) are no
      // frames; nor is a slide's first value, where the pages stand already.
      if (settingUpSlide || value.toDouble() == offset) return;
      offset = value.toDouble();
      q->update();
    });
    QObject::connect(slide, &QVariantAnimation::finished, q, [this] { settle(); });
    hold = new QTimer(q);
    hold->setSingleShot(true);
    hold->setInterval(kHoldMs);
    QObject::connect(hold, &QTimer::timeout, q, [this] { startSlide(); });
    spinner = new Spinner(32, palette::steelBlue, 3.0, q);
    spinner->hide();
  }

  PdfPageView* q;
  Phase phase = Phase::empty;
  quint64 generation = 0;  // bumped by each open; replies of older ones are dropped
  QString path;            // the file shown
  qint64 document = 0;     // the plug-in's id, 0 when none is open
  int pages = 0;
  QSizeF firstPageSize;          // in points
  QHash<int, QSizeF> pageSizes;  // in points, as the renders tell them
  QString failure;
  // A page whose render ended the document's worker is not asked for again
  // while the file is shown; the document is opened anew for the other
  // pages, up to kMaxReopens times.
  QSet<int> stoppers;
  int reopens = 0;

  // Paging: pages sit side by side, one view width apart; `offset` is the
  // position of the strip in pages. `settled` is the page the view rests on,
  // `target` the one the running slide goes to.
  int settled = 0;
  int target = 0;
  qreal offset = 0;
  QVariantAnimation* slide = nullptr;
  bool settingUpSlide = false;  // the slide's values are being set
  // A turn whose page has no render yet waits for it (up to kHoldMs) before
  // it slides: no frames are drawn of a page that would slide in empty.
  QTimer* hold = nullptr;
  Spinner* spinner = nullptr;

  QMap<int, Kept> kept;          // 0-based page -> its render
  quint64 useClock = 0;          // ticks for Kept::used
  QHash<int, qint64> rendering;  // pages whose render is on its way -> the document asked
  int direction = 1;             // the way the user last turned: +1 on, -1 back
  QSet<int> drawn;               // pages painted once already (pageDrawn)

  // Pointer and wheel.
  bool pressed = false;
  bool dragging = false;
  QPointF pressPos;
  qreal pressOffset = 0;
  QElapsedTimer pressClock;
  int wheelDelta = 0;

  int count() const { return pages; }

  // The box (device pixels) a page is fitted into: the view less its
  // margins. Empty when the view is too small to show a page.
  QSize box() const {
    const qreal dpr = q->devicePixelRatioF();
    const int width = int(std::floor((q->width() - 2 * kMargin) * dpr));
    const int height = int(std::floor((q->height() - 2 * kMargin) * dpr));
    if (width < 1 || height < 1) return {};
    return {width, height};
  }

  // The page's size in points: as its render told it, or else the first
  // page's, the best guess for a page not rendered yet.
  QSizeF pointSize(int page) const {
    QSizeF size = pageSizes.value(page, firstPageSize);
    if (size.width() <= 0 || size.height() <= 0) size = kFallbackPageSize;
    return size;
  }

  // Where the page is drawn now (logical pixels), aligned to device pixels:
  // its render's own size when that was made for the current box, else the
  // page's size fitted into the box.
  QRectF pageRect(int page) const {
    const QSize fitBox = box();
    if (fitBox.isEmpty()) return {};
    const qreal dpr = q->devicePixelRatioF();
    QSizeF size;
    const auto found = kept.constFind(page);
    if (found != kept.constEnd() && !found->page.isNull() && found->box == fitBox) {
      size = QSizeF(found->page.size()) / found->dpr;
    } else {
      const QSizeF points = pointSize(page);
      const qreal scale =
          std::min(fitBox.width() / points.width(), fitBox.height() / points.height());
      size = QSizeF(std::clamp(qRound(points.width() * scale), 1, fitBox.width()),
                    std::clamp(qRound(points.height() * scale), 1, fitBox.height())) /
             dpr;
    }
    const qreal slotLeft = (page - offset) * q->width();
    const qreal left = std::round((slotLeft + (q->width() - size.width()) / 2) * dpr) / dpr;
    const qreal top = std::round(((q->height() - size.height()) / 2) * dpr) / dpr;
    return QRectF(QPointF(left, top), size);
  }

  void reset() {
    if (document) PdfRenderer::close(document);
    document = 0;
    ++generation;
    phase = Phase::empty;
    path.clear();
    pages = 0;
    firstPageSize = QSizeF();
    pageSizes.clear();
    failure.clear();
    stoppers.clear();
    reopens = 0;
    slide->stop();
    hold->stop();
    settled = target = 0;
    offset = 0;
    kept.clear();
    rendering.clear();
    direction = 1;
    drawn.clear();
    pressed = dragging = false;
    wheelDelta = 0;
  }

  bool nearTarget(int page) const { return std::abs(page - target) <= 1; }
  bool inView(int page) const { return std::abs(page - offset) < 1.0; }

  // Whether the page needs no render (any more) at the current box: its
  // render for that box is in, or it ended a worker.
  bool hasRender(int page, QSize fitBox) const {
    if (stoppers.contains(page)) return true;
    const auto found = kept.constFind(page);
    return found != kept.constEnd() && found->box == fitBox;
  }

  // What the view says on the page (0-based) instead of it or over it.
  QString message(int page) const {
    if (stoppers.contains(page)) return rendererStoppedText();
    const Kept entry = kept.value(page);
    if (!entry.page.isNull()) return entry.textNotDrawn ? textNotDrawnText() : QString();
    if (entry.failure == Failure::failed) return pageNotShownText();
    // The document's worker ended and no other one serves it.
    if (phase == Phase::ready && document == 0) return rendererStoppedText();
    return {};
  }

  // Keeps the renders of the target, its neighbours and the pages in view,
  // and of the other pages those most recently shown at the current box up
  // to kSeenPagesBytes.
  void evict() {
    const QSize fitBox = box();
    QList<std::pair<quint64, int>> seen;  // (used, page) of the other pages
    for (auto it = kept.begin(); it != kept.end();) {
      if (nearTarget(it.key()) || inView(it.key())) {
        ++it;
      } else if (it->failure != Failure::none || it->page.isNull() || it->box != fitBox) {
        it = kept.erase(it);
      } else {
        seen.append({it->used, it.key()});
        ++it;
      }
    }
    std::sort(seen.begin(), seen.end(), std::greater<>());
    qint64 bytes = 0;
    for (const auto& [used, page] : seen) {
      bytes += kept[page].page.sizeInBytes();
      if (bytes > kSeenPagesBytes) kept.remove(page);
    }
  }

  // Asks for the renders the view needs. The target's comes first and
  // alone; once it is in, its neighbours are asked ahead (the way the user
  // turns first), behind anything asked later for a page in view. Pages
  // already rendered for this box, or on their way, are not asked again.
  void pump() {
    if (phase != Phase::ready || document == 0 || !q->isVisible() || count() == 0) return;
    const QSize fitBox = box();
    if (fitBox.isEmpty()) return;
    if (!hasRender(target, fitBox)) {
      request(target, fitBox, false);
      return;
    }
    for (const int page : {target + direction, target - direction}) {
      if (page < 0 || page >= count() || hasRender(page, fitBox)) continue;
      request(page, fitBox, true);
    }
  }

  void request(int page, QSize fitBox, bool ahead) {
    if (rendering.contains(page)) return;
    rendering.insert(page, document);
    renderPage(document, page, fitBox, q->devicePixelRatioF(), generation, ahead);
  }

  // The target moved: renders asked for pages no longer near it are
  // dropped before they begin (with the others not begun yet; those still
  // wanted are asked again as they come back).
  void dropPassedRenders() {
    for (auto it = rendering.cbegin(); it != rendering.cend(); ++it) {
      if (it.value() == document && !nearTarget(it.key())) {
        PdfRenderer::dropWaiting(document);
        return;
      }
    }
  }

  // The render laid on the page's paper: opaque, so drawing it is a copy.
  // The worker lays it there as it renders it; this is left to do only for
  // a render that comes without its paper.
  static QImage onPaper(const QImage& render) {
    if (!render.hasAlphaChannel()) return render;
    QImage paper(render.size(), QImage::Format_RGB32);
    paper.fill(palette::surface);
    QPainter painter(&paper);
    painter.drawImage(0, 0, render);
    painter.end();
    return paper;
  }

  QCoro::Task<void> renderPage(qint64 doc, int page, QSize fitBox, qreal dpr, quint64 gen,
                               bool ahead) {
    QPointer<PdfPageView> self(q);
    PdfPageImage rendered;
    bool ok = true;
    bool dropped = false;
    bool stopped = false;
    try {
      rendered = co_await PdfRenderer::render(doc, page, fitBox, ahead, palette::surface);
    } catch (const PlatformException& e) {
      ok = false;
      dropped = e.code() == QLatin1String("cancelled");
      stopped = e.code() == QLatin1String("worker-ended");
    } catch (const std::exception&) {
      ok = false;
    }
    if (!self || gen != generation) co_return;  // the view or its file is gone
    const bool current = doc == document;
    if (rendering.value(page, -1) == doc) rendering.remove(page);
    // A failure of a document opened anew since says nothing of the page.
    if (!ok && !current) co_return;
    if (ok) pageSizes.insert(page, rendered.pointSize);
    if (stopped) {
      stoppedOn(page);
    } else if (!dropped) {
      Kept& entry = kept[page];
      const bool currentBox = fitBox == box();
      if (ok && (currentBox || entry.page.isNull())) {
        // A render for an older size still beats an empty page until the
        // current one arrives.
        entry = Kept{onPaper(rendered.image), fitBox,    dpr, Failure::none,
                     rendered.textNotDrawn,   ++useClock};
      } else if (!ok && currentBox) {
        entry = Kept{QImage(), fitBox, dpr, Failure::failed, false, ++useClock};
      }
      evict();
    }
    pump();
    // A turn that waited for this page slides now.
    if (page == target && hold->isActive()) startSlide();
    refreshSpinner();
    // A page out of view changes nothing on screen; a running slide draws
    // its next frame anyway.
    if ((inView(page) || stopped) && slide->state() != QAbstractAnimation::Running) q->update();
  }

  // The render of `page` ended the document's worker, and the document with
  // it: the page says so, and the file is opened anew for the other pages.
  void stoppedOn(int page) {
    stoppers.insert(page);
    kept.remove(page);
    rendering.clear();  // what the ended worker still had fails "cancelled"
    document = 0;
    if (reopens >= kMaxReopens) return;
    ++reopens;
    document = PdfRenderer::newDocumentId();
    reopen(path, document, generation);
  }

  QCoro::Task<void> reopen(QString file, qint64 doc, quint64 gen) {
    QPointer<PdfPageView> self(q);
    bool ok = true;
    try {
      co_await PdfRenderer::open(file, doc);
    } catch (const std::exception&) {
      ok = false;
    }
    if (!self || gen != generation || doc != document) co_return;
    if (!ok) document = 0;  // its pages say the renderer stopped
    refreshSpinner();
    q->update();
  }

  // Opens `path` as `doc` and, when the view is on show, asks at once for
  // the first page too: the plug-in answers in order, so the page comes
  // right after the document without a round of its own.
  void start(const QString& file, qint64 doc) {
    path = file;
    document = doc;
    openDocument(file, doc, generation);
    askFirstPage();
  }

  // While the document opens, asks for its first page once the view is on
  // show at a size (a view given its document before it is shown, as the
  // file preview does, asks as it comes on show, not once the open is in).
  void askFirstPage() {
    if (phase != Phase::opening || document == 0 || !q->isVisible()) return;
    const QSize fitBox = box();
    if (fitBox.isEmpty() || rendering.contains(0) || kept.contains(0)) return;
    request(0, fitBox, false);
  }

  QCoro::Task<void> openDocument(QString file, qint64 doc, quint64 gen) {
    QPointer<PdfPageView> self(q);
    try {
      const PdfDocumentInfo info = co_await PdfRenderer::open(file, doc);
      if (!self || gen != generation) co_return;  // closed by the next open or the view's end
      pages = info.pageCount;
      firstPageSize = info.firstPageSize;
      phase = Phase::ready;
      refreshSpinner();
      pump();
      q->update();
      emit q->loaded(count());
    } catch (const std::exception& e) {
      if (!self || gen != generation) co_return;
      document = 0;  // nothing was opened
      phase = Phase::failed;
      failure = failureText(e);
      refreshSpinner();
      q->update();
      emit q->failed(failure);
    }
  }

  void refreshSpinner() {
    bool busy = phase == Phase::opening;
    if (phase == Phase::ready && target < count() && !hold->isActive()) {
      const Kept entry = kept.value(target);
      busy = entry.page.isNull() && entry.failure == Failure::none && message(target).isEmpty();
    }
    spinner->move((q->width() - spinner->width()) / 2, (q->height() - spinner->height()) / 2);
    spinner->setVisible(busy);
  }

  // Slides to `page` (0-based, clamped). A slide still running (or still
  // waiting for its page) ends at once on its page, and the new one starts
  // from there: a page further than one away is reached by a slide from its
  // neighbour, not through every page between. A page without its render
  // yet is waited for, kHoldMs at most, before the slide starts.
  void slideTo(int page) {
    if (count() == 0) return;
    page = std::clamp(page, 0, count() - 1);
    if (slide->state() == QAbstractAnimation::Running || hold->isActive()) {
      slide->stop();
      hold->stop();
      arrive();
    }
    const bool newTarget = page != target;
    if (newTarget) direction = page > target ? 1 : -1;
    target = page;
    if (std::abs(target - offset) > 1.0) offset = target > offset ? target - 1 : target + 1;
    if (newTarget) {
      if (kept.contains(target)) kept[target].used = ++useClock;
      dropPassedRenders();
      evict();
      pump();
      refreshSpinner();
    }
    if (std::abs(target - offset) >= 1e-6 && !hasRender(target, box()) &&
        kept.value(target).failure == Failure::none) {
      hold->start();
      refreshSpinner();
      return;
    }
    startSlide();
  }

  // Slides from where the pages stand to the target.
  void startSlide() {
    hold->stop();
    refreshSpinner();
    const qreal distance = std::abs(target - offset);
    if (distance < 1e-6) {
      settle();
      return;
    }
    settingUpSlide = true;
    slide->setStartValue(offset);
    slide->setEndValue(qreal(target));
    slide->setDuration(std::max(80, int(kSlideMs * distance)));
    settingUpSlide = false;
    slide->start();
  }

  void step(int delta) { slideTo(target + delta); }

  // Rests on the target; true when that is another page than before.
  bool arrive() {
    offset = target;
    const bool moved = settled != target;
    settled = target;
    if (moved) emit q->currentPageChanged(settled + 1);
    return moved;
  }

  // The slide has ended on the target.
  void settle() {
    arrive();
    evict();
    pump();
    refreshSpinner();
    q->update();
  }

  // The icon and `text` centred in `area` (the page's place).
  void paintPageFailure(QPainter& painter, const QRectF& area, const QString& text) {
    const int iconSize = 32;
    const text_styles::TextStyle style = text_styles::caption();
    const QFont font = style.font();
    const qreal textWidth = std::max<qreal>(1, area.width() - 2 * kMargin);
    const QRect textBounds = QFontMetrics(font).boundingRect(
        QRect(0, 0, int(textWidth), 10000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const qreal top = area.top() + (area.height() - iconSize - 8 - textBounds.height()) / 2;
    icons::paint(painter, QRectF(area.center().x() - iconSize / 2.0, top, iconSize, iconSize),
                 Icon::errorThin, palette::danger);
    painter.setFont(font);
    painter.setPen(style.color);
    painter.drawText(
        QRectF(area.left() + kMargin, top + iconSize + 8, textWidth, textBounds.height()),
        Qt::AlignHCenter | Qt::TextWordWrap, text);
  }

  // A band over the foot of the page (`area`) that says what the render
  // left out.
  void paintPageNotice(QPainter& painter, const QRectF& area, const QString& text) {
    const text_styles::TextStyle style = text_styles::caption();
    const QFont font = style.font();
    const int iconSize = 16;
    const qreal textWidth = std::max<qreal>(1, area.width() - 3 * 12 - iconSize);
    const QRect textBounds = QFontMetrics(font).boundingRect(
        QRect(0, 0, int(textWidth), 10000), Qt::AlignLeft | Qt::TextWordWrap, text);
    const qreal height = std::min(area.height(), qreal(textBounds.height() + 16));
    const QRectF band(area.left(), area.bottom() - height, area.width(), height);
    painter.fillRect(band, palette::withAlpha(palette::warning, 0.92));
    icons::paint(painter,
                 QRectF(band.left() + 12, band.center().y() - iconSize / 2.0, iconSize, iconSize),
                 Icon::info, palette::textTitle);
    painter.setFont(font);
    painter.setPen(palette::textTitle);
    painter.drawText(QRectF(band.left() + 24 + iconSize, band.top(), textWidth, band.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
  }

  void paintFailure(QPainter& painter) {
    const int iconSize = 48;
    const QFont font = text_styles::body().font();
    const int textWidth = std::max(1, std::min(q->width() - 2 * kMargin, 420));
    const QRect textBounds = QFontMetrics(font).boundingRect(
        QRect(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, failure);
    const int total = iconSize + 12 + textBounds.height();
    const int top = (q->height() - total) / 2;
    icons::paint(painter, QRectF((q->width() - iconSize) / 2.0, top, iconSize, iconSize),
                 Icon::errorThin, palette::danger);
    painter.setFont(font);
    painter.setPen(palette::textBody);
    painter.drawText(
        QRect((q->width() - textWidth) / 2, top + iconSize + 12, textWidth, textBounds.height()),
        Qt::AlignHCenter | Qt::TextWordWrap, failure);
  }
};

PdfPageView::PdfPageView(QWidget* parent) : QWidget(parent), d_(new Private(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

PdfPageView::~PdfPageView() {
  d_->slide->stop();
  d_->hold->stop();
  QObject::disconnect(d_->slide, nullptr, this, nullptr);
  QObject::disconnect(d_->hold, nullptr, this, nullptr);
  if (d_->document) PdfRenderer::close(d_->document);
  delete d_;
}

void PdfPageView::open(const QString& path) {
  d_->reset();
  d_->phase = Private::Phase::opening;
  d_->refreshSpinner();
  update();
  d_->start(path, PdfRenderer::newDocumentId());
}

int PdfPageView::pageCount() const { return d_->phase == Private::Phase::ready ? d_->count() : 0; }

int PdfPageView::currentPage() const { return d_->settled + 1; }

void PdfPageView::goToPage(int page) {
  if (d_->phase != Private::Phase::ready) return;
  d_->slideTo(page - 1);
}

QList<int> PdfPageView::keptPages() const {
  QList<int> pages;
  for (auto it = d_->kept.cbegin(); it != d_->kept.cend(); ++it)
    if (!it->page.isNull()) pages.append(it.key() + 1);
  return pages;
}

QString PdfPageView::pageMessage(int page) const {
  if (d_->phase != Private::Phase::ready) return {};
  return d_->message(page - 1);
}

QSize PdfPageView::sizeHint() const { return {600, 800}; }

void PdfPageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The view draws every pixel itself (it is opaque): the ground around the
  // pages, then the pages over it, so a frame of a slide repaints nothing
  // beneath the view.
  QRegion ground(event->rect());
  QList<std::pair<int, QRectF>> shown;  // the pages in view and where
  if (d_->phase == Private::Phase::ready) {
    const int first = std::max(0, int(std::floor(d_->offset)));
    const int last = std::min(d_->count() - 1, int(std::ceil(d_->offset)));
    for (int page = first; page <= last; ++page) {
      const QRectF area = d_->pageRect(page);
      if (area.isEmpty() || !area.intersects(QRectF(event->rect()))) continue;
      shown.append({page, area});
      // What the page covers in whole pixels, so that no pixel stays unpainted.
      const QPoint from(int(std::ceil(area.left())), int(std::ceil(area.top())));
      const QPoint to(int(std::floor(area.right())), int(std::floor(area.bottom())));
      if (to.x() > from.x() && to.y() > from.y()) ground -= QRect(from, to - QPoint(1, 1));
    }
  }
  for (const QRect& part : ground) painter.fillRect(part, palette::surface);
  if (d_->phase == Private::Phase::failed) {
    d_->paintFailure(painter);
    return;
  }

  QList<int> firstDrawn;
  for (const auto& [page, area] : std::as_const(shown)) {
    const Private::Kept entry = d_->kept.value(page);
    const QString message = d_->message(page);
    if (!entry.page.isNull()) {
      painter.save();
      if (entry.box == d_->box()) {
        // One image pixel a device pixel, copied at device coordinates:
        // nothing is scaled, whatever the device pixel ratio.
        const qreal dpr = devicePixelRatioF();
        painter.scale(1 / dpr, 1 / dpr);
        painter.drawImage(QPointF(std::round(area.left() * dpr), std::round(area.top() * dpr)),
                          entry.page);
      } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, entry.page);
      }
      painter.restore();
      if (!message.isEmpty()) d_->paintPageNotice(painter, area, message);
      if (!d_->drawn.contains(page)) {
        d_->drawn.insert(page);
        firstDrawn.append(page + 1);
      }
    } else {
      painter.fillRect(area, palette::surface);
      if (!message.isEmpty()) d_->paintPageFailure(painter, area, message);
    }
    painter.setPen(QPen(palette::border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(-0.5, -0.5, 0.5, 0.5));
  }
  painter.end();
  for (const int page : firstDrawn) emit pageDrawn(page);
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  d_->refreshSpinner();
  d_->askFirstPage();
  d_->pump();
}

void PdfPageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  d_->refreshSpinner();
  d_->askFirstPage();
  d_->pump();
}

void PdfPageView::keyPressEvent(QKeyEvent* event) {
  if (d_->phase != Private::Phase::ready) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      d_->step(-1);
      break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      d_->step(1);
      break;
    case Qt::Key_Home:
      d_->slideTo(0);
      break;
    case Qt::Key_End:
      d_->slideTo(d_->count() - 1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void PdfPageView::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
  if (d_->phase != Private::Phase::ready || delta == 0) {
    event->ignore();
    return;
  }
  // A turn the other way starts afresh.
  if ((delta > 0) != (d_->wheelDelta > 0)) d_->wheelDelta = 0;
  d_->wheelDelta += delta;
  // Up or left goes back, down or right goes on.
  while (d_->wheelDelta >= kWheelStep) {
    d_->wheelDelta -= kWheelStep;
    d_->step(-1);
  }
  while (d_->wheelDelta <= -kWheelStep) {
    d_->wheelDelta += kWheelStep;
    d_->step(1);
  }
  event->accept();
}

void PdfPageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || d_->phase != Private::Phase::ready || d_->count() == 0) {
    event->ignore();
    return;
  }
  d_->pressed = true;
  d_->dragging = false;
  d_->pressPos = event->position();
  d_->slide->stop();
  d_->hold->stop();
  d_->pressOffset = d_->offset;
  d_->pressClock.start();
  event->accept();
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event) {
  if (!d_->pressed || width() <= 0) {
    event->ignore();
    return;
  }
  const qreal dx = event->position().x() - d_->pressPos.x();
  if (!d_->dragging && std::abs(dx) < QApplication::startDragDistance()) return;
  d_->dragging = true;
  d_->offset = std::clamp(d_->pressOffset - dx / width(), -kOverdrag, d_->count() - 1 + kOverdrag);
  update();
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event) {
  if (!d_->pressed || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  d_->pressed = false;
  if (!d_->dragging) {
    // A click: finish a slide it may have stopped, and leave the click to
    // the widgets below.
    d_->slideTo(d_->target);
    event->ignore();
    return;
  }
  d_->dragging = false;
  const qreal dx = event->position().x() - d_->pressPos.x();
  const qreal speed = dx / std::max<qint64>(1, d_->pressClock.elapsed());
  const int from = int(std::lround(d_->pressOffset));
  int to = from;
  if (dx <= -width() * kSwipeFraction || speed <= -kSwipeSpeed)
    to = from + 1;
  else if (dx >= width() * kSwipeFraction || speed >= kSwipeSpeed)
    to = from - 1;
  d_->slideTo(to);
  event->accept();
}

}  // namespace vexo
