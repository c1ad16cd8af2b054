/*
 * Builds the ButtonLook values that several screens share, using designated initialisers; any
 * field left out keeps ButtonLook's default.
 */
#include "controls/button_looks.h"

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::button_looks {
namespace {
// A border counts as an outline only when its colour is valid and not fully transparent; iconTile
// insets the box when either state has one.
bool outlined(const QColor& color) { return color.isValid() && color.alpha() > 0; }
}  // namespace

ButtonLook filled(const QColor& fill, const QColor& ink, int width, int height, qreal radius,
                  const QFont& font) {
  // Only the plain colours are set, so the hot colours keep ButtonLook's defaults.
  return {.plain = {.fill = fill, .ink = ink},
          .radius = radius,
          .font = font,
          .width = width,
          .height = height};
}

ButtonLook pill() {
  return {.plain = {.fill = palette::richBlack2, .ink = palette::white},
          .radius = 30,
          .font = text_styles::pillButton(),
          .iconSize = 22,
          .gap = 15,
          .placement = ButtonLook::Placement::centredWhole,
          .width = 190,
          .height = 48};
}

ButtonLook iconTile(int size, qreal radius, int iconSize, const ButtonColors& plain,
                    const ButtonColors& hot) {
  return {.plain = plain,
          .hot = hot,
          .radius = radius,
          .inset = outlined(plain.border) || outlined(hot.border),
          .iconSize = iconSize,
          .width = size,
          .height = size};
}

}  // namespace vexo::button_looks
