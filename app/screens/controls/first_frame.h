#pragma once

#include <QWidget>
#include <functional>

namespace vexo::first_frame {

// Runs `then` once, from the event loop, after `widget` has first been
// painted into its window on the screen. A paint while the window is not
// shown (the engine's own first frame, drawn before the window appears)
// does not count. Work that the first frame does not draw starts here, so
// that the first frame never waits for it; should no paint come (a window
// that stays hidden), it starts one second after the call. Nothing runs
// once the widget is gone.
void after(QWidget* widget, std::function<void()> then);

}  // namespace vexo::first_frame
