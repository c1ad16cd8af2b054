#pragma once

#include <functional>

#include "controls/kit_button.h"
#include "view/browser/browser_look.h"

// The browser pages' looks of the kit's button. Hot colours fade in and out
// over 200 ms, and none of them takes the keyboard focus.
namespace vexo::browser_buttons {

// An icon alone on a clear ground with a tooltip (the pages' back arrow,
// the search field's clear button). While the pointer is over it a pale
// grey ground fades in behind the icon, on the folders page with a light
// grey border as well.
KitButton* hoverIcon(BrowserLook look, Icon icon, std::function<void()> onTap,
                     const QString& tooltip, QWidget* parent = nullptr);

// A button of the black selection bar: `icon` and `label` in white on a
// white ground 15 % opaque, 25 % while the pointer is over it. On the
// folders page it also has a white outline, 40 % opaque when highlighted and
// 20 % otherwise; on the files page none.
KitButton* selection(BrowserLook look, Icon icon, const QString& label, std::function<void()> onTap,
                     bool isHighlighted = false, QWidget* parent = nullptr);

// What every browser button shares: the hover fade and no keyboard focus.
ButtonLook base();

}  // namespace vexo::browser_buttons
