/*
 * Builds the recorder's buttons from the kit button, so all of them share one shape, font and
 * sizing and differ only in the fill colour the caller passes.
 */
#include "view/audio/recorder_button.h"

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

// The ink is white in every state. The hover fill is 15 % lighter, and the held fill uses
// lighter(90), which comes out 10 % darker. The expanding width lets the buttons share a row.
ButtonLook recorderLook(const QColor& fill) {
  return {.plain = {.fill = fill, .ink = palette::white},
          .hot = ButtonColors{.fill = fill.lighter(115), .ink = palette::white},
          .down = ButtonColors{.fill = fill.lighter(90), .ink = palette::white},
          .disabledOpacity = 0.4,
          .radius = 14,
          .font = text_styles::largeLabel(),
          .iconSize = 20,
          .gap = 8,
          .padLeft = 20,
          .padRight = 20,
          .height = 48,
          .widthPolicy = QSizePolicy::Expanding,
          .focus = Qt::NoFocus};
}

}  // namespace

RecorderButton::RecorderButton(Icon icon, const QString& label, const QColor& fill, QWidget* parent)
    : KitButton(recorderLook(fill), label, icon, nullptr, parent) {}

}  // namespace vexo
