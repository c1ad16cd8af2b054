/*
 * An overlay that dims its parent while it works and blocks the clicks on it. It keeps its
 * parent's size by filtering the parent's Resize events and by refitting itself when shown. When
 * shown, it raises itself above its siblings. It starts hidden. setText shows the progress line
 * only when the text is not empty.
 */
#include "view/entry/busy_layer.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"

namespace vexo {

BusyLayer::BusyLayer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("busyLayer"));
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  spinner_ = new Spinner(36, palette::white, 3.0, this);
  column->addWidget(spinner_, 0, Qt::AlignHCenter);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("busyText"));
  text_->setFont(text_styles::smallButtonLabel());
  text_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::white}));
  text_->setAlignment(Qt::AlignCenter);
  text_->hide();
  column->addWidget(text_);
  column->addStretch(1);
  // The parent is dereferenced here, so it must not be null.
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  hide();
}

void BusyLayer::setText(const QString& text) {
  text_->setText(text);
  text_->setVisible(!text.isEmpty());
}

QString BusyLayer::text() const { return text_->text(); }

bool BusyLayer::eventFilter(QObject* watched, QEvent* event) {
  // Returns false, so the parent still handles its own resize.
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void BusyLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A black wash at 35% alpha over the whole parent.
  p.fillRect(rect(), palette::withAlpha(palette::black, 0.35));
}

// The layer takes the clicks: nothing under it is reached.
void BusyLayer::mousePressEvent(QMouseEvent* event) { event->accept(); }
void BusyLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void BusyLayer::showEvent(QShowEvent* event) {
  setGeometry(parentWidget()->rect());
  // Raising puts the layer above siblings created after it.
  raise();
  QWidget::showEvent(event);
}

}  // namespace vexo
