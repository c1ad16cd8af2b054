/*
 * Builds the small pieces of the settings page. A Field pairs a muted label with a selectable
 * value. The Divider is a hairline, and the Pill is a capsule with tinted text. The buttons are
 * KitButtons, and each kind takes its ButtonLook from tileLook with a few changes. StorageMeter is
 * a rounded track filled for a share of its width. All painting is done by hand in paintEvent, and
 * a setter that changes what is shown calls update() so the widget repaints.
 */
#include "view/settings/settings_controls.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::settings {

namespace {

void setTextColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

// A rounded rectangle with a 1-pixel outline drawn inside `rect`.
void paintTile(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill,
               const QColor& outline) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(shape, fill);
  // An invalid colour, such as a default QColor(), means the tile gets no outline. Pill passes
  // one.
  if (outline.isValid()) {
    p.setPen(QPen(outline, 1));
    p.drawPath(shape);
  }
}

}  // namespace

// ---- Field -----------------------------------------------------------------------

Field::Field(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  label_ = new QLabel(label, this);
  label_->setObjectName(QStringLiteral("fieldLabel"));
  // The fixed 88-pixel label width lines up the values of fields stacked in one card.
  label_->setFixedWidth(88);
  label_->setFont(text_styles::smallLabel());
  setTextColor(label_, palette::textMuted);
  value_ = new QLabel(value, this);
  value_->setObjectName(QStringLiteral("fieldValue"));
  value_->setFont(text_styles::buttonLabel());
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value_->setMinimumWidth(0);
  // With an Ignored horizontal policy and no minimum width, a long value never widens the row or
  // the card. It takes whatever width the row leaves after the label.
  value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextColor(value_, palette::textTitle);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  row->addWidget(value_, 1, Qt::AlignVCenter);
}

void Field::setValue(const QString& value) { value_->setText(value); }
QString Field::labelText() const { return label_->text(); }
QString Field::valueText() const { return value_->text(); }

// ---- Divider ---------------------------------------------------------------------

Divider::Divider(QWidget* parent) : QWidget(parent) {
  // At a height of 21 the line drawn at y = 10 has 10 pixels of room above and below it.
  setFixedHeight(21);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 10, width(), 1), palette::border);
}

// ---- Pill ------------------------------------------------------------------------

namespace {
QFont pillFont() { return text_styles::badgeLabel(); }
}  // namespace

Pill::Pill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pill::set(const QString& text, const QColor& color) {
  text_ = text;
  color_ = color;
  // sizeHint depends on the text, so the layout must ask again, and the pill may change width.
  updateGeometry();
  update();
}

QSize Pill::sizeHint() const {
  const QFontMetrics fm(pillFont());
  // Text 40 pixels wide gives a 64 × 26 pill, with 12 pixels on either side of the text.
  return {fm.horizontalAdvance(text_) + 24, 26};
}

void Pill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Half the height as radius makes the ends fully round. The fill is the colour at 10% alpha, and
  // the text uses the full colour.
  const qreal radius = height() / 2.0;
  paintTile(p, QRectF(rect()), radius, palette::withAlpha(color_, 0.10), QColor());
  p.setPen(color_);
  p.setFont(pillFont());
  p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- SmallButton, GhostButton, QuickLink ---------------------------------------

namespace {

// What the page's buttons share: a tile drawn inside an outline, the sign and
// the label.
ButtonLook tileLook(const ButtonColors& plain, const ButtonColors& hot, qreal radius) {
  // Fields not named here keep ButtonLook's defaults. The callers below override single fields
  // after this returns.
  return {.plain = plain,
          .hot = hot,
          .radius = radius,
          .inset = true,
          .font = text_styles::buttonLabel(),
          .iconSize = 18,
          .placement = ButtonLook::Placement::leading,
          .padLeft = 16,
          .padRight = 18,
          .height = 42,
          .widthPolicy = QSizePolicy::Fixed};
}

ButtonLook smallLook(bool primary) {
  const QColor ink = primary ? palette::white : palette::textTitle;
  const QColor outline = primary ? QColor() : palette::border;
  ButtonLook look = tileLook(
      {.fill = primary ? palette::primary : palette::white, .border = outline, .ink = ink},
      {.fill = primary ? palette::richBlackHover : palette::slate50, .border = outline, .ink = ink},
      10);
  // Small buttons differ from the base tile: the sign and label are centred together, the label
  // elides, and the button expands to share its row.
  look.placement = ButtonLook::Placement::centredWhole;
  look.padRight = 16;
  look.elide = true;
  look.widthPolicy = QSizePolicy::Expanding;
  return look;
}

ButtonLook ghostLook() {
  return tileLook({.fill = palette::white, .border = palette::danger, .ink = palette::danger},
                  {.fill = palette::red50, .border = palette::danger, .ink = palette::danger}, 10);
}

ButtonLook quickLinkLook() {
  ButtonLook look = tileLook(
      {.fill = palette::slate50, .border = palette::border, .ink = palette::textTitle},
      {.fill = palette::slate100, .border = palette::border, .ink = palette::textTitle}, 12);
  look.iconSize = 20;
  look.gap = 10;
  look.height = 48;
  return look;
}

}  // namespace

SmallButton::SmallButton(const QString& label, Icon icon, bool primary, QWidget* parent)
    : KitButton(smallLook(primary), label, icon, nullptr, parent), primary_(primary) {}

// The label and sign are fixed, so every GhostButton is a logout button. Its object name lets
// others find it.
GhostButton::GhostButton(QWidget* parent)
    : KitButton(ghostLook(), QStringLiteral("Logout"), Icon::logout, nullptr, parent) {
  setObjectName(QStringLiteral("settingsLogout"));
}

QuickLink::QuickLink(Icon icon, const QString& label, QWidget* parent)
    : KitButton(quickLinkLook(), label, icon, nullptr, parent) {}

// ---- StorageMeter ----------------------------------------------------------------

StorageMeter::StorageMeter(QWidget* parent) : QWidget(parent), fill_(palette::accent) {
  // At 6 pixels high, the radius in paintEvent is 3.
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StorageMeter::set(double share, const QColor& fill) {
  share_ = share;
  fill_ = fill;
  update();
}

// The share is not clamped here. For example, a width of 300 and a share of 0.255 give
// lround(76.5) = 77 pixels.
int StorageMeter::filledWidth() const { return int(std::lround(width() * share_)); }

void StorageMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal radius = height() / 2.0;
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), radius, radius);
  p.fillPath(track, palette::slate100);
  const int filled = filledWidth();
  // With nothing filled, only the track is drawn.
  if (filled <= 0) return;
  // Clipping to the track keeps even a narrow bar inside the track's rounded ends.
  p.setClipPath(track);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(0, 0, filled, height()), radius, radius);
  p.fillPath(bar, fill_);
}

}  // namespace vexo::settings
