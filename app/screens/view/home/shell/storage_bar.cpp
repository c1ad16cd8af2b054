/*
 * Paints an 80x6 rounded track and fills its left part in proportion to share_; setShare only
 * stores the value and repaints.
 */
#include "view/home/shell/storage_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringLiteral>
#include <QWidget>
#include <cmath>

#include "controller/drive_provider.h"
#include "controls/home_style.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"

namespace vexo {

StorageBar::StorageBar(QWidget* parent) : QWidget(parent) {
  setFixedSize(80, 6);
  setObjectName(QStringLiteral("storageBar"));
}

void StorageBar::setShare(double share) {
  share_ = share;
  update();
}

void StorageBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), 3, 3);
  p.fillPath(track, palette::slate200);
  if (share_ > 0) {
    QPainterPath fill;
    // The fill width is the widget width times share, e.g. 0.25 fills 20 of 80 px.
    fill.addRoundedRect(QRectF(0, 0, width() * share_, height()), 3, 3);
    p.fillPath(fill, palette::blue500);
  }
}

}  // namespace vexo
