/*
 * Paints the offline home's fixed-height header card entirely by hand. setContent stores the
 * folder-count badge text and the path, then schedules a repaint. paintEvent places every element
 * at fixed offsets measured against the widget's current width. No Qt layout is involved, so a
 * width change alone moves the badge to the right edge and re-elides the path.
 */
#include "view/home/home/offline_header_card.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringLiteral>
#include <QWidget>

#include "controls/home_style.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "utils/count_text.h"

namespace vexo {

OfflineHeaderCard::OfflineHeaderCard(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  // Starts with a count of zero and an empty path, so badge_ already holds count_text's wording
  // for zero before the first setContent call.
  setContent(0, QString());
}

void OfflineHeaderCard::setContent(int folderCount, const QString& path) {
  badge_ = count_text::of(folderCount, QStringLiteral("Folder"), QStringLiteral("Folders"));
  path_ = path;
  // update() only schedules a paint; the new badge and path appear on the next paintEvent.
  update();
}

void OfflineHeaderCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  // The gradient runs diagonally from the top-left to the bottom-right corner of the current size.
  QLinearGradient gradient(0, 0, width(), height());
  gradient.setColorAt(0, palette::slate900);
  gradient.setColorAt(1, palette::slate800);
  p.fillPath(shape, gradient);

  constexpr int pad = 24;
  const QRectF square(pad, pad, 52, 52);
  QPainterPath squareShape;
  squareShape.addRoundedRect(square, 14, 14);
  p.fillPath(squareShape, palette::whiteGlass);
  icons::paint(p, square.adjusted(13, 13, -13, -13), Icon::offline, palette::amber400);

  p.setFont(text_styles::overline());
  p.setPen(palette::whiteDim);
  // Both title lines start 16 px right of the 52 px icon square, which sits 24 px in from the
  // top-left corner.
  p.drawText(QRectF(square.right() + 16, pad + 2, width() / 2.0, 18),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("OFFLINE WORKSPACE"));
  p.setFont(text_styles::headline());
  p.setPen(palette::white);
  p.drawText(QRectF(square.right() + 16, pad + 22, width() - 300, 30),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexo Local Explorer"));

  p.setFont(text_styles::smallEmphasis());
  // The pill is the text width plus 14 px on each side and is anchored to the right padding, so it
  // grows leftwards: text 60 px wide gives an 88 px pill whose left edge is at width() − 112.
  const qreal badgeWidth = p.fontMetrics().horizontalAdvance(badge_) + 28;
  const QRectF badge(width() - pad - badgeWidth, pad + 10, badgeWidth, 32);
  QPainterPath badgeShape;
  badgeShape.addRoundedRect(badge, 16, 16);
  p.fillPath(badgeShape, palette::withAlpha255(palette::white, 30));
  p.setPen(palette::white);
  p.drawText(badge, Qt::AlignCenter, badge_);

  // The divider lies 18 px below the square, at 24 + 52 + 18 = 94.
  const qreal dividerY = square.bottom() + 18;
  p.setPen(QPen(palette::whiteFaint, 1));
  p.drawLine(QPointF(pad, dividerY), QPointF(width() - pad, dividerY));
  icons::paint(p, QRectF(pad, dividerY + 15, 18, 18), Icon::folderCached, palette::whiteDim);
  p.setFont(text_styles::smallLabel());
  p.setPen(palette::whiteSoft);
  const qreal textLeft = pad + 26;
  // The path is elided at the right to the width left after the 50 px text start and the 24 px
  // right padding.
  p.drawText(QRectF(textLeft, dividerY + 12, width() - textLeft - pad, 24),
             Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(path_, Qt::ElideRight, int(width() - textLeft - pad)));
}

}  // namespace vexo
