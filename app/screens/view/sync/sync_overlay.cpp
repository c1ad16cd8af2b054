/*
 * Covers its parent with a translucent white layer holding a spinner and a label. It is hidden
 * after construction; showing it sizes it to the parent, raises it above its siblings and takes
 * focus. A filter on the parent resizes it with each parent resize, and its mouse and wheel
 * handlers accept those events so they stop at the overlay.
 */
#include "view/sync/sync_overlay.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"

namespace vexo {

SyncOverlay::SyncOverlay(const QString& text, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("syncOverlay"));
  // Strong focus lets showEvent take keyboard focus away from the widgets beneath.
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(16);
  column->addStretch(1);
  column->addWidget(new Spinner(48, palette::richBlack, 4.0, this), 0, Qt::AlignHCenter);
  text_ = new QLabel(text, this);
  text_->setObjectName(QStringLiteral("overlayText"));
  text_->setFont(text_styles::subheading());
  text_->setStyleSheet(palette::sheet(QStringLiteral("color: @richBlack;")));
  column->addWidget(text_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // parent is dereferenced here, so it must not be null.
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  hide();
}

QString SyncOverlay::text() const { return text_->text(); }

bool SyncOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  // The filter only watches; returning the base result lets the parent's resize go on as usual.
  return QWidget::eventFilter(watched, event);
}

void SyncOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::withAlpha(palette::white, 0.8));
}

// Accepted mouse and wheel events stop here instead of passing on to the parent.
void SyncOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SyncOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void SyncOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

void SyncOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setGeometry(parentWidget()->rect());
  // Raising on each show keeps the overlay above siblings added after it, which would otherwise
  // draw on top.
  raise();
  setFocus();
}

}  // namespace vexo
