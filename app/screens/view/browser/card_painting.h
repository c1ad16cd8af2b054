#pragma once

#include <QFont>
#include <QRectF>

#include "controls/look/icons.h"

class QPainter;

// What the browser's grid cards draw alike.
namespace vexo::card_painting {

inline constexpr qreal kInset = 14;  // content from the card's edges
inline constexpr int kButton = 28;   // the round buttons at the top right

// The card's rounded ground and border: `selected` 0 is a light grey
// border 1 wide on white, 1 a black border 2 wide on pale indigo.
void frame(QPainter& p, const QRect& rect, qreal selected);
// A round button: `icon` in `color` on a pale ground of that colour.
void roundButton(QPainter& p, const QRectF& rect, Icon icon, const QColor& color);

// The name line and the line under it (the fonts are made once).
const QFont& nameFont();
const QFont& detailFont();

}  // namespace vexo::card_painting
