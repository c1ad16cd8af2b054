/*
 * Assembles kit-button looks for the browser pages. Every look starts from base, and hoverIcon and
 * selection then set colours, sizes and padding for the page's look and return a configured
 * KitButton with the caller's tap action.
 */
#include "view/browser/browser_buttons.h"

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::browser_buttons {

ButtonLook base() {
  ButtonLook look;
  look.hoverFadeMs = 200;
  look.focus = Qt::NoFocus;
  return look;
}

KitButton* hoverIcon(BrowserLook look, Icon icon, std::function<void()> onTap,
                     const QString& tooltip, QWidget* parent) {
  ButtonLook kit = base();
  // Only the folders page draws a border. The files page gets a default-constructed QColor for the
  // border instead.
  const bool outlined = look == BrowserLook::folders;
  // The ground and its outline fade in from nothing, in their own colours.
  kit.plain = {.fill = palette::withAlpha(palette::gray100, 0),
               .border = outlined ? palette::withAlpha(palette::gray200, 0) : QColor(),
               .ink = palette::gray800};
  // The hot state uses the same colours fully opaque, so the fade runs from transparent to solid
  // gray100 rather than between two different colours.
  kit.hot = ButtonColors{.fill = palette::gray100,
                         .border = outlined ? QColor(palette::gray200) : QColor(),
                         .ink = palette::gray800};
  kit.radius = 10;
  kit.inset = true;
  kit.iconSize = 22;
  kit.width = 40;
  kit.height = 40;
  // The label is empty, so only the icon shows. The tooltip also serves as the accessible name
  // because there is no visible text.
  auto* button = new KitButton(kit, QString(), icon, std::move(onTap), parent);
  button->setObjectName(QStringLiteral("HoverIconButton"));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

KitButton* selection(BrowserLook look, Icon icon, const QString& label, std::function<void()> onTap,
                     bool isHighlighted, QWidget* parent) {
  ButtonLook kit = base();
  // Only the folders page gets an outline: 0.40 alpha when highlighted and 0.20 otherwise. For
  // example, Cancel with highlightCancel set gets the 0.40 outline.
  const QColor outline = look == BrowserLook::folders
                             ? palette::withAlpha(palette::white, isHighlighted ? 0.40 : 0.20)
                             : QColor();
  // The outline is the same in both states. On hover only the fill changes, from 15 % to 25 %
  // white.
  kit.plain = {
      .fill = palette::withAlpha(palette::white, 0.15), .border = outline, .ink = palette::white};
  kit.hot = ButtonColors{
      .fill = palette::withAlpha(palette::white, 0.25), .border = outline, .ink = palette::white};
  kit.radius = 8;
  kit.inset = true;
  kit.font = text_styles::smallButtonLabel();
  kit.iconSize = 18;
  kit.gap = 6;
  kit.padLeft = 14;
  kit.padRight = 14;
  kit.height = 36;
  auto* button = new KitButton(kit, label, icon, std::move(onTap), parent);
  button->setObjectName(QStringLiteral("SelectionButton"));
  return button;
}

}  // namespace vexo::browser_buttons
