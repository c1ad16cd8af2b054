#include "view/init_screen/primary_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>
#include <QStringLiteral>
#include <QWidget>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "view/init_screen/account_form.h"

namespace vexo::account_ui {

PrimaryButton::PrimaryButton(const QString& label, const QString& name, QWidget* parent)
    : QPushButton(label, parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  auto* overlay = new QHBoxLayout(this);
  overlay->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(20, palette::white, 2.2, this);
  spinner_->setObjectName(name + QStringLiteral("Spinner"));
  spinner_->hide();
  overlay->addWidget(spinner_, 0, Qt::AlignCenter);
  setMetrics(Metrics::regular());
}

void PrimaryButton::setBusy(bool busy) {
  busy_ = busy;
  setEnabled(!busy);
  spinner_->setVisible(busy);
  update();
}

void PrimaryButton::setMetrics(const Metrics& metrics) {
  setFixedHeight(metrics.buttonHeight);
  setFont(metrics.button);
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 12, 12);
  QColor fill = palette::richBlack;
  if (busy_ || !isEnabled())
    fill.setAlphaF(0.7);
  else if (isDown())
    fill = fill.darker(120);
  else if (underMouse())
    fill = palette::richBlack1.lighter(115);
  p.fillPath(shape, fill);
  if (hasFocus() && !busy_) {
    p.setPen(QPen(palette::crystal, 2));
    p.drawPath(shape);
  }
  if (busy_) return;
  p.setPen(palette::white);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace vexo::account_ui
