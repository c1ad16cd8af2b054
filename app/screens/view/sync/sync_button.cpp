/*
 * Styles a start button and switches it between its allowed and not-allowed look. The constructor
 * fixes its size, sets a style sheet with a disabled variant and adds a drop shadow, then starts
 * every button as not allowed. setAllowed changes the enabled state, cursor, icon colour and
 * shadow together.
 */
#include "view/sync/sync_button.h"

#include <QGraphicsDropShadowEffect>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

SyncButton::SyncButton(Icon icon, const QString& label, QWidget* parent)
    : QPushButton(label, parent), icon_(icon) {
  setObjectName(QStringLiteral("startButton"));
  setFixedHeight(52);
  setMinimumWidth(240);
  setIconSize(QSize(22, 22));
  setFont(text_styles::strongLabel());
  setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @white; background: @richBlack; border: none; border-radius: 12px;"
      " padding: 0 32px; } QPushButton:hover { background: @richBlackHover; }"
      " QPushButton:disabled { color: @gray500; background: @gray200; }")));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 4);
  shadow->setColor(palette::withAlpha(palette::richBlack, 0.3));
  setGraphicsEffect(shadow);
  // shownAllowed_ is still empty here, so this call always gets past the early return and applies
  // the not-allowed look.
  setAllowed(false);
}

void SyncButton::setAllowed(bool allowed) {
  // A repeat of the shown state returns here and skips rebuilding the icon.
  if (shownAllowed_ == allowed) return;
  shownAllowed_ = allowed;
  setEnabled(allowed);
  setCursor(allowed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The icon colour matches the text colour of each state: white on dark, gray500 on grey.
  setIcon(icons::icon(icon_, allowed ? palette::white : palette::gray500, 22));
  if (auto* shadow = graphicsEffect()) shadow->setEnabled(allowed);
}

}  // namespace vexo
