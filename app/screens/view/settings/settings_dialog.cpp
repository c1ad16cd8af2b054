/*
 * Builds the confirmation panel: a round tinted badge holding the danger-coloured icon, a centred
 * title, a centred wrapped text, then a row of two equal-width buttons. The title and text labels
 * are kept so titleText() and text() can read them back. Cancel pops this panel's route through
 * the Navigator. Confirm is left unconnected, for the page to wire through confirmButton().
 */
#include "view/settings/settings_dialog.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::settings {

ConfirmDialog::ConfirmDialog(Icon icon, const QString& title, const QString& text,
                             const QString& confirmLabel, QWidget* parent)
    : DialogPanel(420, 20, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 24);
  column->setSpacing(0);
  auto* badge = new QWidget(this);
  badge->setObjectName(QStringLiteral("confirmBadge"));
  badge->setFixedSize(64, 64);
  auto* badgeLayout = new QVBoxLayout(badge);
  // 18 pixels of margin on each side of the 64-pixel badge leave 28 pixels, the icon's own size,
  // so the icon sits exactly in the middle.
  badgeLayout->setContentsMargins(18, 18, 18, 18);
  badgeLayout->addWidget(new IconView(icon, 28, palette::danger, badge));
  badge->setStyleSheet(palette::sheet(
      QStringLiteral("#confirmBadge { background: @red500/0.12; border-radius: 32px; }")));
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  title_ = home_widgets::label(title, text_styles::headline(), palette::richBlack, this);
  title_->setObjectName(QStringLiteral("confirmTitle"));
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addSpacing(8);
  text_ = home_widgets::label(text, text_styles::searchText(), palette::textSecondary, this);
  text_->setObjectName(QStringLiteral("confirmText"));
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  column->addWidget(text_);
  column->addSpacing(24);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  cancel_ = home_widgets::filledButton(QStringLiteral("Cancel"), palette::gray100, this);
  cancel_->setObjectName(QStringLiteral("confirmCancel"));
  // The cancel button starts as a filled button. This swaps its text colour rule for a dark one by
  // matching the exact text palette::sheet gives for the white rule. If filledButton's sheet does
  // not hold that exact text, nothing is replaced and the label stays white.
  cancel_->setStyleSheet(
      cancel_->styleSheet().replace(palette::sheet(QStringLiteral("color: @white")),
                                    palette::sheet(QStringLiteral("color: @gray700"))));
  confirm_ = home_widgets::filledButton(confirmLabel, palette::danger, this);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  // A stretch factor of 1 on both buttons splits the row into equal halves, whatever the label
  // lengths.
  row->addWidget(cancel_, 1);
  row->addWidget(confirm_, 1);
  column->addLayout(row);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    // When no Navigator is found, the click does nothing, and the panel stays open.
    if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
  });
}

QString ConfirmDialog::titleText() const { return title_->text(); }
QString ConfirmDialog::text() const { return text_->text(); }

}  // namespace vexo::settings
