/*
 * Builds a selection strip with a count label and four action buttons, and slides it open or shut
 * by animating a shown fraction between 0 and 1. The bar's own height is that fraction of the
 * content's natural height. The content is placed higher by the hidden part, so its bottom edge
 * meets the bar's bottom and its top is clipped. open and close act only on a change of state.
 * action() finds a button by its label text.
 */
#include "view/home/offline/selection_bar.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"

namespace vexo {

namespace {

// The label also becomes the object name, so each button can be found by name. The backgrounds are
// the text colour at 8% alpha, and at 16% on hover.
QPushButton* barAction(const QString& label, Icon icon, const QColor& color, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(label);
  button->setIcon(icons::icon(icon, color, 18));
  button->setIconSize(QSize(18, 18));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::plain(text_styles::smallButtonLabel()));
  button->setFixedHeight(36);
  button->setStyleSheet(
      palette::sheet(QStringLiteral("QPushButton { color: @1; background: @2; border: none;"
                                    " border-radius: 8px; padding: 0 12px; }"
                                    "QPushButton:hover { background: @3; }"),
                     {color, palette::withAlpha(color, 0.08), palette::withAlpha(color, 0.16)}));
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
  strip->setStyleSheet(
      palette::sheet(QStringLiteral("#selectionStrip { background: @indigo50; border: 1px solid"
                                    " @1; border-radius: 12px; }"),
                     {palette::withAlpha(palette::accent, 0.25)}));
  outer->addWidget(strip);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(16, 8, 10, 8);
  row->setSpacing(8);
  count_ = new QLabel(strip);
  count_->setObjectName(QStringLiteral("selectedCount"));
  count_->setFont(text_styles::plain(text_styles::emphasis()));
  count_->setStyleSheet(
      palette::sheet(QStringLiteral("color: @1; background: transparent;"), {palette::accent}));
  row->addWidget(count_);
  row->addStretch(1);
  struct Action {
    const char* label;
    Icon icon;
    QColor color;
    // A pointer to one of the bar's signals; connecting a button's click to it makes the bar emit
    // that signal.
    void (SelectionBar::*signal)();
  };
  const Action actions[] = {
      {"Select All", Icon::doneAll, palette::accent, &SelectionBar::selectAll},
      {"Download", Icon::download, palette::emerald500, &SelectionBar::download},
      {"Delete", Icon::deleteBin, palette::danger, &SelectionBar::deleteSelected},
      {"Clear", Icon::closeThin, palette::textMuted, &SelectionBar::clear}};
  // The array order sets both the order of the buttons in the row and their order in actions_.
  for (const Action& action : actions) {
    QPushButton* button =
        barAction(QString::fromLatin1(action.label), action.icon, action.color, strip);
    connect(button, &QPushButton::clicked, this, action.signal);
    actions_.append(button);
    row->addWidget(button);
  }
  // Each animation step stores the fraction in shown_ and places the content again, for 300 ms on
  // an out-cubic curve.
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(300);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toReal();
    place();
  });
  // The label reads "0 selected" from the start, and place() sizes the bar for the starting
  // fraction.
  setCount(0);
  place();
}

// Example: with a natural height of 60 and shown_ at 0.5, the bar becomes 30 high and the content
// sits at y = -30, so only its lower half is visible. At 0 the bar is hidden and takes no room in
// the layout.
void SelectionBar::place() {
  const int full = content_->sizeHint().height();
  const int visible = qRound(full * shown_);
  setFixedHeight(visible);
  setVisible(visible > 0);
  content_->setGeometry(0, visible - full, width(), full);
}

// Keeps the content aligned to the bottom at the new width. This is the same placement as place(),
// using the current height as the visible part.
void SelectionBar::resizeEvent(QResizeEvent*) {
  content_->setGeometry(0, height() - content_->sizeHint().height(), width(),
                        content_->sizeHint().height());
}

void SelectionBar::setCount(int count) {
  count_->setText(QString::number(count) + QStringLiteral(" selected"));
}

QString SelectionBar::countText() const { return count_->text(); }

QAbstractButton* SelectionBar::action(const QString& label) const {
  for (QAbstractButton* button : actions_)
    if (button->text() == label) return button;
  return nullptr;
}

// The slide starts from the current fraction, so reversing halfway continues from that point
// instead of jumping.
void SelectionBar::animateTo(qreal value) {
  slide_->stop();
  slide_->setStartValue(shown_);
  slide_->setEndValue(value);
  slide_->start();
}

// Returning when already open keeps repeated calls from restarting the slide.
void SelectionBar::open() {
  if (open_) return;
  open_ = true;
  animateTo(1.0);
}

void SelectionBar::close() {
  if (!open_) return;
  open_ = false;
  animateTo(0.0);
}

// Reports the current height, not the content's full height, so a layout does not reserve room for
// the bar while it is closed.
QSize SelectionBar::sizeHint() const { return {content_->sizeHint().width(), height()}; }

}  // namespace vexo
