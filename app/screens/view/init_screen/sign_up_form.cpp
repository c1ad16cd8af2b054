/*
 * Builds the account-creation pane as a scrolling column and submits it through _handleSignUp,
 * which validates all four fields, asks the shared Session to sign up and then shows either a
 * banner sentence or a success dialog. Each vertical gap is a spacer recorded in gaps_ with a
 * regular and a compact height, so applyCompact can shrink the whole column when the pane is small
 * or too short for the regular layout. Guarded pointers to the form and its screen let the
 * coroutine give up quietly if either goes away while the request is awaited.
 */
#include "view/init_screen/sign_up_form.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

#include "controller/session.h"
#include "controls/look/text_styles.h"
#include "services/api/firebase_rest_auth.h"
#include "utils/app_stores.h"
#include "utils/form_validators.h"
#include "utils/log.h"
#include "view/init_screen/account_field.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/primary_button.h"
#include "view/init_screen/sign_up_success_dialog.h"
#include "view/routes.h"

namespace vexo {

using account_ui::AccountField;

using account_ui::ErrorBanner;

using account_ui::LinkButton;

using account_ui::PrimaryButton;

SignUpForm::SignUpForm(QWidget* screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  setObjectName(QStringLiteral("SignUpForm"));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  account_ui::fillWhite(this);

  auto* content = new QWidget;
  QVBoxLayout* column = account_ui::makeFormColumn(content);

  // makeHeaderRow fills in the back button through this out-pointer, so the connect below must
  // come after that call.
  QPushButton* back = nullptr;
  column->addWidget(account_ui::makeHeaderRow(QStringLiteral("signUpBack"), content, &back));
  connect(back, &QPushButton::clicked, this, [this] {
    // Pops this screen itself off the navigator; with no navigator the click does nothing.
    if (ui::Navigator* navigator = ui::Navigator::of(screen_)) navigator->popRoute(screen_);
  });
  // For example, this spacer is 32 pixels high in the regular layout and 16 in the compact one.
  addGap(column, 32, 16);

  title_ = account_ui::makeText(QStringLiteral("Create account"), text_styles::account::formTitle(),
                                account_ui::kInk, content);
  column->addWidget(title_);
  addGap(column, 8, 4);
  subtitle_ = account_ui::makeText(QStringLiteral("Get started with Vexo today"),
                                   text_styles::account::subtitle(), account_ui::kBody, content);
  column->addWidget(subtitle_);
  addGap(column, 28, 16);

  banner_ = new ErrorBanner(content);
  column->addWidget(banner_);
  bannerGap_ = account_ui::makeBannerGap(content);
  column->addWidget(bannerGap_);

  name_ = new AccountField(QStringLiteral("Full Name"), QStringLiteral("Enter your full name"),
                           Icon::person, false, QStringLiteral("signUpName"), content);
  email_ = new AccountField(QStringLiteral("Email"), QStringLiteral("Enter your email"),
                            Icon::email, false, QStringLiteral("signUpEmail"), content);
  email_->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  password_ = new AccountField(QStringLiteral("Password"), QStringLiteral("Create a password"),
                               Icon::lock, true, QStringLiteral("signUpPassword"), content);
  confirm_ =
      new AccountField(QStringLiteral("Confirm Password"), QStringLiteral("Confirm your password"),
                       Icon::lock, true, QStringLiteral("signUpConfirm"), content);
  column->addWidget(name_);
  addGap(column, 18, 10);
  column->addWidget(email_);
  addGap(column, 18, 10);
  column->addWidget(password_);
  addGap(column, 6, 4);
  auto* note =
      account_ui::makeText(QStringLiteral("Must be 8+ chars with uppercase, lowercase & number"),
                           text_styles::account::hint(), account_ui::kBody, content);
  note->setObjectName(QStringLiteral("passwordNote"));
  note->setWordWrap(true);
  column->addWidget(note);
  addGap(column, 18, 10);
  column->addWidget(confirm_);
  addGap(column, 28, 16);

  create_ = new PrimaryButton(QStringLiteral("Create Account"),
                              QStringLiteral("createAccountButton"), content);
  connect(create_, &QPushButton::clicked, this, [this] { _handleSignUp(); });
  column->addWidget(create_);
  addGap(column, 24, 12);

  auto* signIn = new LinkButton(QStringLiteral("Sign in"), QStringLiteral("signInLink"),
                                text_styles::account::link(), content);
  connect(signIn, &QPushButton::clicked, this, [this] {
    // The login screen replaces this one only while it is the topmost route, so a click while
    // something covers it does nothing.
    if (ui::Navigator* navigator = ui::Navigator::of(screen_);
        navigator && navigator->top() == screen_)
      navigator->pushReplacement(routes::makeLogin());
  });
  column->addLayout(
      account_ui::makeLinkRow(QStringLiteral("Already have an account? "), signIn, content));

  // Every change clears the banner; Enter moves on, the last field submits.
  const QList<AccountField*> fields = {name_, email_, password_, confirm_};
  // For the four fields, indices 0 to 2 pass focus to the next field on Enter; the confirmation
  // field, index 3, has no next field and submits instead.
  for (int i = 0; i < fields.size(); ++i) {
    connect(fields[i]->input(), &QLineEdit::textChanged, this,
            [this] { setErrorText(std::nullopt); });
    if (i + 1 < fields.size()) {
      QLineEdit* next = fields[i + 1]->input();
      // The next input is the connection's context, so the connection goes away with that input.
      connect(fields[i]->input(), &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
    }
  }
  connect(confirm_->input(), &QLineEdit::returnPressed, this, [this] { _handleSignUp(); });
  // With a confirmation typed, a change of the password checks the whole form.
  connect(password_->input(), &QLineEdit::textChanged, this, [this] {
    // Once a confirmation has been typed, every field is re-marked on each password keystroke, not
    // only the confirmation.
    if (!confirm_->text().isEmpty()) validateAll();
  });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = account_ui::centreInScroll(content, 440, QMargins(48, 40, 48, 40), this);
  outer->addWidget(scroll_);
}

void SignUpForm::addGap(QVBoxLayout* column, int regular, int compact) {
  // A fixed vertical policy keeps the spacer at exactly the height chosen, which changeSize later
  // swaps.
  auto* item = new QSpacerItem(0, regular, QSizePolicy::Minimum, QSizePolicy::Fixed);
  column->addSpacerItem(item);
  gaps_.append({item, regular, compact});
}

void SignUpForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The form is taller than the sign-in form: it takes the compact sizes
  // wherever its regular sizes would not fit the pane's height.
  if (!compact_) regularHeight_ = scroll_->widget()->sizeHint().height();
  const bool compact = account_ui::isCompact(size()) || height() < regularHeight_;
  if (compact != compact_) applyCompact(compact);
}

void SignUpForm::applyCompact(bool compact) {
  compact_ = compact;
  const account_ui::Metrics m =
      compact ? account_ui::Metrics::compact() : account_ui::Metrics::regular();
  // In the regular layout the title keeps its own form-title font rather than the metrics' title
  // font.
  title_->setFont(compact ? m.title : text_styles::account::formTitle());
  subtitle_->setFont(m.subtitle);
  for (account_ui::AccountField* field : {name_, email_, password_, confirm_}) field->setMetrics(m);
  create_->setMetrics(m);
  for (const Gap& gap : gaps_)
    gap.item->changeSize(0, compact ? gap.compact : gap.regular, QSizePolicy::Minimum,
                         QSizePolicy::Fixed);
  const int side = compact ? 24 : 48;
  const int top = compact ? 20 : 40;
  scroll_->widget()->layout()->setContentsMargins(side, top, side, top);
  // Resizing spacers does not relayout on its own, so this layout and every nested one, such as
  // the link row, are invalidated.
  scroll_->widget()->layout()->invalidate();
  for (QLayout* layout : scroll_->widget()->findChildren<QLayout*>()) layout->invalidate();
}

std::optional<QString> SignUpForm::_validateName(const QString& text) {
  return form_validators::validateName(text);
}

std::optional<QString> SignUpForm::_validateEmail(const QString& text) {
  return form_validators::validateEmail(text);
}

std::optional<QString> SignUpForm::_validatePassword(const QString& text) {
  return form_validators::validateNewPassword(text);
}

std::optional<QString> SignUpForm::_validateConfirmPassword(const QString& text) const {
  // Checked against the password's current text, which is why this validator, unlike the others,
  // is not static.
  return form_validators::validateConfirmPassword(text, password_->text());
}

bool SignUpForm::validateAll() {
  name_->setError(_validateName(name_->text()));
  email_->setError(_validateEmail(email_->text()));
  password_->setError(_validatePassword(password_->text()));
  confirm_->setError(_validateConfirmPassword(confirm_->text()));
  // Reads back the errors the fields now hold, so the result agrees with what is shown.
  return !name_->error() && !email_->error() && !password_->error() && !confirm_->error();
}

void SignUpForm::setErrorText(const std::optional<QString>& text) {
  errorText_ = text;
  banner_->setText(text);
  bannerGap_->setVisible(text.has_value());
}

void SignUpForm::setBusy(bool busy) {
  busy_ = busy;
  create_->setBusy(busy);
}

QString SignUpForm::describeIdentityError(const FirebaseRestAuthException& failure) {
  const QString& code = failure.code();
  if (code == QLatin1String("EMAIL_EXISTS"))
    return QStringLiteral("An account with that email already exists.");
  if (code == QLatin1String("WEAK_PASSWORD"))
    return QStringLiteral("Password is too weak. Use at least 8 characters.");
  if (code == QLatin1String("INVALID_EMAIL"))
    return QStringLiteral("Please enter a valid email address.");
  if (code == QLatin1String("NO_API_KEY"))
    return QStringLiteral("App not configured. Please reinstall.");
  return failure.message();
}

QCoro::Task<void> SignUpForm::_handleSignUp() {
  if (busy_) co_return;
  setErrorText(std::nullopt);
  // validateAll marks every invalid field at once before returning.
  if (!validateAll()) co_return;

  setBusy(true);
  QPointer<SignUpForm> self(this);
  // The screen is tracked apart from the form, since the screen can leave the navigator stack
  // while the form still exists.
  QPointer<QWidget> screen(screen_);
  // The address is taken before the await so the dialog shows what was submitted even if the field
  // changes meanwhile.
  const QString typedEmail = email_->text();
  std::optional<QString> error;
  bool registered = false;
  try {
    // Named first: the call's arguments outlive the wait in one place.
    const Session::StillWanted stillShown = [self, screen] {
      // The session is told to stop caring once the form is destroyed or its screen is no longer
      // on the navigator stack.
      return self && account_ui::isOnStack(screen);
    };
    QCoro::Task<Session::Outcome> signingUp = AppStores::instance().get<Session>().signUp(
        typedEmail.trimmed(), password_->text(), name_->text().trimmed(), stillShown);
    const Session::Outcome outcome = co_await std::move(signingUp);
    switch (outcome.status) {
      case Session::Outcome::Status::abandoned:
        co_return;  // closed meanwhile: nothing is shown
      case Session::Outcome::Status::refused:
        error = outcome.refusal;
        break;
      case Session::Outcome::Status::done:
        registered = true;
        break;
    }
  } catch (const FirebaseRestAuthException& e) {
    error = describeIdentityError(e);
  } catch (const std::exception&) {
    // Every other failure gets one fixed sentence, with no classification of network or decoding
    // errors.
    error = QStringLiteral("Something went wrong. Please try again.");
  }
  if (!self) co_return;
  if (error) setErrorText(error);
  // The success dialog appears only if the screen is still on the stack after the wait.
  if (registered && account_ui::isOnStack(screen)) _showSuccessDialog(typedEmail);
  setBusy(false);
}

void SignUpForm::_showSuccessDialog(const QString& email) {
  ui::Navigator* navigator = ui::Navigator::of(screen_);
  if (!navigator) return;
  SignUpSuccessDialog* dialog = routes::makeSignUpSuccess(email);
  QPointer<QWidget> screen(screen_);
  // The dialog is the connection's context, so the handler is removed with the dialog; the
  // navigator is captured as a raw pointer.
  connect(dialog, &SignUpSuccessDialog::continueToSignIn, dialog, [navigator, dialog, screen] {
    navigator->popRoute(dialog);
    // A new sign-in screen takes the sign-up screen's place.
    if (screen && navigator->top() == screen.data())
      navigator->pushReplacement(routes::makeLogin());
  });
  navigator->showDialog(dialog, false);
}

}  // namespace vexo
