/*
 * Lays out the sign-up screen as a white row holding the sign-up form and its branding pane with
 * equal stretch, and gives the form this widget as its screen.
 */
#include "view/init_screen/desktop_sign_up.h"

#include <QHBoxLayout>

#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"

namespace vexo {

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
