/*
 * Shows the background tasks as a pill-shaped button holding a progress ring and a count label.
 * setState is the only way in: it picks the active or the failed look, recolours ring, label and
 * pill only when that choice changes, and shows or hides the whole button. paintEvent then draws
 * the pill in the colour the last call chose.
 */
#include "view/home/offline/task_indicator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringLiteral>
#include <QWidget>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/progress_ring.h"

namespace vexo {

TaskIndicator::TaskIndicator(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("taskIndicator"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 14, 6);
  row->setSpacing(8);
  ring_ =
      new ProgressRing(18, 2.5, palette::accent, palette::withAlpha(palette::accent, 0.2), this);
  row->addWidget(ring_);
  label_ = new QLabel(this);
  label_->setFont(text_styles::plain(text_styles::smallButtonLabel()));
  label_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::accent}));
  row->addWidget(label_);
  // Starts hidden; only a setState call with a positive count shows it.
  hide();
}

void TaskIndicator::setState(int activeCount, double progress, int failedCount) {
  // Failure wins only when nothing is active. setState(0, 0.4, 2) gives a full ring and "2
  // failed", while setState(3, 0.4, 2) gives a ring at 0.4 and "3 active".
  const bool failure = activeCount <= 0 && failedCount > 0;
  if (failure != failure_) {
    failure_ = failure;
    const QColor accent = failure ? palette::danger : palette::accent;
    ring_->setColors(accent, palette::withAlpha(accent, 0.2));
    label_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {accent}));
    // Repaints the pill, whose fill and border colours come from failure_.
    update();
  }
  if (failure) {
    ring_->setValue(1.0);
    label_->setText(QString::number(failedCount) + QStringLiteral(" failed"));
  } else {
    ring_->setValue(progress);
    label_->setText(QString::number(activeCount) + QStringLiteral(" active"));
  }
  // With both counts at 0 or below, the button hides whatever the progress is.
  setVisible(activeCount > 0 || failedCount > 0);
}

QString TaskIndicator::text() const { return label_->text(); }

double TaskIndicator::progress() const { return ring_->value(); }

QSize TaskIndicator::sizeHint() const { return layout()->sizeHint(); }

void TaskIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the 1-pixel border inside the widget, and a radius of half the
  // height rounds both ends fully.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                       height() / 2.0);
  const QColor accent = failure_ ? palette::danger : palette::accent;
  p.fillPath(shape,
             underMouse() ? palette::withAlpha(accent, 0.16) : palette::withAlpha(accent, 0.1));
  p.setPen(QPen(palette::withAlpha(accent, 0.3), 1));
  p.drawPath(shape);
}

}  // namespace vexo
