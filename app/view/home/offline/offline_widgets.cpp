/*
 * Provides the shared widgets of the offline pages. showDialog and closeDialog show content on a
 * ui::Navigator and carry a result back, which CountConfirmDialog turns into a yes or no. It also
 * provides a multi-line eliding label, linear and ring progress, a pill-shaped task indicator, a
 * search field, and a selection bar that slides open and re-emits its buttons as signals. LazyGrid
 * keeps widgets only for the cells in view, moves the ones that leave the view to a spare pile,
 * reuses them, and fills each one through a bind callback.
 */
#include "view/home/offline/offline_widgets.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "view/home/offline/offline_icons.h"
#include "view/look/palette.h"
#include "view/look/text_styles.h"

namespace vexo {

namespace offline_ui {
// With no navigator, the content is deleted and an invalid QVariant is returned. The stored result
// is used when the route has already finished; otherwise the coroutine waits for the finished
// signal.
QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, bool barrierDismissible) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator) {
    delete content;
    co_return QVariant();
  }
  ui::Route* route = navigator->showDialog(content, barrierDismissible);
  QPointer<ui::Route> guard(route);
  QVariant result = route->result();
  if (!route->isFinished()) result = co_await qCoro(route, &ui::Route::finished);
  co_return result;
}

void closeDialog(QWidget* content, const QVariant& result) {
  // Does nothing when the content has no navigator. CountConfirmDialog's buttons pass a bool
  // through here.
  if (ui::Navigator* navigator = ui::Navigator::of(content)) navigator->popRoute(content, result);
}

}  // namespace offline_ui

// ---- ElidedLabel -------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& text, int maxLines, const QFont& font, const QColor& color,
                         QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(maxLines), color_(color) {
  setFont(font);
  // The width is ignored as a hint and comes from the layout, while heightForWidth lets the layout
  // ask how tall the text is at that width.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // New text can change the number of lines and so the height.
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

QStringList ElidedLabel::layoutLines(int width) const {
  QStringList lines;
  if (text_.isEmpty() || width <= 0) return lines;
  const QFontMetrics metrics(font());
  QTextLayout layout(text_, font());
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const QString piece = text_.mid(line.textStart(), line.textLength());
    if (lines.size() == maxLines_ - 1) {
      // The last line takes the rest, cut with an ellipsis.
      lines << metrics.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << piece.trimmed();
  }
  layout.endLayout();
  return lines;
}

QStringList ElidedLabel::shownLines() const { return layoutLines(width()); }

int ElidedLabel::heightForWidth(int width) const {
  // At least one line is counted, so empty text still reserves one line. For example, 3 lines with
  // a line spacing of 18 give 54.
  const int lines = qMax<int>(1, int(layoutLines(width).size()));
  return lines * QFontMetrics(font()).lineSpacing();
}

QSize ElidedLabel::sizeHint() const {
  // The width hint is the whole text on one line. The height is measured at the current width, or
  // at 50 when the widget is narrower, for example before its first layout.
  return {QFontMetrics(font()).horizontalAdvance(text_), heightForWidth(qMax(width(), 50))};
}

QSize ElidedLabel::minimumSizeHint() const { return {10, QFontMetrics(font()).lineSpacing()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(color_);
  p.setFont(font());
  const int spacing = QFontMetrics(font()).lineSpacing();
  int y = 0;
  for (const QString& line : layoutLines(width())) {
    // Each line gets a band one line-spacing tall and is centred vertically in it.
    p.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += spacing;
  }
}

// ---- LinearBar -------------------------------------------------------------

LinearBar::LinearBar(int height, const QColor& color, const QColor& track, QWidget* parent)
    : QWidget(parent), color_(color), track_(track) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearBar::setValue(double value) {
  // The value is clamped first, so 1.4 is stored as 1. A value equal to the current one is not
  // repainted.
  value = qBound(0.0, value, 1.0);
  if (value == value_) return;
  value_ = value;
  update();
}

void LinearBar::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void LinearBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A radius of half the height gives round ends.
  const qreal r = height() / 2.0;
  p.setBrush(track_);
  p.drawRoundedRect(QRectF(rect()), r, r);
  if (value_ > 0) {
    p.setBrush(color_);
    // The fill is never narrower than it is tall, so its rounded ends do not collapse. For
    // example, width 200, height 6 and value 0.01 give 2 pixels, which is raised to 6.
    p.drawRoundedRect(QRectF(0, 0, qMax<qreal>(height(), width() * value_), height()), r, r);
  }
}

// ---- ProgressRing -------------------------------------------------------------

ProgressRing::ProgressRing(int size, qreal stroke, const QColor& color, const QColor& track,
                           QWidget* parent)
    : QWidget(parent), size_(size), stroke_(stroke), color_(color), track_(track) {
  setFixedSize(size, size);
  // Clicks pass through to the parent, such as TaskIndicator.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressRing::setValue(double value) {
  value = qBound(0.0, value, 1.0);
  if (value == value_) return;
  value_ = value;
  update();
}

void ProgressRing::setColors(const QColor& color, const QColor& track) {
  if (color == color_ && track == track_) return;
  color_ = color;
  track_ = track;
  update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The circle is inset by half the stroke so the pen stays inside the widget; size 18 with stroke
  // 2.5 gives a circle 15.5 across.
  const QRectF r = QRectF(rect()).adjusted(stroke_ / 2, stroke_ / 2, -stroke_ / 2, -stroke_ / 2);
  p.setPen(QPen(track_, stroke_));
  p.drawEllipse(r);
  p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
  // Angles are in sixteenths of a degree. The arc starts at 90 degrees (the top), and a negative
  // span runs clockwise, so a value of 0.25 gives -1440, a quarter turn.
  p.drawArc(r, 90 * 16, -int(value_ * 360 * 16));
}

// ---- TaskIndicator -----------------------------------------------------------

TaskIndicator::TaskIndicator(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("taskIndicator"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 14, 6);
  row->setSpacing(8);
  ring_ =
      new ProgressRing(18, 2.5, palette::accent, palette::withAlpha(palette::accent, 0.2), this);
  row->addWidget(ring_);
  label_ = new QLabel(this);
  label_->setFont(text_styles::appFace(13, 600));
  label_->setStyleSheet(QStringLiteral("color: %1;").arg(palette::accent.name()));
  row->addWidget(label_);
  // Stays hidden until setState reports active or failed tasks.
  hide();
}

void TaskIndicator::setState(int activeCount, double progress, int failedCount) {
  // A failure is shown only when nothing is active. With 2 active and 1 failed the indicator reads
  // "2 active"; with 0 active and 1 failed it reads "1 failed" in the danger colour with a full
  // ring.
  const bool failure = activeCount <= 0 && failedCount > 0;
  // The indicator is recoloured only when the failure state flips.
  if (failure != failure_) {
    failure_ = failure;
    const QColor accent = failure ? palette::danger : palette::accent;
    ring_->setColors(accent, palette::withAlpha(accent, 0.2));
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    update();
  }
  if (failure) {
    ring_->setValue(1.0);
    label_->setText(QString::number(failedCount) + QStringLiteral(" failed"));
  } else {
    ring_->setValue(progress);
    label_->setText(QString::number(activeCount) + QStringLiteral(" active"));
  }
  // Hidden when both counts are zero.
  setVisible(activeCount > 0 || failedCount > 0);
}

QString TaskIndicator::text() const { return label_->text(); }
double TaskIndicator::progress() const { return ring_->value(); }

// The size hint comes from the ring-and-label layout, so the pill fits its contents.
QSize TaskIndicator::sizeHint() const { return layout()->sizeHint(); }

void TaskIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The shape is inset half a pixel so the 1-pixel border lies on pixel centres; a radius of half
  // the height makes the pill shape.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                       height() / 2.0);
  const QColor accent = failure_ ? palette::danger : palette::accent;
  // The fill is stronger under the mouse: 16% alpha instead of 10%.
  p.fillPath(shape,
             underMouse() ? palette::withAlpha(accent, 0.16) : palette::withAlpha(accent, 0.1));
  p.setPen(QPen(palette::withAlpha(accent, 0.3), 1));
  p.drawPath(shape);
}

// ---- OfflineSearchField ------------------------------------------------------

OfflineSearchField::OfflineSearchField(const QString& hint, int height, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("searchField"));
  setFixedHeight(height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 8, 0);
  row->setSpacing(10);
  row->addWidget(new OfflineIconView(OfflineIcon::search, 20, palette::textFaint, this));
  input_ = new QLineEdit(this);
  input_->setPlaceholderText(hint);
  input_->setFrame(false);
  input_->setFont(text_styles::appFace(14));
  input_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                            .arg(palette::textTitle.name()));
  row->addWidget(input_, 1);
  auto* clear = new QToolButton(this);
  clear->setObjectName(QStringLiteral("searchClear"));
  clear->setIcon(offline_icons::icon(OfflineIcon::close, palette::textMuted, 18));
  clear->setIconSize(QSize(18, 18));
  clear->setCursor(Qt::PointingHandCursor);
  clear->setAutoRaise(true);
  clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
  clear->hide();
  clear_ = clear;
  row->addWidget(clear);
  // The clear button shows only while there is text, and the field re-emits every change.
  connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    emit textChanged(text);
  });
  // Clearing the input fires textChanged with empty text, which hides the button and passes the
  // empty query on.
  connect(clear, &QToolButton::clicked, input_, &QLineEdit::clear);
}

void OfflineSearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(shape, palette::surface);
  // The border becomes the accent colour and 1.5 pixels wide while the input has focus.
  p.setPen(
      QPen(input_->hasFocus() ? palette::accent : palette::border, input_->hasFocus() ? 1.5 : 1));
  p.drawPath(shape);
}

// ---- SelectionBar ------------------------------------------------------------

namespace {

QPushButton* barAction(const QString& label, OfflineIcon icon, const QColor& color,
                       QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  // The object name equals the label, while action() below finds buttons by their text.
  button->setObjectName(label);
  button->setIcon(offline_icons::icon(icon, color, 18));
  button->setIconSize(QSize(18, 18));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::appFace(13, 600));
  button->setFixedHeight(36);
  // HexArgb keeps the alpha in the style sheet colours: 8% of the colour at rest and 16% on hover.
  button->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                     " padding: 0 12px; }"
                     "QPushButton:hover { background: %3; }")
          .arg(color.name(), palette::withAlpha(color, 0.08).name(QColor::HexArgb),
               palette::withAlpha(color, 0.16).name(QColor::HexArgb)));
  return button;
}

}  // namespace

SelectionBar::SelectionBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("selectionBar"));
  // The content keeps its natural height and is clipped while the bar
  // slides; a gap of 12 above the tinted strip.
  content_ = new QWidget(this);
  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(0, 12, 0, 0);
  auto* strip = new QFrame(content_);
  strip->setObjectName(QStringLiteral("selectionStrip"));
  strip->setStyleSheet(QStringLiteral("#selectionStrip { background: %1; border: 1px solid %2;"
                                      " border-radius: 12px; }")
                           .arg(palette::indigo50.name(),
                                palette::withAlpha(palette::accent, 0.25).name(QColor::HexArgb)));
  outer->addWidget(strip);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(16, 8, 10, 8);
  row->setSpacing(8);
  count_ = new QLabel(strip);
  count_->setObjectName(QStringLiteral("selectedCount"));
  count_->setFont(text_styles::appFace(14, 700));
  count_->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(palette::accent.name()));
  row->addWidget(count_);
  row->addStretch(1);
  // Each row of the table becomes a button whose click emits the matching signal of the bar
  // directly.
  struct Action {
    const char* label;
    OfflineIcon icon;
    QColor color;
    void (SelectionBar::*signal)();
  };
  const Action actions[] = {
      {"Select All", OfflineIcon::doneAll, palette::accent, &SelectionBar::selectAll},
      {"Download", OfflineIcon::download, palette::emerald500, &SelectionBar::download},
      {"Delete", OfflineIcon::deleteBin, palette::danger, &SelectionBar::deleteSelected},
      {"Clear", OfflineIcon::close, palette::textMuted, &SelectionBar::clear}};
  for (const Action& action : actions) {
    QPushButton* button =
        barAction(QString::fromLatin1(action.label), action.icon, action.color, strip);
    connect(button, &QPushButton::clicked, this, action.signal);
    actions_.append(button);
    row->addWidget(button);
  }
  // The animation moves shown_ between 0 and 1, and place() runs at each step.
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(300);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toReal();
    place();
  });
  setCount(0);
  // Sets the first height from shown_ before any animation runs.
  place();
}

void SelectionBar::place() {
  // For example, with a full height of 60 and shown_ at 0.5, the bar is 30 high and the content
  // sits at y -30, so only its lower half shows. A height of 0 hides the bar, so the layout leaves
  // no gap.
  const int full = content_->sizeHint().height();
  const int visible = qRound(full * shown_);
  setFixedHeight(visible);
  setVisible(visible > 0);
  content_->setGeometry(0, visible - full, width(), full);
}

void SelectionBar::resizeEvent(QResizeEvent*) {
  // Keeps the content aligned to the bar's bottom edge when the width changes.
  content_->setGeometry(0, height() - content_->sizeHint().height(), width(),
                        content_->sizeHint().height());
}

void SelectionBar::setCount(int count) {
  count_->setText(QString::number(count) + QStringLiteral(" selected"));
}

QString SelectionBar::countText() const { return count_->text(); }

QAbstractButton* SelectionBar::action(const QString& label) const {
  // Matches the button text; returns nullptr when no button has that label.
  for (QAbstractButton* button : actions_)
    if (button->text() == label) return button;
  return nullptr;
}

void SelectionBar::animateTo(qreal value) {
  // The animation starts from the current shown_, so a close during an opening slide reverses from
  // where the bar is, for example from 0.4 down to 0.
  slide_->stop();
  slide_->setStartValue(shown_);
  slide_->setEndValue(value);
  slide_->start();
}

void SelectionBar::open() {
  // open_ tracks the target, so repeated open or close calls do not restart the slide.
  if (open_) return;
  open_ = true;
  animateTo(1.0);
}

void SelectionBar::close() {
  if (!open_) return;
  open_ = false;
  animateTo(0.0);
}

// The width comes from the content and the height is the bar's current, animated height.
QSize SelectionBar::sizeHint() const { return {content_->sizeHint().width(), height()}; }

// ---- CountConfirmDialog ------------------------------------------------------

CountConfirmDialog::CountConfirmDialog(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CountConfirmDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(12);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("confirmTitle"));
  // PlainText stops a folder name in the title from being read as rich text.
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(text_styles::appFace(20, 700));
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(palette::textTitle.name()));
  column->addWidget(heading);
  auto* text = new QLabel(QStringLiteral("This action cannot be undone."), this);
  text->setObjectName(QStringLiteral("confirmText"));
  text->setFont(text_styles::appFace(14));
  text->setStyleSheet(QStringLiteral("color: %1;").arg(palette::textMuted.name()));
  column->addWidget(text);
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("confirmCancel"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFixedHeight(40);
  cancel->setFont(text_styles::appFace(14, 600));
  cancel->setStyleSheet(
      palette::sheet(QStringLiteral(
          "QPushButton { color: %1; background: transparent; border: none; padding: 0 16px;"
          " border-radius: 8px; } QPushButton:hover { background: @slate100; }"))
          .arg(palette::textBody.name()));
  // Cancel closes the dialog with false and Delete with true; ask turns that into its result.
  connect(cancel, &QPushButton::clicked, this, [this] { offline_ui::closeDialog(this, false); });
  buttons->addWidget(cancel);
  auto* remove = new QPushButton(QStringLiteral("Delete"), this);
  remove->setObjectName(QStringLiteral("confirmDelete"));
  remove->setCursor(Qt::PointingHandCursor);
  remove->setFixedSize(96, 40);
  remove->setFont(text_styles::appFace(14, 600));
  remove->setStyleSheet(
      palette::sheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                     " border-radius: 8px; } QPushButton:hover { background: @red600; }"))
          .arg(palette::danger.name()));
  connect(remove, &QPushButton::clicked, this, [this] { offline_ui::closeDialog(this, true); });
  buttons->addWidget(remove);
  column->addLayout(buttons);
}

QCoro::Task<bool> CountConfirmDialog::ask(QWidget* context, QString title) {
  const QVariant result =
      co_await offline_ui::showDialog(context, new CountConfirmDialog(title), true);
  // Only a true bool counts as yes. Any other value, including the invalid QVariant from
  // showDialog, gives false.
  co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

void CountConfirmDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 16, 16);
  // Only the rounded rect is filled; the corners outside it stay unpainted.
  p.fillPath(shape, palette::white);
}

// ---- LazyGrid ----------------------------------------------------------------

LazyGrid::LazyGrid(int columns, int rowHeight, int spacing, Create create, Bind bind,
                   QWidget* parent)
    : QAbstractScrollArea(parent),
      columns_(columns),
      rowHeight_(rowHeight),
      spacing_(spacing),
      create_(std::move(create)),
      bind_(std::move(bind)) {
  setFrameShape(QFrame::NoFrame);
  // Cards always fit the width, so only vertical scrolling is used, at 40 pixels per step.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(40);
}

void LazyGrid::setCount(int count) {
  // The scroll range is updated before the layout, and every visible card is rebound because
  // indexes may now refer to other items.
  count_ = count;
  updateScrollRange();
  layoutCards(true);
}

// Rebinds the visible cards without changing the count, for example after the selection changes.
void LazyGrid::refresh() { layoutCards(true); }

QRect LazyGrid::cardRect(int index) const {
  const int width = viewport()->width();
  // Cards share the width left after the gaps. For example, width 1000, 4 columns and spacing 16
  // give (1000 - 48) / 4 = 238. Index 5 is then row 1, column 1, at x 254 to 492. With row height
  // 165, its y is 181 minus the scroll.
  const qreal cardWidth = (width - (columns_ - 1) * spacing_) / qreal(columns_);
  const int row = index / columns_;
  const int column = index % columns_;
  const int x = qRound(column * (cardWidth + spacing_));
  const int right = qRound(column * (cardWidth + spacing_) + cardWidth);
  // Positions are in viewport coordinates, so the scroll offset is subtracted.
  const int y = row * (rowHeight_ + spacing_) - verticalScrollBar()->value();
  return QRect(x, y, right - x, rowHeight_);
}

QList<int> LazyGrid::visibleIndexes() const {
  // Lists the indexes that currently have a card, in ascending order.
  QList<int> out = cards_.keys();
  std::sort(out.begin(), out.end());
  return out;
}

void LazyGrid::updateScrollRange() {
  // For example, 10 items in 4 columns give 3 rows. Content height is 3 × 165 + 2 × 16 = 527, so a
  // 400-pixel viewport scrolls from 0 to 127.
  const int rows = (count_ + columns_ - 1) / columns_;
  const int content = rows > 0 ? rows * rowHeight_ + (rows - 1) * spacing_ : 0;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
}

void LazyGrid::layoutCards(bool rebindAll) {
  const int scroll = verticalScrollBar()->value();
  const int stride = rowHeight_ + spacing_;
  // For example, scroll 200 with a stride of 181 gives first row 1. A 400-pixel viewport gives
  // last row 600 / 181 = 3, so indexes 4 up to min(count, 16) get cards.
  const int firstRow = qMax(0, scroll / stride);
  const int lastRow = (scroll + viewport()->height()) / stride;
  const int first = firstRow * columns_;
  const int end = qMin(count_, (lastRow + 1) * columns_);

  // Cards that left the view go back to the spare pile.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (it.key() < first || it.key() >= end) {
      // Cards that leave the view are hidden, not deleted, and the loop below reuses them.
      it.value()->hide();
      spare_.append(it.value());
      it = cards_.erase(it);
    } else {
      ++it;
    }
  }
  for (int index = first; index < end; ++index) {
    QWidget* card = cards_.value(index);
    bool fresh = false;
    if (!card) {
      // A card from the spare pile is reused before a new one is made, with the viewport as its
      // parent.
      card = spare_.isEmpty() ? create_(viewport()) : spare_.takeLast();
      cards_.insert(index, card);
      fresh = true;
    }
    // Only new cards are bound unless rebindAll is set, so scrolling leaves kept cards as they
    // are.
    if (fresh || rebindAll) bind_(card, index);
    card->setGeometry(cardRect(index));
    card->show();
  }
}

void LazyGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
  // A resize changes the card widths, so geometry is applied again without rebinding.
  layoutCards(false);
}

// The scroll deltas are ignored because positions are worked out again from the scroll bar value.
void LazyGrid::scrollContentsBy(int, int) { layoutCards(false); }

void LazyGrid::wheelEvent(QWheelEvent* event) {
  // Pulling further down while at the top refreshes.
  if (verticalScrollBar()->value() == 0 && event->angleDelta().y() > 0) {
    overscroll_ += event->angleDelta().y();
    // Upward wheel deltas at the top add up; with the common step of 120 per notch, three notches
    // reach 360. Any other wheel event resets the count.
    if (overscroll_ >= 360) {
      overscroll_ = 0;
      emit pulledDown();
    }
    event->accept();
    return;
  }
  overscroll_ = 0;
  QAbstractScrollArea::wheelEvent(event);
}

void LazyGrid::keyPressEvent(QKeyEvent* event) {
  // F5 emits the same signal as pulling at the top.
  if (event->key() == Qt::Key_F5) {
    emit pulledDown();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace vexo
