/*
 * Builds the sign-in screen from the login form and the sign-in pane, with the pane hidden at
 * first. Each resize shows the pane and widens the form only from kTwoPaneWidth up.
 */
#include "view/init_screen/desktop_login.h"

#include <QHBoxLayout>

#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"

namespace vexo {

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
  // isVisibleTo works before the screen is shown. Nothing changes when the pane and form already
  // match, such as growing from 1000 to 1200.
  if (twoPanes == branding_->isVisibleTo(this) && form_->isNarrow() == !twoPanes) return;
  branding_->setVisible(twoPanes);
  form_->setNarrow(!twoPanes);
  layout()->activate();
}

}  // namespace vexo
