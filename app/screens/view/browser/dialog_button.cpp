/*
 * Builds the full-width buttons of the delete dialogs. filledIn decides from the look whether a
 * button is filled, dialogLook turns that into the KitButton colours, and the constructor keeps
 * the same result for isFilled, so the drawn look and isFilled always agree.
 */
#include "view/browser/dialog_button.h"

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/browser/browser_buttons.h"

namespace vexo {
namespace {

// Unfilled buttons are white with a grey border. Filled buttons on folders are red or black with
// the hover at 90 % alpha, and on files are red500 turning red600. All share radius 12 and height
// 46 and expand to share the row.
ButtonLook dialogLook(BrowserLook look, bool isFilled, bool isDestructive) {
  ButtonLook kit = browser_buttons::base();
  if (!isFilled) {
    kit.plain = {.fill = palette::white, .border = palette::gray200, .ink = palette::gray600};
    kit.hot =
        ButtonColors{.fill = palette::gray100, .border = palette::gray200, .ink = palette::gray600};
  } else if (look == BrowserLook::folders) {
    const QColor fill = isDestructive ? palette::red500 : palette::black;
    kit.plain = {.fill = fill, .ink = palette::white};
    kit.hot = ButtonColors{.fill = palette::withAlpha(fill, 0.90), .ink = palette::white};
  } else {
    kit.plain = {.fill = palette::red500, .ink = palette::white};
    kit.hot = ButtonColors{.fill = palette::red600, .ink = palette::white};
  }
  kit.radius = 12;
  kit.inset = true;
  kit.font = text_styles::largeLabel();
  kit.height = 46;
  kit.widthPolicy = QSizePolicy::Expanding;
  return kit;
}

// Folders fill the primary button, and files fill the destructive one. For example, on files with
// isPrimary true and isDestructive false, the button is unfilled.
bool filledIn(BrowserLook look, bool isPrimary, bool isDestructive) {
  return look == BrowserLook::folders ? isPrimary : isDestructive;
}

}  // namespace

DialogButton::DialogButton(BrowserLook look, const QString& label, std::function<void()> onTap,
                           bool isPrimary, bool isDestructive, QWidget* parent)
    : KitButton(dialogLook(look, filledIn(look, isPrimary, isDestructive), isDestructive), label,
                {}, std::move(onTap), parent),
      isFilled_(filledIn(look, isPrimary, isDestructive)) {
  setObjectName(QStringLiteral("DialogButton"));
}

}  // namespace vexo
