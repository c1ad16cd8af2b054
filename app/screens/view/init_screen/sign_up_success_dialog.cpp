/*
 * Builds the dialog shown after an account is created: a green circle with a check mark, the
 * title, the verification note, the address in a chip and a "Continue to Sign In" button, stacked
 * in one column. Everything is laid out once in the constructor. Its only behaviour is the
 * button's click, which is passed on as the continueToSignIn signal for whoever shows the dialog.
 */
#include "view/init_screen/sign_up_success_dialog.h"

#include <ui_engine/ui_app.h>

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/init_screen/account_field.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/primary_button.h"

namespace vexo {

using account_ui::AccountField;

using account_ui::ErrorBanner;

using account_ui::LinkButton;

using account_ui::PrimaryButton;

SignUpSuccessDialog::SignUpSuccessDialog(const QString& email, QWidget* parent)
    : DialogPanel(400, 20, parent) {
  setObjectName(QStringLiteral("SignUpSuccessDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 28);
  // With zero spacing, the only gaps between the parts are the explicit addSpacing calls below.
  column->setSpacing(0);

  auto* circle = new QFrame(this);
  circle->setObjectName(QStringLiteral("successCircle"));
  circle->setFixedSize(72, 72);
  // A radius of 36px is half the 72 x 72 size, so the frame is drawn as a full circle.
  circle->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#successCircle { background: @green100; border-radius: 36px; }")));
  auto* circleLayout = new QHBoxLayout(circle);
  circleLayout->setContentsMargins(0, 0, 0, 0);
  circleLayout->addWidget(new IconView(Icon::check, 36, account_ui::kSuccess, circle), 0,
                          Qt::AlignCenter);
  column->addWidget(circle, 0, Qt::AlignHCenter);
  column->addSpacing(20);

  auto* title = account_ui::makeText(QStringLiteral("Account Created!"),
                                     text_styles::account::dialogTitle(), account_ui::kInk, this);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  column->addSpacing(10);
  auto* text = account_ui::makeText(
      QStringLiteral("Please check your email and click the verification link to activate your "
                     "account."),
      text_styles::account::prompt(), account_ui::kBody, this);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(18);

  // The address on one line, cut with an ellipsis when too long.
  auto* chip = new QFrame(this);
  chip->setObjectName(QStringLiteral("emailChip"));
  chip->setStyleSheet(
      palette::sheet(QStringLiteral("QFrame#emailChip { background: @slate100; border: 1px solid "
                                    "@slate200; border-radius: 18px; }")));
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(14, 8, 14, 8);
  chipRow->setSpacing(8);
  chipRow->addWidget(new IconView(Icon::email, 18, palette::richBlack, chip));
  auto* address =
      account_ui::makeText(QString(), text_styles::account::strong(), account_ui::kLabel, chip);
  address->setObjectName(QStringLiteral("successEmail"));
  address->setToolTip(email);
  // The text's width budget starts from the 400 passed to DialogPanel and subtracts the column's
  // 32 + 32 margins, the chip's 14 + 14 margins, the 18 px icon with its 8 px spacing, and a
  // further 8. That leaves 274 px.
  const int room = 400 - 64 - 28 - 26 - 8;
  // A long address is cut with an ellipsis. The tooltip and the "fullText" property still hold the
  // whole address.
  address->setText(QFontMetrics(address->font()).elidedText(email, Qt::ElideRight, room));
  address->setProperty("fullText", email);
  chipRow->addWidget(address, 1);
  column->addWidget(chip, 0, Qt::AlignHCenter);
  column->addSpacing(24);

  auto* button = new PrimaryButton(QStringLiteral("Continue to Sign In"),
                                   QStringLiteral("continueToSignIn"), this);
  // The dialog neither closes nor navigates itself; the receiver of continueToSignIn decides what
  // happens next.
  connect(button, &QPushButton::clicked, this, &SignUpSuccessDialog::continueToSignIn);
  column->addWidget(button);
}

}  // namespace vexo
