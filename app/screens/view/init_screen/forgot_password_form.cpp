/*
 * Runs a password-reset request as two views in a stacked widget: the request form at index 0 and
 * the "check your email" view at index 1. Pressing Return in the email field or clicking the send
 * button starts _handleForgotPassword. That handler validates the address, marks the form busy and
 * awaits the cloud reset call. It then either maps the failure to a banner message, or shows the
 * sent address and switches to index 1. "Try a different email" clears the field and errors and
 * switches back. The back controls pop screen_ from its navigator, while the success view's button
 * replaces screen_ with a new sign-in route.
 */
#include "view/init_screen/forgot_password_form.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "services/platform/cloud_auth.h"
#include "utils/form_validators.h"
#include "utils/log.h"
#include "utils/platform_exception.h"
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

using account_ui::PrimaryButton;

namespace {

// Failures of the channel or of the cloud app itself, not of the
// authentication service.
bool isPlatformFailure(const QString& code) {
  // These three codes get the generic message rather than their own text.
  return code == QLatin1String("missing_plugin") || code == QLatin1String("bad_reply") ||
         code == QLatin1String("no-app");
}

// The object name is used in the style selector, so it must differ from other styled frames for
// the style to reach this one alone. A radius of half the size makes the frame a circle, and the
// icon is half the size: 80 gives a radius of 40 and a 40 px icon.
QFrame* iconCircle(Icon icon, const QColor& fill, const QColor& ink, int size, QWidget* parent,
                   const QString& name) {
  auto* circle = new QFrame(parent);
  circle->setObjectName(name);
  circle->setFixedSize(size, size);
  circle->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#%1 { background: @1; border-radius: %2px; }").arg(name).arg(size / 2),
      {fill}));
  auto* layout = new QHBoxLayout(circle);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new IconView(icon, size / 2, ink, circle), 0, Qt::AlignCenter);
  return circle;
}

}  // namespace

// screen_ is the widget the navigator holds as a route, and the back controls act on it; it may
// differ from parent.
ForgotPasswordForm::ForgotPasswordForm(QWidget* screen, QWidget* parent)
    : QWidget(parent), screen_(screen) {
  setObjectName(QStringLiteral("ForgotPasswordForm"));
  // Ignored sizes let the screen row split its width evenly with the branding pane.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  account_ui::fillWhite(this);

  views_ = new QStackedWidget(this);
  // The order of these two adds fixes the indices that setSent switches between.
  views_->addWidget(_buildFormState());
  views_->addWidget(_buildSuccessState());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(views_);
}

QWidget* ForgotPasswordForm::_buildFormState() {
  auto* content = new QWidget;
  QVBoxLayout* column = account_ui::makeFormColumn(content);

  QPushButton* back = nullptr;
  column->addWidget(account_ui::makeHeaderRow(QStringLiteral("forgotBack"), content, &back));
  // Without a navigator, the click does nothing.
  connect(back, &QPushButton::clicked, this, [this] {
    if (ui::Navigator* navigator = ui::Navigator::of(screen_)) navigator->popRoute(screen_);
  });
  column->addSpacing(36);

  auto* tile = new QFrame(content);
  tile->setObjectName(QStringLiteral("resetIconTile"));
  tile->setFixedSize(64, 64);
  tile->setStyleSheet(palette::sheet(QStringLiteral(
      "QFrame#resetIconTile { background: @tealWash; border: 1px solid @tealWashBorder; "
      "border-radius: 18px; }")));
  auto* tileLayout = new QHBoxLayout(tile);
  tileLayout->setContentsMargins(0, 0, 0, 0);
  tileLayout->addWidget(new IconView(Icon::lockReset, 32, palette::richBlack, tile), 0,
                        Qt::AlignCenter);
  column->addWidget(tile, 0, Qt::AlignLeft);
  column->addSpacing(24);

  column->addWidget(account_ui::makeText(QStringLiteral("Forgot password?"),
                                         text_styles::account::formTitle(), account_ui::kInk,
                                         content));
  column->addSpacing(8);
  auto* subtitle = account_ui::makeText(
      QStringLiteral("No worries! Enter your email and we'll send you a reset link."),
      text_styles::account::subtitle(), account_ui::kBody, content);
  subtitle->setWordWrap(true);
  column->addWidget(subtitle);
  column->addSpacing(28);

  banner_ = new ErrorBanner(content);
  column->addWidget(banner_);
  bannerGap_ = account_ui::makeBannerGap(content);
  column->addWidget(bannerGap_);

  email_ = new AccountField(QStringLiteral("Email"), QStringLiteral("Enter your email"),
                            Icon::email, false, QStringLiteral("resetEmail"), content);
  email_->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  // Any edit clears the banner left by the last attempt.
  connect(email_->input(), &QLineEdit::textChanged, this, [this] { setErrorText(std::nullopt); });
  // Return and the send button lead to the same handler, whose busy_ check ignores a repeat while
  // a request is pending.
  connect(email_->input(), &QLineEdit::returnPressed, this, [this] { _handleForgotPassword(); });
  column->addWidget(email_);
  column->addSpacing(28);

  send_ = new PrimaryButton(QStringLiteral("Send Reset Link"),
                            QStringLiteral("sendResetLinkButton"), content);
  connect(send_, &QPushButton::clicked, this, [this] { _handleForgotPassword(); });
  column->addWidget(send_);
  column->addSpacing(24);

  auto* linkRow = new QHBoxLayout;
  linkRow->setSpacing(6);
  linkRow->addStretch(1);
  linkRow->addWidget(new IconView(Icon::arrowBack, 16, palette::richBlack, content));
  auto* backLink =
      new LinkButton(QStringLiteral("Back to Sign In"), QStringLiteral("backToSignInLink"),
                     text_styles::account::link(), content);
  connect(backLink, &QPushButton::clicked, this, [this] {
    if (ui::Navigator* navigator = ui::Navigator::of(screen_)) navigator->popRoute(screen_);
  });
  linkRow->addWidget(backLink);
  linkRow->addStretch(1);
  column->addLayout(linkRow);

  // The scroll view has no parent here; adding it to views_ makes the stack its owner. The 440 px
  // cap and the 48 and 40 px margins match the success view.
  auto* scroll = account_ui::centreInScroll(content, 440, QMargins(48, 40, 48, 40), nullptr);
  scroll->setObjectName(QStringLiteral("resetRequestView"));
  return scroll;
}

QWidget* ForgotPasswordForm::_buildSuccessState() {
  auto* content = new QWidget;
  QVBoxLayout* column = account_ui::makeFormColumn(content);

  column->addWidget(iconCircle(Icon::markEmailRead, palette::green100, account_ui::kSuccess, 80,
                               content, QStringLiteral("sentCircle")),
                    0, Qt::AlignHCenter);
  column->addSpacing(24);
  auto* title = account_ui::makeText(QStringLiteral("Check your email"),
                                     text_styles::account::sentTitle(), account_ui::kInk, content);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  column->addSpacing(10);
  auto* text = account_ui::makeText(QStringLiteral("We've sent a password reset link to"),
                                    text_styles::account::subtitle(), account_ui::kBody, content);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(14);

  auto* chip = new QFrame(content);
  chip->setObjectName(QStringLiteral("sentEmailChip"));
  chip->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#sentEmailChip { background: @slate100; border: 1px solid @slate200; "
                     "border-radius: 18px; }")));
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(14, 8, 14, 8);
  chipRow->setSpacing(8);
  chipRow->addWidget(new IconView(Icon::email, 18, palette::richBlack, chip));
  // Filled with the address as typed once a send succeeds.
  sentAddress_ =
      account_ui::makeText(QString(), text_styles::account::strong(), account_ui::kLabel, chip);
  sentAddress_->setObjectName(QStringLiteral("sentEmail"));
  chipRow->addWidget(sentAddress_);
  column->addWidget(chip, 0, Qt::AlignHCenter);
  column->addSpacing(24);

  auto* info = new QFrame(content);
  info->setObjectName(QStringLiteral("resetInfoBox"));
  info->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#resetInfoBox { background: @slate50; border: 1px solid @slate200; "
                     "border-radius: 12px; }")));
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(14, 12, 14, 12);
  infoRow->setSpacing(10);
  infoRow->addWidget(new IconView(Icon::info, 20, account_ui::kBody, info), 0, Qt::AlignTop);
  auto* infoText = account_ui::makeText(
      QStringLiteral("Didn't receive the email? Check your spam folder or try again."),
      text_styles::account::note(), account_ui::kBody, info);
  infoText->setWordWrap(true);
  infoRow->addWidget(infoText, 1);
  column->addWidget(info);
  column->addSpacing(24);

  auto* backButton = new PrimaryButton(QStringLiteral("Back to Sign In"),
                                       QStringLiteral("backToSignInButton"), content);
  // The click acts only while this screen is the navigator's top route, so it does nothing once
  // the screen is covered or removed.
  connect(backButton, &QPushButton::clicked, this, [this] {
    // A new sign-in screen takes this screen's place.
    ui::Navigator* navigator = ui::Navigator::of(screen_);
    if (navigator && navigator->top() == screen_) navigator->pushReplacement(routes::makeLogin());
  });
  column->addWidget(backButton);
  column->addSpacing(12);

  auto* retry =
      new LinkButton(QStringLiteral("Try a different email"), QStringLiteral("tryDifferentEmail"),
                     text_styles::account::link(), content);
  // Clearing a non-empty input fires textChanged, which already clears the banner. The field's
  // rule text is cleared explicitly here.
  connect(retry, &QPushButton::clicked, this, [this] {
    email_->input()->clear();
    email_->setError(std::nullopt);
    setErrorText(std::nullopt);
    setSent(false);
  });
  column->addWidget(retry, 0, Qt::AlignHCenter);

  auto* scroll = account_ui::centreInScroll(content, 440, QMargins(48, 40, 48, 40), nullptr);
  scroll->setObjectName(QStringLiteral("resetSentView"));
  return scroll;
}

// Delegates to the shared validator; an empty optional means the address is accepted.
std::optional<QString> ForgotPasswordForm::_validateEmail(const QString& text) {
  return form_validators::validateEmail(text);
}

void ForgotPasswordForm::setSent(bool sent) {
  sent_ = sent;
  views_->setCurrentIndex(sent ? 1 : 0);
}

// errorText_, the banner and the gap below it change together, so the gap appears only with a
// message.
void ForgotPasswordForm::setErrorText(const std::optional<QString>& text) {
  errorText_ = text;
  banner_->setText(text);
  bannerGap_->setVisible(text.has_value());
}

// This also drives the send button's busy look.
void ForgotPasswordForm::setBusy(bool busy) {
  busy_ = busy;
  send_->setBusy(busy);
}

QCoro::Task<void> ForgotPasswordForm::_handleForgotPassword() {
  // A second submit while one is pending is dropped.
  if (busy_) co_return;
  setErrorText(std::nullopt);
  const std::optional<QString> emailError = _validateEmail(email_->text());
  // The result is shown on the field, so a valid address also clears an older rule text.
  email_->setError(emailError);
  if (emailError) co_return;

  setBusy(true);
  // The form can be destroyed while the request is awaited, for example when its screen is popped.
  // self becomes null then, and it is checked before any member is touched.
  QPointer<ForgotPasswordForm> self(this);
  // The text is captured before the await, so the address shown on success is the one that was
  // sent even if the field changes meanwhile. It is trimmed only for the request.
  const QString typed = email_->text();
  std::optional<QString> error;
  try {
    co_await CloudAuth::sendPasswordResetEmail(typed.trimmed());
  } catch (const PlatformException& e) {
    // An authentication error carries a code and perhaps a message (a reply
    // without one arrives with the code in its place).
    const bool hasMessage = !e.message().isEmpty() && e.message() != e.code();
    // Platform failures get the generic message, and "user-not-found" gets its own text. Any other
    // code shows its message, unless that message is empty or equal to the code; then the generic
    // text is shown.
    if (isPlatformFailure(e.code()))
      error = kSomethingWentWrong;
    else if (e.code() == QLatin1String("user-not-found"))
      error = QStringLiteral("No account found with this email address.");
    else
      error = hasMessage ? e.message() : kSomethingWentWrong;
  } catch (const std::exception& e) {
    // Any other failure is logged with its description and shown only as the generic message.
    log(lcUi(), QStringLiteral("Password reset failure: ") + describeFailure(e));
    error = kSomethingWentWrong;
  }
  // After the form is gone, nothing of it is touched, including the busy flag.
  if (!self) co_return;
  // Busy ends only once the form is known to still exist, whether the request failed or succeeded.
  setBusy(false);
  if (error) {
    setErrorText(error);
    co_return;
  }
  // The chip shows the typed text untrimmed.
  sentAddress_->setText(typed);
  setSent(true);
}

}  // namespace vexo
