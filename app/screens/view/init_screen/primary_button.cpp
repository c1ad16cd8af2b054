/*
 * Builds the look of the account screens' primary button from a Metrics value, so construction and
 * later metric changes share the same colours, radius and spinner and differ only in font and
 * height.
 */
#include "view/init_screen/primary_button.h"

#include "controls/look/palette.h"

namespace vexo::account_ui {
namespace {

ButtonLook primaryLook(const Metrics& metrics) {
  return {.plain = {.fill = palette::richBlack, .ink = palette::white},
          .hot = ButtonColors{.fill = palette::richBlack1.lighter(115), .ink = palette::white},
          .down = ButtonColors{.fill = palette::richBlack.darker(120), .ink = palette::white},
          .disabled = ButtonColors{.fill = palette::withAlpha(palette::richBlack, 0.7),
                                   .ink = palette::white},
          .radius = 12,
          .focusRing = palette::crystal,
          .font = metrics.button,
          .height = metrics.buttonHeight,
          .spinnerSize = 20,
          .spinnerStroke = 2.2,
          .focus = Qt::StrongFocus};
}

}  // namespace

PrimaryButton::PrimaryButton(const QString& label, const QString& name, QWidget* parent)
    : KitButton(primaryLook(Metrics::regular()), label, {}, nullptr, parent) {
  setObjectName(name);
}

void PrimaryButton::setMetrics(const Metrics& metrics) { setLook(primaryLook(metrics)); }

}  // namespace vexo::account_ui
