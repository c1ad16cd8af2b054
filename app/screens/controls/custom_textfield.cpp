/*
 * Builds one rounded input box around either a QLineEdit (for one line or obscured text) or a
 * QPlainTextEdit (for several lines), and keeps its text in step with an optional TextController
 * and an onChanged callback. User edits go through pushText to the controller and the callback.
 * Controller changes come back through its textChanged signal, and the shared syncing_ flag stops
 * each side from echoing the other. Focus events on the editor, caught by the event filter, drive
 * one 0-to-1 animation whose value sets the zoom, border colour and pen width; each step of it
 * re-places the children and repaints.
 */
#include "controls/custom_textfield.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVariantAnimation>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {
// The zoom at full focus; boxRect reserves margins from it so the zoomed box still fits inside the
// widget.
constexpr qreal kZoom = 1.02;
// Space between the box's edge and the editor or suffix, on the left and on the right.
constexpr int kPaddingX = 16;
}  // namespace

CustomTextfield::CustomTextfield(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), controller_(options_.controller) {
  setObjectName(QStringLiteral("CustomTextfield"));
  const QString initial = controller_ ? controller_->text() : QString();
  const QFont font = text_styles::montserrat(15, 500);
  const QString colors = palette::sheet(
      QStringLiteral("color: @1; background: transparent; border: none;"), {options_.textColor});

  // One masked line when obscured, whatever maxLines says.
  if (options_.obscureText || options_.maxLines <= 1) {
    lineEdit_ = new QLineEdit(this);
    lineEdit_->setFrame(false);
    lineEdit_->setEchoMode(options_.obscureText ? QLineEdit::Password : QLineEdit::Normal);
    lineEdit_->setPlaceholderText(options_.hint);
    lineEdit_->setText(initial);
    lineEdit_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // textEdited fires only on user edits, not on setText from the controller, so no syncing_
    // check is needed here.
    connect(lineEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { pushText(text); });
    editor_ = lineEdit_;
  } else {
    textEdit_ = new QPlainTextEdit(this);
    textEdit_->setFrameShape(QFrame::NoFrame);
    textEdit_->setPlaceholderText(options_.hint);
    textEdit_->setPlainText(initial);
    textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Unlike textEdited, this also fires for setPlainText, so the check stops controller updates
    // from being pushed back into the controller.
    connect(textEdit_, &QPlainTextEdit::textChanged, this, [this] {
      if (!syncing_) pushText(textEdit_->toPlainText());
    });
    editor_ = textEdit_;
  }
  editor_->setFont(font);
  editor_->setStyleSheet(colors);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::PlaceholderText, options_.hintColor);
  palette.setColor(QPalette::Text, options_.textColor);
  editor_->setPalette(palette);
  if (options_.keyboardType == KeyboardType::number)
    editor_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);  // a hint only: nothing is filtered
  // The capitalisation mode asks an on-screen keyboard; a desktop keyboard ignores it.
  editor_->installEventFilter(this);

  // Reparented so placeChildren can set its geometry inside the box.
  if (options_.suffix) options_.suffix->setParent(this);
  if (controller_) {
    connect(controller_, &TextController::textChanged, this, [this](const QString& text) {
      if (syncing_) return;
      syncing_ = true;
      // Setting only when the text differs leaves the cursor where it is when the text already
      // matches.
      if (lineEdit_ && lineEdit_->text() != text) lineEdit_->setText(text);
      if (textEdit_ && textEdit_->toPlainText() != text) textEdit_->setPlainText(text);
      syncing_ = false;
    });
  }

  _animationController = new QVariantAnimation(this);
  _animationController->setStartValue(0.0);
  _animationController->setEndValue(1.0);
  _animationController->setDuration(200);
  _animationController->setEasingCurve(QEasingCurve::InOutCubic);
  connect(_animationController, &QVariantAnimation::valueChanged, this, [this] {
    placeChildren();
    update();
  });

  // Only the single-line box has a fixed height; the 4 extra pixels match sizeHint.
  if (lineEdit_) setFixedHeight(qRound(options_.height) + 4);
}

// The editor is a child that QWidget's destructor deletes later; the filter is taken off here,
// while this object is still whole.
CustomTextfield::~CustomTextfield() { editor_->removeEventFilter(this); }

// Sets syncing_ around the controller write so that the controller's textChanged, which this
// widget also listens to, returns at once instead of writing the same text back into the editor.
void CustomTextfield::pushText(const QString& text) {
  if (controller_) {
    syncing_ = true;
    controller_->setText(text);
    syncing_ = false;
  }
  if (options_.onChanged) options_.onChanged(text);
}

QSize CustomTextfield::sizeHint() const {
  if (lineEdit_) return {280, qRound(options_.height) + 4};
  // For example, maxLines 3 with a 19 px line spacing gives 19 * 3 + 28 = 85 px; a maxLines of 0
  // or less counts as one line.
  const int lines = qMax(1, options_.maxLines);
  return {280, QFontMetrics(editor_->font()).lineSpacing() * lines + 28};
}

qreal CustomTextfield::scale() const {
  const qreal t = _animationController->currentValue().toDouble();
  // Linear in the animation value: t = 0.5 gives 1.01, and t = 1 gives 1.02.
  return 1.0 + (kZoom - 1.0) * t;
}

QColor CustomTextfield::currentBorderColor() const {
  const qreal t = _animationController->currentValue().toDouble();
  // Goes from the configured border colour at t = 0 to steelBlue at full focus.
  return palette::blend(options_.borderColor, palette::steelBlue, t);
}

QRectF CustomTextfield::boxRect() const {
  // The box at scale 1 leaves room for the zoom on every side.
  const qreal marginX = width() * (kZoom - 1.0) / 2 + 1;
  // For a widget 280 px wide, marginX is 280 * 0.02 / 2 + 1 = 3.8, so the base box is 272.4 wide
  // and 277.8 at full zoom, still inside.
  const qreal marginY = height() * (kZoom - 1.0) / 2 + 1;
  const QRectF base = QRectF(rect()).adjusted(marginX, marginY, -marginX, -marginY);
  const qreal s = scale();
  QRectF zoomed(0, 0, base.width() * s, base.height() * s);
  zoomed.moveCenter(base.center());
  return zoomed;
}

void CustomTextfield::placeChildren() {
  const QRect box = boxRect().toAlignedRect();
  // QRect::right() is the last pixel column, so adding 1 gives the outer edge less the padding:
  // for a box from x 4 to 275, right is 260.
  int right = box.right() - kPaddingX + 1;
  if (options_.suffix) {
    const QSize size = options_.suffix->sizeHint();
    options_.suffix->setGeometry(right - size.width(), box.center().y() - size.height() / 2,
                                 size.width(), size.height());
    // Continuing the example, a 24 px suffix covers x 236 to 259, and the editor stops 8 px before
    // it, at 228.
    right -= size.width() + 8;
  }
  if (lineEdit_) {
    const int h = lineEdit_->sizeHint().height();
    // The line edit keeps its own height and is centred vertically in the box; its width runs from
    // the left padding to right.
    lineEdit_->setGeometry(box.left() + kPaddingX, box.center().y() - h / 2,
                           right - box.left() - kPaddingX, h);
  } else {
    // The plain text edit fills the box less 10 px at top and bottom and 12 px on the left; on the
    // right it also leaves room for the suffix, plus 4 px.
    textEdit_->setGeometry(box.adjusted(kPaddingX - 4, 10, -(box.right() - right) - 4, -10));
  }
}

void CustomTextfield::resizeEvent(QResizeEvent*) { placeChildren(); }

void CustomTextfield::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal t = _animationController->currentValue().toDouble();
  // The pen widens from 1.5 to 2 px with the animation.
  const qreal width = 1.5 + 0.5 * t;
  // Insetting by half the pen keeps the whole stroke inside boxRect.
  const QRectF box = boxRect().adjusted(width / 2, width / 2, -width / 2, -width / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  p.fillPath(shape, palette::white);
  p.setPen(QPen(currentBorderColor(), width));
  p.drawPath(shape);
}

bool CustomTextfield::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) {
    if (event->type() == QEvent::FocusIn) _onFocusChange(true);
    if (event->type() == QEvent::FocusOut) _onFocusChange(false);
  }
  // Returns the base result, so the focus events still reach the editor itself.
  return QWidget::eventFilter(watched, event);
}

void CustomTextfield::_onFocusChange(bool focused) {
  // A repeated focus event in the same direction does nothing.
  if (focused == focused_) return;
  focused_ = focused;
  _animationController->setDirection(focused ? QAbstractAnimation::Forward
                                             : QAbstractAnimation::Backward);
  // Reversing a running animation turns it round from where it is; start() is called only when it
  // is stopped, because a restart would jump to the start or end value.
  if (_animationController->state() != QAbstractAnimation::Running) _animationController->start();
  update();
}

}  // namespace vexo
