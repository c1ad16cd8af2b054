/*
 * Builds the logout confirmation: a centred red logout badge, a title and a question, then Cancel
 * and Logout side by side. Everything is laid out in the constructor, and Cancel's handler closes
 * the dialog through its navigator.
 */
#include "view/home/shell/logout_dialog.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/drive_provider.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/home/home/home_style.h"

namespace vexo {

LogoutDialog::LogoutDialog(QWidget* parent) : DialogPanel(400, 20, parent) {
  setObjectName(QStringLiteral("LogoutDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 24);
  // With no default spacing, the only gaps are the explicit ones of 16, 8 and 24 pixels.
  column->setSpacing(0);
  auto* badge = new QWidget(this);
  badge->setFixedSize(64, 64);
  auto* badgeLayout = new QVBoxLayout(badge);
  // 18 + 28 + 18 fills the 64-pixel badge and centres the icon; the 32-pixel radius, half the
  // side, makes the badge a circle.
  badgeLayout->setContentsMargins(18, 18, 18, 18);
  badgeLayout->addWidget(new IconView(Icon::logout, 28, palette::danger, badge));
  badge->setStyleSheet(
      palette::sheet(QStringLiteral("background: @red500/0.12; border-radius: 32px;")));
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* title = home_widgets::label(QStringLiteral("Logout"), text_styles::headline(),
                                    palette::richBlack, this);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  column->addSpacing(8);
  auto* text = home_widgets::label(QStringLiteral("Are you sure you want to logout?"),
                                   text_styles::searchText(), palette::textSecondary, this);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(24);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  cancel_ = home_widgets::filledButton(QStringLiteral("Cancel"), palette::gray100, this);
  cancel_->setObjectName(QStringLiteral("logoutCancel"));
  // Swaps the filled button's white text for gray700 on its light gray fill. If the sheet holds no
  // such text, replace leaves it unchanged.
  cancel_->setStyleSheet(
      cancel_->styleSheet().replace(palette::sheet(QStringLiteral("color: @white")),
                                    palette::sheet(QStringLiteral("color: @gray700"))));
  logout_ = home_widgets::filledButton(QStringLiteral("Logout"), palette::danger, this);
  logout_->setObjectName(QStringLiteral("logoutConfirm"));
  // Equal stretch gives both buttons the same width.
  row->addWidget(cancel_, 1);
  row->addWidget(logout_, 1);
  column->addLayout(row);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Pops this dialog off the route stack; if no navigator is found, the click does nothing.
    if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
  });
}

}  // namespace vexo
