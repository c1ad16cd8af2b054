#include "sample_pdf.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vexo::test {
namespace {

// The fixture's own colours: test drawing, not the app's look.
const QColor kInk(20, 24, 40);
const QColor kBlock(40, 110, 200);
const QColor kRing(200, 60, 50);

QPageLayout layoutFor(int page, bool mixedSizes) {
  if (mixedSizes && page % 2 == 1)
    return QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF());
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

}  // namespace

bool writeSamplePdf(const QString& path, int pages, bool mixedSizes) {
  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setCreator(QStringLiteral("Vexo tests"));
  writer.setPageLayout(layoutFor(0, mixedSizes));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  for (int page = 0; page < pages; ++page) {
    if (page > 0) {
      writer.setPageLayout(layoutFor(page, mixedSizes));
      if (!writer.newPage()) return false;
    }
    const QRectF area = writer.pageLayout().paintRectPoints();
    painter.setPen(kInk);
    QFont heading = painter.font();
    heading.setPointSize(28);
    painter.setFont(heading);
    painter.drawText(QRectF(36, 30, area.width() - 72, 50), Qt::AlignLeft,
                     QStringLiteral("Page %1").arg(page + 1));
    QFont body = heading;
    body.setPointSize(11);
    painter.setFont(body);
    for (int line = 0; line < 8; ++line)
      painter.drawText(
          QPointF(36, 110 + line * 18),
          QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog")
              .arg(line + 1)
              .arg(page + 1));
    painter.fillRect(QRectF(36, 270, 120 + (page % 5) * 20, 60), kBlock);
    painter.setPen(QPen(kRing, 4));
    painter.drawEllipse(QRectF(area.width() - 180, 260, 120, 120));
    painter.setPen(QPen(kInk, 2));
    painter.drawLine(QPointF(36, area.height() - 60),
                     QPointF(area.width() - 36, area.height() - 60));
  }
  return painter.end() && QFile::exists(path);
}

}  // namespace vexo::test
