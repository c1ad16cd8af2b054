/*
 * Draws and lays out one settings card. The painted face is the widget's rectangle inset by
 * kShadow on every side, and the layout margins add that same inset to the padding, so the content
 * sits on the face and the shadow gets the ring around it. The header row holds the badge with its
 * sign, the title and any tag. The content layout below it starts empty, and callers fill it
 * through content().
 */
#include "view/settings/settings_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::settings {

namespace {
constexpr qreal kRadius = 16;
constexpr int kPadding = 20;
constexpr int kBadge = 36;
}  // namespace

Card::Card(Icon icon, const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SettingsCard"));
  auto* column = new QVBoxLayout(this);
  // The margins are 6 + 20 = 26 on each side, so the content starts 20 pixels inside the face's
  // painted edge.
  column->setContentsMargins(kShadow + kPadding, kShadow + kPadding, kShadow + kPadding,
                             kShadow + kPadding);
  column->setSpacing(16);

  header_ = new QHBoxLayout;
  header_->setSpacing(12);
  auto* badge = new QWidget(this);
  badge->setObjectName(QStringLiteral("cardBadge"));
  badge->setFixedSize(kBadge, kBadge);
  badge->setStyleSheet(
      palette::sheet(QStringLiteral("#cardBadge { background: @slate100; border-radius: 10px; }")));
  auto* badgeLayout = new QVBoxLayout(badge);
  badgeLayout->setContentsMargins(9, 9, 9, 9);
  badgeLayout->addWidget(new IconView(icon, 18, palette::textTitle, badge));
  header_->addWidget(badge);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("cardTitle"));
  title_->setFont(text_styles::panelTitle());
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::WindowText, palette::textTitle);
  title_->setPalette(titlePalette);
  header_->addWidget(title_, 1);
  column->addLayout(header_);

  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  column->addLayout(content_);
  // If the card is given more height than it needs, this stretch takes the extra, and the header
  // and content stay at the top.
  column->addStretch(1);
}

// The title was added with stretch 1, so a tag added after it lands at the far right. Each call
// appends one more widget.
void Card::setTag(QWidget* tag) { header_->addWidget(tag, 0, Qt::AlignVCenter); }

QString Card::titleText() const { return title_->text(); }

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF face = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
  // The soft shadow: a few widening rings, fainter outwards, a little lower
  // than the face.
  p.setPen(Qt::NoPen);
  // Each ring is drawn at alpha 2 of 255 and they overlap, so the shadow darkens towards the face.
  // The top offset of -ring + 3 and the bottom of ring + 1 push it downwards. For ring 6 the
  // rectangle reaches 5 pixels out at the sides, 3 above and 7 below the face.
  for (int ring = kShadow; ring >= 1; --ring) {
    p.setBrush(palette::withAlpha255(palette::slate900, 2));
    p.drawRoundedRect(face.adjusted(-ring + 1, -ring + 3, ring - 1, ring + 1), kRadius + ring,
                      kRadius + ring);
  }
  QPainterPath shape;
  // The half-pixel inset puts the 1-pixel outline on pixel centres inside the face, so
  // antialiasing keeps it sharp.
  shape.addRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(shape, palette::white);
  p.setPen(QPen(palette::border, 1));
  p.drawPath(shape);
}

}  // namespace vexo::settings
