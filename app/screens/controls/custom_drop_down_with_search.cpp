/*
 * Implements the disease picker. The field paints itself scaled, bordered and shadowed by one
 * animation value. Opening the picker builds an Overlay over the top-level window that holds a
 * Panel scroll area placed just under the field. The Panel borrows the field's search QLineEdit
 * into its viewport, filters its copy of the rows by lower-cased title, paints only the rows in
 * the exposed area, and reports clicks back through chooseShownRow or chooseCreate. removePanel
 * hands the search input back before the overlay is deleted later, and the overlay's destroyed
 * signal clears the field's pointers when the window removes the overlay first.
 */
#include "controls/custom_drop_down_with_search.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStringList>
#include <QVariantAnimation>
#include <QVector>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

// This is the scale of the active field; fieldRect leaves room on both sides so that the grown
// shape stays inside the widget.
constexpr qreal kZoom = 1.02;
constexpr qreal kRadius = 12;
constexpr int kFieldHeight = 56;
constexpr int kMarginY = 2;  // room for the zoom above and below the box
constexpr int kPaddingX = 16;
constexpr int kArrowSize = 24;

// Inside the panel.
constexpr int kInset = 2;       // the border
constexpr int kContentPad = 8;  // around the search input
constexpr int kSearchHeight = 44;
// The search block is 44 + 2 * 8 = 60 high, so shown row i starts at content y = 60 + 48 * i, and
// the create row follows the last shown row.
constexpr int kSearchBlock = kSearchHeight + 2 * kContentPad;
constexpr int kRowPadX = 16;

const QColor& activeBorder() { return palette::richBlack; }
const QColor& restBorder() { return palette::lineGray; }

// The soft shadow of the active field and of the panel: a few widening,
// fading outlines below the shape.
void paintSoftShadow(QPainter& p, const QRectF& box, qreal radius, qreal strength) {
  // At rest the field passes a strength of 0, so no shadow is drawn.
  if (strength <= 0) return;
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = 1; i <= 6; ++i) {
    const qreal grow = i;
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(-grow, -grow + 2, grow, grow + 2), radius + grow,
                        radius + grow);
    // Six rings grow by one pixel each and sit 2 pixels lower. Their alpha falls from 0.035 *
    // strength for the first ring to a sixth of that for the sixth, and the overlapping fills add
    // up, so the shadow is darkest next to the shape.
    p.setBrush(palette::withAlpha(palette::black, 0.035 * strength * (7 - i) / 6.0));
    p.drawPath(ring);
  }
  p.restore();
}

}  // namespace

// ---- The panel ------------------------------------------------------------------

// The list panel: a white box with the active field's border, its content
// scrolling under a scrollbar: the search input, the shown rows, the create
// row. Rows are painted; only those in view are drawn.
class CustomDropDownWithSearch::Panel : public QAbstractScrollArea {
 public:
  // The constructor keeps the rows and builds lower_ in the same order, so one index addresses
  // both; a missing title counts as empty text. The search input is moved into the viewport so
  // that it scrolls with the rows.
  Panel(CustomDropDownWithSearch* owner, QList<Disease> rows, QLineEdit* search, QWidget* parent)
      : QAbstractScrollArea(parent), owner_(owner), rows_(std::move(rows)), search_(search) {
    setObjectName(QStringLiteral("diseasePanel"));
    setFrameShape(QFrame::NoFrame);
    // The margins keep the viewport 2 pixels inside the overlay's drawn border, with 4 more pixels
    // at the top and the bottom.
    setContentsMargins(kInset, kInset + 4, kInset, kInset + 4);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    verticalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setStyleSheet(palette::sheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: @gray300; border-radius: 3px; min-height: 24px; "
        "}"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")));
    lower_.reserve(rows_.size());
    for (const Disease& d : rows_) lower_.append(d.title.value_or(QString()).toLower());
    rowFont_ = text_styles::montserrat(15, 500);
    search_->setParent(viewport());
    search_->show();
    // Filtering at once applies any search text kept from an earlier opening.
    filter(search_->text());
  }

  // The rows whose lower-cased title holds the lower-cased text; every row
  // while the text is empty.
  void filter(const QString& text) {
    const QString query = text.toLower();
    // An empty query shows every row, in the original order.
    if (query.isEmpty()) {
      shown_.resize(rows_.size());
      for (int i = 0; i < rows_.size(); ++i) shown_[i] = i;
    } else if (!query_.isEmpty() && query.contains(query_)) {
      // A longer text keeps only rows that the shorter one kept.
      shown_.removeIf([&](int i) { return !lower_[i].contains(query); });
    } else {
      // A query that does not extend the previous one, such as going from "can" to "an", rescans
      // every row. Going from "ca" to "can" instead narrows the current list in place, because
      // every title containing "can" also contains "ca".
      shown_.clear();
      for (int i = 0; i < lower_.size(); ++i)
        if (lower_[i].contains(query)) shown_.append(i);
    }
    // The query is kept for the next call's narrowing test. Hover is reset because row indexes now
    // refer to other diseases.
    query_ = query;
    hover_ = -1;
    updateRange();
    viewport()->update();
  }

  int shownCount() const { return int(shown_.size()); }
  const Disease& shownDisease(int index) const { return rows_[shown_[index]]; }
  QStringList shownTitles() const {
    QStringList titles;
    titles.reserve(shown_.size());
    for (int i : shown_) titles.append(rows_[i].title.value_or(QString()));
    return titles;
  }
  // The content height covers the search block, each shown row and the create row. For example, 10
  // shown rows give 60 + 11 * 48 = 588.
  int contentHeight() const { return kSearchBlock + (int(shown_.size()) + 1) * kRowHeight; }

  // The search input goes back to its owner before the panel goes.
  void releaseSearch() {
    // The guard makes a second call do nothing once the input has been handed back.
    if (!search_) return;
    search_->hide();
    // Reparenting to the owner keeps the input alive when the overlay, and the panel with it, are
    // deleted later.
    search_->setParent(owner_);
    search_ = nullptr;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    const QRect area = event->rect();
    // Rows from the first in view to the last (the create row is index n).
    const int firstY = qMax(0, area.top() + offset - kSearchBlock);
    const int first = firstY / kRowHeight;
    // The last index is capped at the shown count, which is the index of the create row.
    const int last = qMin(int(shown_.size()), (area.bottom() + offset - kSearchBlock) / kRowHeight);
    p.setFont(rowFont_);
    const QFontMetrics metrics(rowFont_);
    for (int i = first; i <= last; ++i) {
      const QRect row(0, kSearchBlock + i * kRowHeight - offset, width, kRowHeight);
      if (i == hover_) p.fillRect(row, palette::slate50);
      if (i < shown_.size()) {
        const QString title = rows_[shown_[i]].title.value_or(QString());
        const QRect text = row.adjusted(kRowPadX, 0, -kRowPadX, -1);
        p.setPen(palette::gray800);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(title, Qt::ElideRight, text.width()));
        // Each disease row gets a 1-pixel divider along its bottom, inset 8 pixels at each end;
        // the create row gets none.
        p.fillRect(QRect(row.left() + kRowPadX / 2, row.bottom(), width - kRowPadX, 1),
                   palette::gray200);
      } else {
        const QRect iconBox(row.left() + kRowPadX, row.center().y() - 10, 20, 20);
        icons::paint(p, iconBox, Icon::addCircle, palette::richBlack);
        p.setPen(palette::richBlack);
        p.drawText(row.adjusted(kRowPadX + 30, 0, -kRowPadX, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Create new Disease"));
      }
    }
  }

  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
  }

  // The override does not call the base scroll, so the viewport is repainted in full at the new
  // offset. It also moves the search input, which sits in viewport coordinates.
  void scrollContentsBy(int, int) override {
    placeSearch();
    viewport()->update();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const int at = rowAt(event->position().toPoint());
    if (at != hover_) {
      hover_ = at;
      viewport()->update();
    }
  }

  void leaveEvent(QEvent*) override {
    if (hover_ < 0) return;
    hover_ = -1;
    viewport()->update();
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Only a left press records a row; any other button clears the press.
    pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    const int at = rowAt(event->position().toPoint());
    // std::exchange clears the recorded press whatever happens next, so a release without its own
    // press can never match a row.
    const int pressed = std::exchange(pressed_, -1);
    if (event->button() != Qt::LeftButton || at < 0 || at != pressed) return;
    // An index equal to the shown count is the create row.
    if (at < shown_.size())
      owner_->chooseShownRow(at);
    else
      owner_->chooseCreate();
  }

 private:
  // The row under a viewport point: an index of the shown rows, the
  // number of shown rows for the create row, -1 for none.
  int rowAt(const QPoint& point) const {
    // Viewport y is converted to content y below the search block. For example, y = 100 at offset
    // 0 gives 40, which is row 0; y = 50 falls in the search block and gives -1.
    const int y = point.y() + verticalScrollBar()->value() - kSearchBlock;
    if (y < 0 || point.x() < 0 || point.x() >= viewport()->width()) return -1;
    const int index = y / kRowHeight;
    // Points below the create row, in the empty space under a short list, give -1.
    return index <= shown_.size() ? index : -1;
  }

  void updateRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // When the content fits, the range is 0 and ScrollBarAsNeeded hides the bar.
    bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
    placeSearch();
  }

  void placeSearch() {
    if (!search_) return;
    // The input's y follows the scroll offset, so it scrolls out of view with the rows.
    search_->setGeometry(kContentPad, kContentPad - verticalScrollBar()->value(),
                         viewport()->width() - 2 * kContentPad, kSearchHeight);
  }

  CustomDropDownWithSearch* owner_;
  QList<Disease> rows_;
  // lower_ matches rows_ index by index; shown_ holds indexes into rows_, in their original order.
  QStringList lower_;
  QVector<int> shown_;
  QString query_;  // the lower-cased text the shown rows match
  QLineEdit* search_;
  QFont rowFont_;
  int hover_ = -1;
  int pressed_ = -1;
};

// ---- The layer over the window ---------------------------------------------------

// Covers the whole window above every screen, draws the panel's shadow and
// closes the panel on a click outside it.
class CustomDropDownWithSearch::Overlay : public QWidget {
 public:
  // The layer is a child of the window and covers its rect; the owner's eventFilter keeps it at
  // the window's size.
  Overlay(CustomDropDownWithSearch* owner, QWidget* window) : QWidget(window), owner_(owner) {
    setObjectName(QStringLiteral("diseaseOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
  }
  QRect panelBox;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The shadow and the box are drawn once; a keystroke redraws only a
    // piece of them under the rows.
    const QRect area = panelBox.adjusted(-8, -8, 8, 10);
    const qreal ratio = devicePixelRatioF();
    // The pixmap is rebuilt only when it is missing or the device pixel ratio changes. panelBox is
    // set once, in _createOverlay, before the first paint.
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
      picture_ = QPixmap((QSizeF(area.size()) * ratio).toSize());
      picture_.setDevicePixelRatio(ratio);
      picture_.fill(Qt::transparent);
      QPainter p(&picture_);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF box(panelBox.translated(-area.topLeft()));
      paintSoftShadow(p, box, kRadius, 1.0);
      QPainterPath shape;
      // The shape is inset by 1 so that the 2-pixel pen stays inside the box.
      shape.addRoundedRect(box.adjusted(1, 1, -1, -1), kRadius, kRadius);
      p.fillPath(shape, palette::white);
      p.setPen(QPen(activeBorder(), 2.0));
      p.drawPath(shape);
    }
    QPainter p(this);
    const QRect exposed = event->rect() & area;
    if (exposed.isEmpty()) return;
    // Only the exposed part is copied. Its source rectangle is scaled by the ratio because the
    // pixmap holds device pixels.
    p.drawPixmap(exposed, picture_,
                 QRectF(QPointF(exposed.topLeft() - area.topLeft()) * ratio,
                        QSizeF(exposed.size()) * ratio));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The Panel child covers the box and takes presses there, so a press on the layer outside the
    // box closes the panel.
    if (!panelBox.contains(event->position().toPoint())) owner_->closePanel();
  }

 private:
  CustomDropDownWithSearch* owner_;
  QPixmap picture_;
};

// ---- The field --------------------------------------------------------------------

CustomDropDownWithSearch::CustomDropDownWithSearch(Items items, std::optional<Disease> selected,
                                                   std::function<void(const Disease&)> onChanged,
                                                   std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      selected_(std::move(selected)),
      onChanged_(std::move(onChanged)),
      onCreate_(std::move(onCreate)) {
  setObjectName(QStringLiteral("CustomDropDownWithSearch"));
  setCursor(Qt::PointingHandCursor);
  // The field is 56 high, plus 2 pixels above and below for the zoom, 60 in all.
  setFixedHeight(kFieldHeight + 2 * kMarginY);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  // The search input is created once, hidden, and lent to each new Panel, so its text carries over
  // from one opening to the next.
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("diseaseSearch"));
  search_->hide();
  search_->setPlaceholderText(QStringLiteral("Search here..."));
  search_->setFont(text_styles::montserrat(14, 500));
  search_->addAction(icons::icon(Icon::search, palette::gray500, 20), QLineEdit::TrailingPosition);
  search_->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { background: @white; color: @gray800; border: 1px solid @gray300;"
                     " border-radius: 8px; padding: 0 6px 0 10px; }"
                     "QLineEdit:focus { border: 1.5px solid @richBlack; }")));
  QPalette searchPalette = search_->palette();
  searchPalette.setColor(QPalette::PlaceholderText, palette::hintGray);
  search_->setPalette(searchPalette);
  // Typing while the panel is closed only changes the text, because applyFilter does nothing
  // without a panel.
  connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });

  // The animation runs from 0 at rest to 1 when active. Every change repaints, so the scale,
  // border width, border colour and shadow all follow it.
  _animationController = new QVariantAnimation(this);
  _animationController->setStartValue(0.0);
  _animationController->setEndValue(1.0);
  _animationController->setDuration(200);
  _animationController->setEasingCurve(QEasingCurve::InOutCubic);
  connect(_animationController, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Closing while open takes down the overlay and gives the search input back, so the input is not
// left inside the window's layer.
CustomDropDownWithSearch::~CustomDropDownWithSearch() { removePanel(); }

void CustomDropDownWithSearch::setSelected(const std::optional<Disease>& selected) {
  selected_ = selected;
  update();
}

bool CustomDropDownWithSearch::isOpen() const { return panel_ != nullptr; }
QWidget* CustomDropDownWithSearch::panel() const { return panel_; }
QLineEdit* CustomDropDownWithSearch::searchInput() const { return search_; }

QStringList CustomDropDownWithSearch::visibleRowTitles() const {
  return panel_ ? panel_->shownTitles() : QStringList();
}

QString CustomDropDownWithSearch::fieldText() const {
  return selected_ ? selected_->title.value_or(QString()) : QStringLiteral("Select Disease");
}

qreal CustomDropDownWithSearch::scale() const {
  // A value of 0.5 gives 1.01, and 1 gives 1.02.
  return 1.0 + (kZoom - 1.0) * _animationController->currentValue().toDouble();
}

qreal CustomDropDownWithSearch::borderWidth() const {
  // The border width runs from 1.5 at rest to 2.0 when active.
  return 1.5 + 0.5 * _animationController->currentValue().toDouble();
}

QRectF CustomDropDownWithSearch::fieldRect() const {
  // The side margin leaves half the zoom growth plus 1 pixel. For example, a 300-wide widget gives
  // a margin of 300 * 0.02 / 2 + 1 = 4, so the box is 292 wide.
  const qreal marginX = width() * (kZoom - 1.0) / 2 + 1;
  return QRectF(marginX, kMarginY, width() - 2 * marginX, kFieldHeight);
}

QSize CustomDropDownWithSearch::sizeHint() const { return {280, kFieldHeight + 2 * kMarginY}; }

void CustomDropDownWithSearch::setActive(bool active) {
  active_ = active;
  _animationController->setDirection(active ? QAbstractAnimation::Forward
                                            : QAbstractAnimation::Backward);
  // A running animation only turns around, so a quick close shrinks back from its current value
  // instead of jumping to an end.
  if (_animationController->state() != QAbstractAnimation::Running) _animationController->start();
  update();
}

void CustomDropDownWithSearch::toggle() {
  if (panel_) {
    closePanel();
    return;
  }
  if (!window()) return;
  _createOverlay();
  setActive(true);
  emit openChanged(true);
}

void CustomDropDownWithSearch::_createOverlay() {
  QWidget* top = window();
  // The field as it is now, in the window; the panel stays there until it closes.
  const QRectF field = fieldRect();
  // The panel box is measured once, in window coordinates: at the resting field's bottom-left
  // corner, kPanelGap below it and as wide as the field's box.
  const QPoint origin = mapTo(top, field.bottomLeft().toPoint());
  const QRect box(origin.x(), origin.y() + kPanelGap, qRound(field.width()), kPanelHeight);

  auto* overlay = new Overlay(this, top);
  overlay->panelBox = box;
  overlay_ = overlay;
  // If the window destroys the overlay before removePanel does, the field forgets the overlay and
  // the panel inside it. The comparison skips an older overlay, because removePanel has already
  // cleared overlay_ for it.
  connect(overlay, &QObject::destroyed, this, [this, overlay] {
    if (overlay_ == overlay) {
      overlay_ = nullptr;
      panel_ = nullptr;
    }
  });
  // The window is watched for resizes so that the layer can stretch with it.
  top->installEventFilter(this);
  // The rows are read again at each opening; without an items callback the panel shows only the
  // create row.
  panel_ = new Panel(this, items_ ? items_() : QList<Disease>(), search_, overlay);
  panel_->setGeometry(box);
  overlay->show();
  overlay->raise();
}

void CustomDropDownWithSearch::applyFilter() {
  if (panel_) panel_->filter(search_->text());
}

void CustomDropDownWithSearch::removePanel() {
  if (!overlay_) return;
  QWidget* overlay = std::exchange(overlay_, nullptr);
  // The input is taken back before deleteLater; otherwise it would be deleted along with the
  // panel's viewport.
  if (panel_) panel_->releaseSearch();
  panel_ = nullptr;
  if (overlay->parentWidget()) overlay->parentWidget()->removeEventFilter(this);
  // Closing may start from a click inside the panel: it goes once that click is over.
  overlay->hide();
  overlay->deleteLater();
}

void CustomDropDownWithSearch::closePanel() {
  // When the panel is already closed, this does nothing and sends no second openChanged(false).
  if (!panel_) return;
  removePanel();
  setActive(false);
  emit openChanged(false);
}

void CustomDropDownWithSearch::chooseShownRow(int index) {
  if (!panel_ || index < 0 || index >= panel_->shownCount()) return;
  // The disease is copied before the callback runs, because the callback may change or remove the
  // panel.
  const Disease chosen = panel_->shownDisease(index);
  // onChanged_ may destroy this field; the QPointer shows whether it still exists before the panel
  // is closed.
  QPointer<CustomDropDownWithSearch> self(this);
  if (onChanged_) onChanged_(chosen);
  if (self) self->closePanel();
}

void CustomDropDownWithSearch::chooseCreate() {
  // The panel is closed and the field deactivated before onCreate_ runs.
  if (panel_) closePanel();
  if (onCreate_) onCreate_();
}

bool CustomDropDownWithSearch::eventFilter(QObject* watched, QEvent* event) {
  // The layer follows the window's size; the panel stays where it was measured.
  if (overlay_ && watched == overlay_->parentWidget() && event->type() == QEvent::Resize)
    overlay_->setGeometry(overlay_->parentWidget()->rect());
  // The event always continues on to the window.
  return QWidget::eventFilter(watched, event);
}

void CustomDropDownWithSearch::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) toggle();
}

void CustomDropDownWithSearch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal t = _animationController->currentValue().toDouble();
  const QRectF base = fieldRect();
  // The whole field drawn scaled about its centre.
  p.translate(base.center());
  p.scale(scale(), scale());
  p.translate(-base.center());

  // The shadow strength follows the animation, so at rest no shadow is drawn.
  paintSoftShadow(p, base, kRadius, t);
  const qreal width = borderWidth();
  QPainterPath shape;
  // The shape is inset by half the pen width so that the stroke stays inside the field's box.
  shape.addRoundedRect(base.adjusted(width / 2, width / 2, -width / 2, -width / 2), kRadius,
                       kRadius);
  p.fillPath(shape, palette::white);
  // The border colour moves from the resting grey to the active black as t goes from 0 to 1.
  p.setPen(QPen(palette::blend(restBorder(), activeBorder(), t), width));
  p.drawPath(shape);

  const QRectF arrow(base.right() - kPaddingX - kArrowSize, base.center().y() - kArrowSize / 2.0,
                     kArrowSize, kArrowSize);
  icons::paint(p, arrow, panel_ ? Icon::expandLess : Icon::expandMore, palette::gray700);

  const QFont font = text_styles::montserrat(15, 500);
  p.setFont(font);
  p.setPen(selected_ ? palette::gray800 : palette::hintGray);
  // The text runs from 16 pixels inside the left edge to 8 pixels before the arrow, and longer
  // titles are elided at the right.
  const QRectF text(base.left() + kPaddingX, base.top(), arrow.left() - 8 - base.left() - kPaddingX,
                    base.height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(font).elidedText(fieldText(), Qt::ElideRight, int(text.width())));
}

}  // namespace vexo
