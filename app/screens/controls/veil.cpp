/*
 * Builds a busy overlay from one of four fixed looks: a wash colour over the full rect, with a
 * spinner and an optional label centred between two stretches. It watches its parent's resizes to
 * stay the parent's size. It swallows mouse presses, releases, double-clicks and wheel events. On
 * each show it re-fits and raises itself, and takes focus for looks that ask for it.
 */
#include "controls/veil.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"

namespace vexo {

const Veil::Look& Veil::dim() {
  // Each look is a function-local static built on first call, so every caller shares one instance
  // by reference.
  static const Look look{.wash = palette::withAlpha(palette::black, 0.35),
                         .spinnerSize = 36,
                         .spinnerColor = palette::white,
                         .spinnerStroke = 3.0,
                         .textSize = 13,
                         .textColor = palette::white,
                         .spacing = -1,
                         .takesFocus = false};
  return look;
}

const Veil::Look& Veil::frosted() {
  static const Look look{.wash = palette::withAlpha(palette::white, 0.85),
                         .spinnerSize = 40,
                         .spinnerColor = palette::primary,
                         .spinnerStroke = 3.0,
                         .textSize = 15,
                         .textColor = palette::slate700,
                         .spacing = 14,
                         .takesFocus = false};
  return look;
}

const Veil::Look& Veil::frostedLarge() {
  static const Look look{.wash = palette::withAlpha(palette::white, 0.8),
                         .spinnerSize = 48,
                         .spinnerColor = palette::richBlack,
                         .spinnerStroke = 4.0,
                         .textSize = 16,
                         .textColor = palette::richBlack,
                         .spacing = 16,
                         .takesFocus = true};
  return look;
}

const Veil::Look& Veil::hazy() {
  static const Look look{.wash = palette::withAlpha(palette::white, 0.7),
                         .spinnerSize = 36,
                         .spinnerColor = palette::black,
                         .spinnerStroke = 3.0,
                         .textSize = 13,
                         .textColor = palette::black,
                         .spacing = -1,
                         .takesFocus = false};
  return look;
}

Veil::Veil(const Look& look, const QString& text, QWidget* parent)
    : QWidget(parent), wash_(look.wash), takesFocus_(look.takesFocus) {
  setObjectName(QStringLiteral("veil"));
  if (takesFocus_) setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  // A negative spacing leaves the layout's default spacing untouched.
  if (look.spacing >= 0) column->setSpacing(look.spacing);
  // The equal stretches above and below centre the spinner and text vertically.
  column->addStretch(1);
  column->addWidget(new Spinner(look.spinnerSize, look.spinnerColor, look.spinnerStroke, this), 0,
                    Qt::AlignHCenter);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("veilText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setFont(text_styles::satoshi(look.textSize, 600));
  text_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {look.textColor}));
  text_->setAlignment(Qt::AlignCenter);
  column->addWidget(text_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setText(text);
  // parent must not be null: it is dereferenced here, and the veil takes its size from it.
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  hide();
}

void Veil::setText(const QString& text) {
  text_->setText(text);
  // An empty text hides the label, leaving the spinner alone in the middle.
  text_->setVisible(!text.isEmpty());
}

QString Veil::text() const { return text_->text(); }

bool Veil::eventFilter(QObject* watched, QEvent* event) {
  // Only the parent's resizes are acted on; every event still passes on to the base filter.
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void Veil::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), wash_);
}

// Accepting these events stops them from propagating to the parent, so nothing under the veil gets
// the click or wheel.
void Veil::mousePressEvent(QMouseEvent* event) { event->accept(); }
void Veil::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void Veil::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void Veil::wheelEvent(QWheelEvent* event) { event->accept(); }

void Veil::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Re-fitting and raising on each show keep the veil covering the parent and above any siblings
  // added since.
  setGeometry(parentWidget()->rect());
  raise();
  if (takesFocus_) setFocus();
}

}  // namespace vexo
