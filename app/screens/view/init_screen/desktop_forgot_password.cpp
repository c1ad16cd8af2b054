/*
 * Lays out the password-reset screen as a white row holding the reset form and its branding pane
 * with equal stretch. It passes itself to the form as the screen the navigator pops or replaces.
 */
#include "view/init_screen/desktop_forgot_password.h"

#include <QHBoxLayout>

#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"

namespace vexo {

// ---- DesktopForgotPassword ----------------------------------------------------------

DesktopForgotPassword::DesktopForgotPassword(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DesktopForgotPassword"));
  QHBoxLayout* row = account_ui::makeScreenRow(this);
  form_ = new ForgotPasswordForm(this, this);
  branding_ = new BrandingPanel(BrandingVariant::passwordReset, this);
  row->addWidget(form_, 1);
  row->addWidget(branding_, 1);
}

}  // namespace vexo
