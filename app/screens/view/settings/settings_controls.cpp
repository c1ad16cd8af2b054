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
  label_->setFixedWidth(88);
  label_->setFont(text_styles::smallLabel());
  setTextColor(label_, palette::textMuted);
  value_ = new QLabel(value, this);
  value_->setObjectName(QStringLiteral("fieldValue"));
  value_->setFont(text_styles::buttonLabel());
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value_->setMinimumWidth(0);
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
  updateGeometry();
  update();
}

QSize Pill::sizeHint() const {
  const QFontMetrics fm(pillFont());
  return {fm.horizontalAdvance(text_) + 24, 26};
}

void Pill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal radius = height() / 2.0;
  paintTile(p, QRectF(rect()), radius, palette::withAlpha(color_, 0.10), QColor());
  p.setPen(color_);
  p.setFont(pillFont());
  p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- SmallButton -----------------------------------------------------------------

namespace {
constexpr int kButtonHeight = 42;
constexpr int kButtonIcon = 18;
QFont buttonFont() { return text_styles::buttonLabel(); }
}  // namespace

SmallButton::SmallButton(const QString& label, Icon icon, bool primary, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), primary_(primary) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kButtonHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SmallButton::sizeHint() const {
  const QFontMetrics fm(buttonFont());
  return {16 + kButtonIcon + 8 + fm.horizontalAdvance(text()) + 16, kButtonHeight};
}

QSize SmallButton::minimumSizeHint() const { return {16 + kButtonIcon + 16, kButtonHeight}; }

void SmallButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor fill = primary_ ? palette::primary : palette::white;
  if (underMouse() && isEnabled()) fill = primary_ ? palette::richBlackHover : palette::slate50;
  paintTile(p, QRectF(rect()), 10, fill, primary_ ? QColor() : palette::border);
  const QColor ink = primary_ ? palette::white : palette::textTitle;
  const QFontMetrics fm(buttonFont());
  const int room = width() - 32 - kButtonIcon - 8;
  const QString label = fm.elidedText(text(), Qt::ElideRight, qMax(0, room));
  const int contentWidth = kButtonIcon + 8 + fm.horizontalAdvance(label);
  const int left = qMax(16, (width() - contentWidth) / 2);
  icons::paint(p, QRectF(left, (height() - kButtonIcon) / 2.0, kButtonIcon, kButtonIcon), icon_,
               ink);
  p.setPen(ink);
  p.setFont(buttonFont());
  p.drawText(QRect(left + kButtonIcon + 8, 0, qMax(0, room), height()),
             Qt::AlignVCenter | Qt::AlignLeft, label);
}

// ---- GhostButton -----------------------------------------------------------------

GhostButton::GhostButton(QWidget* parent) : QAbstractButton(parent) {
  setText(QStringLiteral("Logout"));
  setObjectName(QStringLiteral("settingsLogout"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GhostButton::sizeHint() const {
  const QFontMetrics fm(buttonFont());
  return {16 + kButtonIcon + 8 + fm.horizontalAdvance(text()) + 18, kButtonHeight};
}

void GhostButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintTile(p, QRectF(rect()), 10, underMouse() ? palette::red50 : palette::white, palette::danger);
  icons::paint(p, QRectF(16, (height() - kButtonIcon) / 2.0, kButtonIcon, kButtonIcon),
               Icon::logout, palette::danger);
  p.setPen(palette::danger);
  p.setFont(buttonFont());
  p.drawText(QRect(16 + kButtonIcon + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
             text());
}

// ---- QuickLink -------------------------------------------------------------------

QuickLink::QuickLink(Icon icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QuickLink::sizeHint() const {
  const QFontMetrics fm(buttonFont());
  return {16 + 20 + 10 + fm.horizontalAdvance(text()) + 18, 48};
}

void QuickLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintTile(p, QRectF(rect()), 12, underMouse() ? palette::slate100 : palette::slate50,
            palette::border);
  icons::paint(p, QRectF(16, (height() - 20) / 2.0, 20, 20), icon_, palette::textTitle);
  p.setPen(palette::textTitle);
  p.setFont(buttonFont());
  p.drawText(QRect(16 + 20 + 10, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- StorageMeter ----------------------------------------------------------------

StorageMeter::StorageMeter(QWidget* parent) : QWidget(parent), fill_(palette::accent) {
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StorageMeter::set(double share, const QColor& fill) {
  share_ = share;
  fill_ = fill;
  update();
}

int StorageMeter::filledWidth() const { return int(std::lround(width() * share_)); }

void StorageMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal radius = height() / 2.0;
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), radius, radius);
  p.fillPath(track, palette::slate100);
  const int filled = filledWidth();
  if (filled <= 0) return;
  p.setClipPath(track);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(0, 0, filled, height()), radius, radius);
  p.fillPath(bar, fill_);
}

}  // namespace vexo::settings
