/*
 * Builds the sign-in pane as a scrolling column of widgets and drives sign-in through
 * _handleLogin, which validates both fields, hands the credentials to the shared Session and turns
 * any failure into one sentence in the error banner. Typing in either field clears the banner, a
 * resize switches between regular and compact metrics only when the compact test changes, and
 * setNarrow toggles the cross-platform box. The busy flag blocks a second submission while a
 * sign-in is awaited, and a guarded pointer lets the coroutine stop quietly if the form is
 * destroyed during the wait.
 */
#include "view/init_screen/login_form.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>
#include <optional>

#include "controller/session.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "model/decoding_failure.h"
#include "services/api/firebase_rest_auth.h"
#include "services/api/http_failure.h"
#include "utils/app_stores.h"
#include "utils/form_validators.h"
#include "utils/log.h"
#include "view/init_screen/account_field.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/primary_button.h"
#include "view/routes.h"

namespace vexo {

using account_ui::AccountField;

using account_ui::ErrorBanner;

using account_ui::kSomethingWentWrong;

using account_ui::LinkButton;

using account_ui::Metrics;

using account_ui::PrimaryButton;

namespace {

// A reply that is not JSON text, or a text value that does not parse.
bool isFormatFailure(const DecodingFailure& failure) {
  // Only these two message shapes count as a format failure; any other decoding failure falls
  // through to the generic sentence in _describeError.
  return failure.message().startsWith(QLatin1String("Invalid JSON")) ||
         failure.message().contains(QLatin1String("is not an ISO-8601 date"));
}

}  // namespace

LoginForm::LoginForm(bool narrow, QWidget* screen, QWidget* parent)
    : QWidget(parent), screen_(screen), narrow_(narrow) {
  setObjectName(QStringLiteral("LoginForm"));
  // With Ignored in both directions the parent sizes the pane freely, whatever the content's size
  // hint asks for.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  account_ui::fillWhite(this);

  // The content widget gets no parent here; it is handed to centreInScroll at the end, after every
  // row has been added to it.
  auto* content = new QWidget;
  column_ = account_ui::makeFormColumn(content);

  // 1. The brand row.
  auto* brand = new QHBoxLayout;
  brand->setSpacing(12);
  brand->addWidget(account_ui::makeLogoTile(44, content));
  brand->addWidget(account_ui::makeText(QStringLiteral("Vexo"), text_styles::account::loginBrand(),
                                        palette::richBlack, content));
  brand->addStretch(1);
  column_->addLayout(brand);
  column_->addSpacing(40);

  // 2. Title and subtitle.
  title_ = account_ui::makeText(QStringLiteral("Welcome back"), text_styles::account::title(),
                                account_ui::kInk, content);
  title_->setObjectName(QStringLiteral("loginTitle"));
  column_->addWidget(title_);
  column_->addSpacing(8);
  subtitle_ = account_ui::makeText(QStringLiteral("Sign in to continue managing your documents"),
                                   text_styles::account::subtitle(), account_ui::kBody, content);
  subtitle_->setWordWrap(true);
  column_->addWidget(subtitle_);
  column_->addSpacing(32);

  // 3. The error banner.
  banner_ = new ErrorBanner(content);
  column_->addWidget(banner_);
  bannerGap_ = account_ui::makeBannerGap(content);
  column_->addWidget(bannerGap_);

  // 4-5. E-mail and password.
  email_ = new AccountField(QStringLiteral("Email"), QStringLiteral("Enter your email"),
                            Icon::email, false, QStringLiteral("loginEmail"), content);
  email_->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  column_->addWidget(email_);
  column_->addSpacing(20);
  password_ = new AccountField(QStringLiteral("Password"), QStringLiteral("Enter your password"),
                               Icon::lock, true, QStringLiteral("loginPassword"), content);
  column_->addWidget(password_);
  column_->addSpacing(12);
  // Any edit clears a stale failure sentence at once; the fields' own error marks are only
  // recomputed on the next submit.
  connect(email_->input(), &QLineEdit::textChanged, this, [this] { setErrorText(std::nullopt); });
  connect(password_->input(), &QLineEdit::textChanged, this,
          [this] { setErrorText(std::nullopt); });
  // Enter in the e-mail field only moves focus on; submitting by key happens from the password
  // field alone.
  connect(email_->input(), &QLineEdit::returnPressed, this,
          [this] { password_->input()->setFocus(); });
  connect(password_->input(), &QLineEdit::returnPressed, this, [this] { _handleLogin(); });

  // 6. "Forgot password?" on the right.
  auto* forgot =
      new LinkButton(QStringLiteral("Forgot password?"), QStringLiteral("forgotPasswordLink"),
                     text_styles::account::smallLink(), content);
  connect(forgot, &QPushButton::clicked, this, [this] {
    // Navigator::of can yield null, in which case the click does nothing.
    if (ui::Navigator* navigator = ui::Navigator::of(screen_))
      navigator->push(routes::makeForgotPassword());
  });
  column_->addWidget(forgot, 0, Qt::AlignRight);
  column_->addSpacing(8);

  // 7. "Keep me logged in", ticked at first.
  keepLoggedIn_ = new account_ui::TickBox(QStringLiteral("Keep me logged in"),
                                          QStringLiteral("keepLoggedIn"), content);
  // The tick state is read once, when the form is submitted, and passed to the session.
  keepLoggedIn_->setChecked(true);
  column_->addWidget(keepLoggedIn_);
  column_->addSpacing(24);

  // 8. "Sign In".
  signIn_ = new PrimaryButton(QStringLiteral("Sign In"), QStringLiteral("signInButton"), content);
  connect(signIn_, &QPushButton::clicked, this, [this] { _handleLogin(); });
  column_->addWidget(signIn_);
  column_->addSpacing(24);

  // 9. "Don't have an account? Create account".
  auto* create =
      new LinkButton(QStringLiteral("Create account"), QStringLiteral("createAccountLink"),
                     text_styles::account::link(), content);
  connect(create, &QPushButton::clicked, this, [this] {
    if (ui::Navigator* navigator = ui::Navigator::of(screen_))
      navigator->push(routes::makeSignUp());
  });
  column_->addLayout(
      account_ui::makeLinkRow(QStringLiteral("Don't have an account? "), create, content));

  // 10. Without the branding panel: the cross-platform box.
  infoBox_ = new QFrame(content);
  infoBox_->setObjectName(QStringLiteral("crossPlatformBox"));
  infoBox_->setStyleSheet(palette::sheet(QStringLiteral(
      "QFrame#crossPlatformBox { background: @tealMist; border: 1px solid @tealWashBorder;"
      " border-radius: 14px; }")));
  auto* infoRow = new QHBoxLayout(infoBox_);
  infoRow->setContentsMargins(16, 14, 16, 14);
  infoRow->setSpacing(12);
  infoRow->addWidget(new IconView(Icon::devices, 22, palette::richBlack, infoBox_), 0,
                     Qt::AlignTop);
  auto* infoTexts = new QVBoxLayout;
  infoTexts->setSpacing(4);
  infoTexts->addWidget(account_ui::makeText(QStringLiteral("Cross-platform document management"),
                                            text_styles::account::strong(), account_ui::kInk,
                                            infoBox_));
  auto* infoBody = account_ui::makeText(
      QStringLiteral("Use Vexo across mobile and desktop with cloud or local storage options."),
      text_styles::account::note(), account_ui::kBody, infoBox_);
  infoBody->setWordWrap(true);
  infoTexts->addWidget(infoBody);
  infoRow->addLayout(infoTexts, 1);
  column_->addSpacing(28);
  column_->addWidget(infoBox_);
  // The box starts visible only for a narrow pane; setNarrow updates it later without rebuilding
  // the column.
  infoBox_->setVisible(narrow_);

  // The 48 and 40 padding here matches the regular metrics; applyCompact rewrites it to 24 on
  // every side when the pane turns compact.
  scroll_ = account_ui::centreInScroll(content, 440, QMargins(48, 40, 48, 40), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
}

void LoginForm::setNarrow(bool narrow) {
  narrow_ = narrow;
  infoBox_->setVisible(narrow);
}

void LoginForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // compact_ starts false, so a first resize that is already compact triggers applyCompact, and
  // later ones do so only when the answer flips.
  const bool compact = account_ui::isCompact(size());
  if (compact != compact_) applyCompact(compact);
}

void LoginForm::applyCompact(bool compact) {
  compact_ = compact;
  const Metrics m = compact ? Metrics::compact() : Metrics::regular();
  title_->setFont(m.title);
  subtitle_->setFont(m.subtitle);
  email_->setMetrics(m);
  password_->setMetrics(m);
  signIn_->setMetrics(m);
  const int side = compact ? 24 : 48;
  const int top = compact ? 24 : 40;
  // Example: compact gives 24 on the left, right, top and bottom; regular restores 48 at the sides
  // and 40 at the top and bottom.
  scroll_->widget()->layout()->setContentsMargins(side, top, side, top);
}

void LoginForm::setErrorText(const std::optional<QString>& text) {
  errorText_ = text;
  banner_->setText(text);
  // The gap below the banner is shown only while there is text, so an empty banner leaves no blank
  // space in the column.
  bannerGap_->setVisible(text.has_value());
}

void LoginForm::setBusy(bool busy) {
  busy_ = busy;
  signIn_->setBusy(busy);
}

std::optional<QString> LoginForm::_validateEmail(const QString& text) {
  return form_validators::validateEmail(text);
}

std::optional<QString> LoginForm::_validatePassword(const QString& text) {
  return form_validators::validateLoginPassword(text);
}

// Maps identity-service codes to sentences; INVALID_PASSWORD and INVALID_LOGIN_CREDENTIALS share
// one text, and an unknown code shows the exception's own message.
QString LoginForm::describeIdentityError(const FirebaseRestAuthException& failure) {
  const QString& code = failure.code();
  if (code == QLatin1String("EMAIL_NOT_FOUND"))
    return QStringLiteral("No account found for that email.");
  if (code == QLatin1String("INVALID_PASSWORD") ||
      code == QLatin1String("INVALID_LOGIN_CREDENTIALS"))
    return QStringLiteral("Incorrect email or password.");
  if (code == QLatin1String("USER_DISABLED"))
    return QStringLiteral("This account has been disabled.");
  if (code == QLatin1String("NO_API_KEY"))
    return QStringLiteral("App not configured. Please reinstall.");
  return failure.message();
}

QString LoginForm::_describeError(const std::exception& failure) {
  // Checks run in order: an HTTP status first, then timeout, then connection error, then any other
  // network failure. For example 401 gives the rejection text, 503 the waking-up text, and 500
  // "Server error (HTTP 500)".
  if (const auto* http = dynamic_cast<const HttpFailure*>(&failure)) {
    if (const std::optional<int> status = http->statusCode()) {
      if (*status == 401 || *status == 403)
        return QStringLiteral("Sign-in was rejected by the server (HTTP %1).").arg(*status);
      if (*status == 502 || *status == 503 || *status == 504)
        return QStringLiteral("Server is waking up. Please wait a few seconds and try again.");
      return QStringLiteral("Server error (HTTP %1). Please try again.").arg(*status);
    }
    if (http->isTimeout())
      return QStringLiteral(
          "The server took too long to respond. Check your connection and try again.");
    if (http->kind() == HttpFailure::Kind::connectionError)
      return QStringLiteral("Could not reach the server. Check your internet connection.");
    // A failure with an empty message is described by its kind name instead.
    const QString detail =
        http->message().isEmpty() ? HttpFailure::kindName(http->kind()) : http->message();
    return QStringLiteral("Network error: ") + detail;
  }
  // Decoding failures that are not format failures, and every other exception type, end in
  // kSomethingWentWrong.
  if (const auto* decoding = dynamic_cast<const DecodingFailure*>(&failure)) {
    if (isFormatFailure(*decoding))
      return QStringLiteral("Unexpected response from server. Please try again.");
  }
  return kSomethingWentWrong;
}

QCoro::Task<void> LoginForm::_handleLogin() {
  // Guards against a second sign-in started by Enter or a click while the first is still awaited.
  if (busy_) co_return;
  // Clearing the banner first means a validation failure leaves only the field errors showing.
  setErrorText(std::nullopt);
  const std::optional<QString> emailError = _validateEmail(email_->text());
  // Both validators run before the early return so both fields show their errors together.
  const std::optional<QString> passwordError = _validatePassword(password_->text());
  email_->setError(emailError);
  password_->setError(passwordError);
  if (emailError || passwordError) co_return;

  setBusy(true);
  // The form can be destroyed during the await; the guarded pointer is checked afterwards before
  // any member is touched.
  QPointer<LoginForm> self(this);
  // The address is trimmed before it is sent; the password is sent exactly as typed, spaces
  // included.
  const QString email = email_->text().trimmed();
  const QString password = password_->text();
  const bool keepLoggedIn = keepLoggedIn_->isChecked();
  std::optional<QString> error;
  try {
    // Signed in, the root shows the main view in this screen's place.
    const Session::StillWanted stillShown = [self] { return !self.isNull(); };
    QCoro::Task<Session::Outcome> signingIn =
        AppStores::instance().get<Session>().signIn(email, password, keepLoggedIn, stillShown);
    const Session::Outcome outcome = co_await std::move(signingIn);
    // Only a refused outcome yields a sentence; for a done or abandoned outcome the error stays
    // empty and the form just leaves the busy state if it still exists.
    if (outcome.status == Session::Outcome::Status::refused) error = outcome.refusal;
  } catch (const FirebaseRestAuthException& e) {
    // Caught before the general handler so identity codes get their specific sentence.
    error = describeIdentityError(e);
  } catch (const std::exception& e) {
    error = _describeError(e);
  }
  // The form was destroyed during the wait, so nothing may be touched.
  if (!self) co_return;
  if (error) setErrorText(error);
  // Busy is cleared on success as well as failure, as long as the form still exists.
  setBusy(false);
}

}  // namespace vexo
