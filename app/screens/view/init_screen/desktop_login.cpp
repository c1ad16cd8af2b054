#include "view/init_screen/desktop_login.h"

#include <ui_engine/ui_app.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/account_records.h"
#include "model/decoding_failure.h"
#include "services/api/http_failure.h"
#include "services/api/network_repository.h"
#include "services/auth/desktop_firebase_session.h"
#include "services/auth/firebase_rest_auth.h"
#include "services/auth/token_store.h"
#include "services/platform/cloud_auth.h"
#include "utils/app_stores.h"
#include "utils/form_validators.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/init_screen/account_field.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/desktop_forgot_password.h"
#include "view/init_screen/desktop_sign_up.h"
#include "view/init_screen/primary_button.h"
#include "view/routes.h"

namespace vexo {

using account_ui::AccountField;
using account_ui::ErrorBanner;
using account_ui::kSomethingWentWrong;
using account_ui::LinkButton;
using account_ui::Metrics;
using account_ui::PrimaryButton;

// ---- DesktopLogin ----------------------------------------------------------------

DesktopLogin::DesktopLogin(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DesktopLogin"));
  QHBoxLayout* row = account_ui::makeScreenRow(this);
  form_ = new LoginForm(true, this, this);
  branding_ = new BrandingPanel(BrandingVariant::signIn, this);
  row->addWidget(form_, 1);
  row->addWidget(branding_, 1);
  branding_->hide();
}

void DesktopLogin::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool twoPanes = width() >= kTwoPaneWidth;
  if (twoPanes == branding_->isVisibleTo(this) && form_->isNarrow() == !twoPanes) return;
  branding_->setVisible(twoPanes);
  form_->setNarrow(!twoPanes);
  layout()->activate();
}

}  // namespace vexo
