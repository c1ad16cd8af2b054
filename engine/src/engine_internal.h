/*
 * Engine-internal access to the process-wide messenger handle and its availability flag.
 */
#pragma once

#include "ui_engine/ui_engine.h"

namespace ui::internal {
UiMessengerRef messenger();
void setMessengerAvailable(bool available);
}  // namespace ui::internal
