#include "controls/loading_widget.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

#include "controls/look/palette.h"

namespace vexo {

LoadingWidget::LoadingWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LoadingWidget"));
  phase_ = new QVariantAnimation(this);
  phase_->setStartValue(0.0);
  phase_->setEndValue(1.0);
  phase_->setDuration(1400);
  phase_->setLoopCount(-1);
  connect(phase_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void LoadingWidget::showEvent(QShowEvent*) { phase_->start(); }
void LoadingWidget::hideEvent(QHideEvent*) { phase_->stop(); }

void LoadingWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 48-pixel drawing in the middle of the 100 x 100 box in the middle.
  const qreal size = 48;
  const QPointF centre = QRectF(rect()).center();
  const qreal t = phase_->currentValue().toDouble();
  const qreal stroke = size / 8;
  const QRectF ring(centre.x() - size / 2 + stroke / 2, centre.y() - size / 2 + stroke / 2,
                    size - stroke, size - stroke);
  // Two arcs that grow into a ring and then shrink into a drop.
  const qreal grow = t < 0.5 ? t * 2 : (1 - t) * 2;
  const qreal sweep = 20 + 150 * grow;
  const qreal turn = 360 * t;
  p.setPen(QPen(palette::steelBlue, stroke, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, int((90 - turn) * 16), int(-sweep * 16));
  p.drawArc(ring, int((270 - turn) * 16), int(-sweep * 16));
}

}  // namespace vexo
