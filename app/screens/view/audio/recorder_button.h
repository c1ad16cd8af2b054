#pragma once

#include <QColor>

#include "controls/kit_button.h"

namespace vexo {

// A button of the recorder: a rounded fill with a glyph and a label, lighter
// under the pointer, darker while held, drawn at 40 % opacity while disabled
// (it then ignores clicks).
class RecorderButton : public KitButton {
  Q_OBJECT
 public:
  RecorderButton(Icon icon, const QString& label, const QColor& fill, QWidget* parent = nullptr);
};

}  // namespace vexo
