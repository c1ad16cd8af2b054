#pragma once

#include <QIcon>

#include "controls/look/icons.h"

namespace vexo::icons {

// icons::icon keeps every icon it made, by glyph, colour and size, for the
// whole application (a bounded cache). These two look past it.

// The icon drawn afresh, as icons::icon would make it.
QIcon renderIcon(Icon icon, const QColor& color, int size = 24);
// How many icons the cache holds now.
qsizetype cachedIconCount();

}  // namespace vexo::icons
