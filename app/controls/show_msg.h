#pragma once

#include <QString>

class QWidget;

// Toasts: a short floating message at the bottom of the window, shown 3 s.
// A new toast replaces the one shown. The host is the navigator that holds
// `context` (the application's navigator when `context` is null); without a
// navigator nothing is shown.
namespace vexo::show_msg {

enum class ToastKind { success, error };

// Title "Success", green accent, a check mark in a circle.
void showMsg(const QString& text, QWidget* context = nullptr);
// Title "Something went wrong", red accent, an error mark.
void showErrorMsg(const QString& text, QWidget* context = nullptr);

// How long a toast stays (tests shorten it).
int& durationMs();

}  // namespace vexo::show_msg
