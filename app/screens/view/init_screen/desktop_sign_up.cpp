#include "view/init_screen/desktop_sign_up.h"

#include <ui_engine/ui_app.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/account_records.h"
#include "services/api/network_repository.h"
#include "services/auth/firebase_rest_auth.h"
#include "services/auth/token_store.h"
#include "utils/app_stores.h"
#include "utils/form_validators.h"
#include "utils/log.h"
#include "view/init_screen/account_field.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/desktop_login.h"
#include "view/init_screen/primary_button.h"

namespace vexo {

using account_ui::AccountField;
using account_ui::ErrorBanner;
using account_ui::LinkButton;
using account_ui::PrimaryButton;

// ---- DesktopSignUp ----------------------------------------------------------------

DesktopSignUp::DesktopSignUp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DesktopSignUp"));
  QHBoxLayout* row = account_ui::makeScreenRow(this);
  form_ = new SignUpForm(this, this);
  branding_ = new BrandingPanel(BrandingVariant::signUp, this);
  row->addWidget(form_, 1);
  row->addWidget(branding_, 1);
}

}  // namespace vexo
