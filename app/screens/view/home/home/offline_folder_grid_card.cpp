/*
 * Paints one offline folder card from records_ into the given rect. It draws a tinted icon square,
 * a kind badge, the name and a second text line, then a divider above a date row with an arrow.
 * kindOf maps the text from sync_folder::cardKindText to a badge label, icon and colour, and that
 * colour tints the square, badge and arrow. Everything is placed at fixed offsets inside 20 pixels
 * of padding, with texts elided to the inner width.
 */
#include "view/home/home/offline_folder_grid_card.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QStringLiteral>

#include "controls/home_style.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "model/patient_records.h"
#include "services/storage/sync_folder_reader.h"

namespace vexo {

OfflineFolderGridCard::Kind OfflineFolderGridCard::kindOf(const QString& kindText) {
  // Comparisons are exact and case-sensitive. Any text other than the three listed gives the
  // Patient Record look.
  if (kindText == QLatin1String("EXCEL"))
    return {QStringLiteral("Spreadsheet"), Icon::table, palette::emerald500};
  if (kindText == QLatin1String("RESEARCH"))
    return {QStringLiteral("Research"), Icon::flask, palette::amber500};
  if (kindText == QLatin1String("PERSONAL_PHOTOS"))
    return {QStringLiteral("Event Photos"), Icon::photoLibrary, palette::pink500};
  return {QStringLiteral("Patient Record"), Icon::folderOpen, palette::blue500};
}

void OfflineFolderGridCard::paintCard(QPainter& p, const QRect& rect, int index, bool hovered) {
  // An index outside records_ paints nothing.
  if (index < 0 || index >= records_.size()) return;
  Q_UNUSED(hovered);
  const ListPatientsResponseDatum& record = records_[index];
  const Kind kind = kindOf(sync_folder::cardKindText(record));
  constexpr int pad = 20;

  home_style::paintCardBackground(p, rect, 16);

  // Icon square and badge.
  const QRectF square(rect.left() + pad, rect.top() + pad, 48, 48);
  QPainterPath squareShape;
  squareShape.addRoundedRect(square, 12, 12);
  p.fillPath(squareShape, palette::withAlpha(kind.color, 0.12));
  icons::paint(p, square.adjusted(12, 12, -12, -12), kind.icon, kind.color);
  p.setFont(text_styles::microStrong());
  const qreal badgeWidth = p.fontMetrics().horizontalAdvance(kind.badge) + 20;
  // The badge is its text width plus 10 on each side, right-aligned at the padding. The +1 makes
  // up for QRect::right() being one short of left + width. Its top + 32 to top + 56 span centres
  // it on the icon square's top + 20 to top + 68.
  const QRectF badge(rect.right() - pad - badgeWidth + 1, rect.top() + pad + 12, badgeWidth, 24);
  QPainterPath badgeShape;
  badgeShape.addRoundedRect(badge, 12, 12);
  p.fillPath(badgeShape, palette::withAlpha(kind.color, 0.12));
  p.setPen(kind.color);
  p.drawText(badge, Qt::AlignCenter, kind.badge);

  // Name and file count.
  const qreal inner = rect.width() - 2 * pad;
  qreal y = square.bottom() + 16;
  p.setFont(text_styles::heading());
  p.setPen(palette::textStrong);
  p.drawText(
      QRectF(rect.left() + pad, y, inner, 22), Qt::AlignLeft | Qt::AlignVCenter,
      p.fontMetrics().elidedText(record.nameOfPatient.value_or(QStringLiteral("Unnamed Folder")),
                                 Qt::ElideRight, int(inner)));
  y += 24;
  p.setFont(text_styles::smallLabel());
  p.setPen(palette::textSecondary);
  p.drawText(QRectF(rect.left() + pad, y, inner, 18), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(record.phoneOfPatient.value_or(QStringLiteral("0 files")),
                                        Qt::ElideRight, int(inner)));

  // Divider, then the date and the arrow.
  const qreal dividerY = rect.bottom() - pad - 20 - 12;
  p.setPen(QPen(palette::borderLight, 1));
  p.drawLine(QPointF(rect.left() + pad, dividerY), QPointF(rect.right() - pad, dividerY));
  const qreal rowY = dividerY + 12;
  icons::paint(p, QRectF(rect.left() + pad, rowY + 2, 16, 16), Icon::calendar,
               palette::textSecondary);
  p.setFont(text_styles::detailMedium());
  p.setPen(palette::textSecondary);
  // The date leaves 22 on the left for the calendar icon and 24 on the right for the 18-pixel
  // arrow. A record with no date shows "No date".
  p.drawText(QRectF(rect.left() + pad + 22, rowY, inner - 22 - 24, 20),
             Qt::AlignLeft | Qt::AlignVCenter,
             record.dateOfRegistration.value_or(QStringLiteral("No date")));
  icons::paint(p, QRectF(rect.right() - pad - 18, rowY + 1, 18, 18), Icon::arrowForward,
               kind.color);
}

}  // namespace vexo
