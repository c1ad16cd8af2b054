/*
 * Paints one upload: the file name and a truncated percentage on one line, with a thin progress
 * bar below. The name is copied once at construction. Progress comes from the item's
 * progressChanged signal, which stores the value and repaints.
 */
#include "view/home/shell/upload_queue_row.h"

#include <QLatin1Char>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "controls/home_style.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "model/storage_upload_queue_item.h"

namespace vexo {

namespace {

constexpr int kRowHeight = 52;

}  // namespace

UploadQueueRow::UploadQueueRow(UploadQueueItem* item, QWidget* parent)
    : QWidget(parent), item_(item), name_(item->name()), progress_(item->progress()) {
  setFixedHeight(kRowHeight);
  // Using this as the context drops the connection when the row is destroyed.
  connect(item, &UploadQueueItem::progressChanged, this, [this](double progress) {
    progress_ = progress;
    update();
  });
}

QString UploadQueueRow::percentFor(double progress) {
  // Truncated toward zero: 0.999 shows 99.
  return QString::number(static_cast<int>(progress * 100)) + QLatin1Char('%');
}

QString UploadQueueRow::percentText() const { return percentFor(progress_); }

void UploadQueueRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  constexpr int pad = 16;
  p.setFont(text_styles::detailStrong());
  const QString percent = percentText();
  // The percent is measured first so the name gets the rest: in a 318-wide row with a 30 px
  // percent, the name gets 318 - 32 - 30 - 10 = 246 and is elided to fit.
  const int percentWidth = p.fontMetrics().horizontalAdvance(percent);
  p.setPen(palette::textSecondary);
  p.drawText(QRectF(width() - pad - percentWidth, 10, percentWidth, 20),
             Qt::AlignRight | Qt::AlignVCenter, percent);
  p.setFont(text_styles::smallLabel());
  p.setPen(palette::textStrong);
  const int nameWidth = width() - 2 * pad - percentWidth - 10;
  p.drawText(QRectF(pad, 10, nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(name_, Qt::ElideRight, nameWidth));
  const QRectF track(pad, 36, width() - 2 * pad, 4);
  QPainterPath trackShape;
  trackShape.addRoundedRect(track, 2, 2);
  p.fillPath(trackShape, palette::gray200);
  // The bar fill stays within the track even if progress goes past 1 or below 0.
  const double share = qBound(0.0, progress_, 1.0);
  if (share > 0) {
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * share, track.height()), 2,
                        2);
    p.fillPath(fill, palette::blue500);
  }
}

}  // namespace vexo
