#pragma once

#include <QColor>
#include <QFont>

#include "controls/kit_button.h"

// The looks of the buttons more than one screen shows. A screen with a button
// of its own keeps its look beside it.
namespace vexo::button_looks {

// A box of one colour with the label centred (submit and retry buttons).
ButtonLook filled(const QColor& fill, const QColor& ink, int width, int height, qreal radius,
                  const QFont& font);

// The pill-shaped action button of the category and field lists: 190 x 48,
// richBlack2, the icon in white, a gap of 15 and the label.
ButtonLook pill();

// A square of `size` with one icon of `iconSize` in its middle, taking its
// hot colours while the pointer is over it or it is held down. A box with an
// outline stands half a pixel in so that the line stays sharp.
ButtonLook iconTile(int size, qreal radius, int iconSize, const ButtonColors& plain,
                    const ButtonColors& hot);

}  // namespace vexo::button_looks
