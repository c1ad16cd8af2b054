#include "view/init_screen/desktop_forgot_password.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "services/platform/cloud_auth.h"
#include "utils/form_validators.h"
#include "utils/log.h"
#include "utils/platform_exception.h"
#include "view/init_screen/account_field.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/desktop_login.h"
#include "view/init_screen/primary_button.h"

namespace vexo {

using account_ui::AccountField;
using account_ui::ErrorBanner;
using account_ui::kSomethingWentWrong;
using account_ui::LinkButton;
using account_ui::PrimaryButton;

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
