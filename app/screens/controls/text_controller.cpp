/*
 * Holds input text and signals only when it actually changes.
 */
#include "controls/text_controller.h"

namespace vexo {

void TextController::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit textChanged(text_);
}

}  // namespace vexo
