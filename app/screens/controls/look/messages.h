#pragma once

#include <QString>
#include <functional>

class QWidget;

// The one way the screens tell the user something in passing: a toast (a
// titled message that reports a success or a failure) or a snack bar (a
// line of text, maybe with one action). Both float near the bottom of the
// navigator that holds `context` (the application's navigator when
// `context` is null) above its routes, and close themselves after a while;
// without a navigator nothing is shown. A new toast replaces the toast
// shown, a new snack bar the snack bar shown.
// Every text is shown with the app's secrets masked (secrets::maskSecrets).
namespace vexo::messages {

enum class ToastKind { success, error, info };

// success: title "Success", green accent, a check mark in a circle;
// error: title "Something went wrong", red accent, an error mark;
// info (an ordinary case that the user should know of, not a failure):
// title "Info", blue accent, an information mark. The text, trimmed, stands
// under the title unless it is blank.
void toast(QWidget* context, const QString& text, ToastKind kind = ToastKind::success);

// A button at the end of a snack bar: it runs `callback` and closes the bar.
struct SnackAction {
  QString label;
  std::function<void()> callback;
};

// `text` on a dark bar, with `action` when it has a label, for `durationMs`
// (snackBarDurationMs() when negative).
void snackBar(QWidget* context, const QString& text, SnackAction action = {}, int durationMs = -1);

// A snack bar that reports how something the user started ended: a check
// mark on green (success) or an error mark on red (failure), shown for
// `durationMs`, or with kUntilDismissed until the user closes it with its
// close button. Unlike snackBar() it replaces nothing: a new one waits until
// the one shown over the same navigator has closed, so that no outcome goes
// unread.
enum class SnackKind { success, failure };
inline constexpr int kUntilDismissed = 0;
void statusSnackBar(QWidget* context, const QString& text, SnackKind kind, int durationMs);
// The same under `key`, what the bar is about: a bar of the same key shown
// or waiting over that navigator is no longer true and gives its place to
// this one (it shows at once when the old one was shown).
void statusSnackBar(QWidget* context, const QString& text, SnackKind kind, int durationMs,
                    const QString& key);
// Withdraws the outcome bar of `key` over the navigator that holds `context`,
// shown or waiting: what it says is no longer true.
void withdrawStatus(QWidget* context, const QString& key);

// How long a toast and a snack bar stay (tests lengthen or shorten them).
int& toastDurationMs();
int& snackBarDurationMs();

}  // namespace vexo::messages
