/*
 * Builds one labelled input of the account form: a caption, a framed box with an icon, a line edit
 * and, for passwords, an eye toggle, and an error line below. The box's border, fill and icon
 * colour come from restyle, which reruns whenever the focus, the error or the metrics change.
 * Focus changes reach restyle through an event filter on the line edit. setMetrics runs last in
 * the constructor and sets the fonts and the box height, which hold until it is called again.
 */
#include "view/init_screen/account_field.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStringLiteral>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/init_screen/account_form.h"

namespace vexo::account_ui {

AccountField::AccountField(const QString& label, const QString& hint, Icon icon, bool password,
                           const QString& name, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  label_ = makeText(label, text_styles::account::fieldLabel(), kLabel, this);
  label_->setObjectName(name + QStringLiteral("Label"));
  column->addWidget(label_);

  box_ = new QFrame(this);
  box_->setObjectName(name + QStringLiteral("Box"));
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(14, 0, 8, 0);
  row->setSpacing(10);
  icon_ = new IconView(icon, 20, kHint, box_);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  input_ = new QLineEdit(box_);
  input_->setObjectName(name);
  input_->setPlaceholderText(hint);
  input_->setFrame(false);
  // This font is overwritten by setMetrics at the end of the constructor.
  input_->setFont(text_styles::account::fieldInput());
  input_->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: @1; }"), {kInk}));
  QPalette palette = input_->palette();
  palette.setColor(QPalette::PlaceholderText, kHint);
  input_->setPalette(palette);
  // The filter lets the field follow the line edit's focus without subclassing it.
  input_->installEventFilter(this);
  row->addWidget(input_, 1);
  if (password) {
    input_->setEchoMode(QLineEdit::Password);
    hidden_ = true;
    eye_ = new QToolButton(box_);
    eye_->setObjectName(name + QStringLiteral("Toggle"));
    eye_->setCursor(Qt::PointingHandCursor);
    eye_->setAutoRaise(true);
    eye_->setFocusPolicy(Qt::NoFocus);
    eye_->setIconSize(QSize(20, 20));
    eye_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px; }"));
    connect(eye_, &QToolButton::clicked, this, [this] { setTextHidden(!hidden_); });
    row->addWidget(eye_, 0, Qt::AlignVCenter);
    // Called after eye_ exists, so the toggle gets its first icon and property.
    setTextHidden(true);
  }
  column->addWidget(box_);

  error_ = makeText(QString(), text_styles::account::fieldError(), kError, this);
  error_->setObjectName(name + QStringLiteral("Error"));
  error_->setWordWrap(true);
  error_->hide();
  column->addWidget(error_);
  setMetrics(Metrics::regular());
}

void AccountField::setTextHidden(bool hidden) {
  hidden_ = hidden;
  input_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
  // The open eye while the text is hidden, the struck-through eye while shown.
  if (eye_) eye_->setIcon(icons::icon(hidden ? Icon::visibility : Icon::visibilityOff, kHint));
  // eye_ is null for a non-password field, so both lines skip the button there.
  if (eye_) eye_->setProperty("showsOpenEye", hidden);
}

QString AccountField::text() const { return input_->text(); }

void AccountField::setError(const std::optional<QString>& error) {
  // An empty string still counts as an error: the line is shown blank and the border turns to the
  // error colour.
  hasError_ = error.has_value();
  error_->setText(error.value_or(QString()));
  error_->setVisible(hasError_);
  restyle();
}

std::optional<QString> AccountField::error() const {
  if (!hasError_) return std::nullopt;
  return error_->text();
}

void AccountField::setMetrics(const Metrics& metrics) {
  label_->setFont(metrics.label);
  input_->setFont(metrics.input);
  box_->setFixedHeight(metrics.fieldHeight);
  restyle();
}

void AccountField::restyle() {
  // An error outranks focus. Example: a focused field with an error gets the error colour at 1.5px
  // on a white fill, and an unfocused field without one gets the plain border at 1px on the field
  // fill.
  const QColor border = hasError_ ? kError : focused_ ? palette::richBlack : kBorder;
  const QString width = focused_ || hasError_ ? QStringLiteral("1.5px") : QStringLiteral("1px");
  // The selector names the box by its object name, so the rule does not cascade into the line edit
  // or the eye button.
  box_->setStyleSheet(
      palette::sheet(QStringLiteral("QFrame#%1 { background: @1; border: %2 solid @2;"
                                    " border-radius: 12px; }")
                         .arg(box_->objectName(), width),
                     {focused_ ? palette::white : kFieldFill, border}));
  icon_->setColor(focused_ ? palette::richBlack : kHint);
}

bool AccountField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    focused_ = event->type() == QEvent::FocusIn;
    restyle();
  }
  // The event is passed on, so the line edit still handles its own focus change.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vexo::account_ui
