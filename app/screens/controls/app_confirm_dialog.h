#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "controls/home_widgets.h"
#include "controls/look/icons.h"

class QAbstractButton;
class QLabel;

namespace vexo {

class LoadingWidget;
class Spinner;

// What became of a confirmation: the action ran and succeeded, the action ran
// and failed (with the failure's text), or the user cancelled (the "Cancel"
// button, a tap outside, the Escape key).
struct ConfirmOutcome {
  enum class Kind { done, failed, cancelled };
  Kind kind = Kind::cancelled;
  QString message;  // the failure's text when failed
};

namespace confirm_detail {
// One run of the confirm action. It outlives the dialog, so that an opener
// whose dialog went away while the action ran still learns how it ended.
class ActionRun : public QObject {
  Q_OBJECT
 public:
  bool started = false;
  bool ended = false;
  ConfirmOutcome outcome;
  void end(ConfirmOutcome result) {
    ended = true;
    outcome = std::move(result);
    emit finished();
  }

 signals:
  void finished();
};
}  // namespace confirm_detail

// What a confirmation says: its title, its message and the labels of its two
// buttons. A `highlighted` part that is not empty is shown in bold where the
// message has "%1", else after the message (heading and badge looks).
struct ConfirmTexts {
  QString title;
  QString message;
  QString highlighted;
  QString confirm = QStringLiteral("Delete");
  QString cancel = QStringLiteral("Cancel");
};

// How a confirmation is laid out.
//  - heading: 420 wide; a small square badge beside the title, the message
//    below, then a plain cancel button and a 96-wide confirm button on the
//    right (the deletions).
//  - centered: `width` wide; a round badge above the centred title and
//    message, then the two buttons filled and side by side (leaving the
//    session, deleting the account, unstored voice notes).
//  - plain: 400 x 190; no badge, the title above the message, a plain cancel
//    button and a 96-wide confirm button on the right (the offline pages).
//  - question: `width` wide; the title above the message, a text cancel
//    button and a confirm button filled in `confirmColor` on the right (the
//    spreadsheet editor's questions).
//  - badge: `width` wide; a round pale-red badge above the centred title and
//    message, then the two buttons that `makeButton` gives, side by side (the
//    record browser's deletions).
//  - panel: `width` wide; the title over a rule, the message, then a text
//    cancel button and a red confirm button on the right. While its action
//    runs a loading indicator covers the dialog and "Cancel" still closes it
//    (the record deletion).
enum class ConfirmLook { heading, centered, plain, question, badge, panel };

struct ConfirmStyle {
  ConfirmLook look = ConfirmLook::heading;
  // A red confirm button and badge; dark ones otherwise.
  bool danger = true;
  int width = 420;
  // The question look's confirm fill.
  QColor confirmColor;
  // The badge look's buttons: a screen that draws its own.
  std::function<QAbstractButton*(const QString& label, bool confirms, QWidget* parent)> makeButton;
};

// The app's confirmation. The confirm button runs the confirm action once,
// with both buttons disabled and a spinner in the confirm button meanwhile,
// then closes the dialog with the action's outcome. While the action runs the
// dialog cannot be dismissed (neither a tap outside nor Escape closes it). A
// dialog told to stay on failure shows the failure's text under the message
// instead, and can be confirmed again or cancelled. Open it with
// AppConfirmDialog::open.
class AppConfirmDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  using ConfirmAction = std::function<QCoro::Task<void>()>;

  AppConfirmDialog(ConfirmTexts texts, Icon icon, ConfirmAction onConfirm = {},
                   ConfirmStyle style = {}, QWidget* parent = nullptr);
  AppConfirmDialog(QString title, QString message, QString highlightedName, Icon icon,
                   ConfirmAction onConfirm, QWidget* parent = nullptr);

  // A failed action leaves the dialog open with the failure's text in it.
  void setStaysOnFailure(bool stays) { staysOnFailure_ = stays; }
  // A failed action leaves the dialog open and its text goes to an error
  // toast ("Delete failed: " and the text) instead of into the dialog.
  void setToastsFailure(bool toasts) {
    staysOnFailure_ = toasts;
    toastsFailure_ = toasts;
  }
  // After a successful action the dialog stays this long before it closes,
  // its confirm button disabled (the user sees it worked).
  void setCloseDelayMs(int delayMs) { closeDelayMs_ = delayMs; }

  // Shows `dialog` as a modal dialog over the navigator that holds `context`
  // and gives its outcome once it closes. With `reportFailure` (openers that
  // tell nothing of their own) a failed action also shows the error toast
  // "Delete failed: " followed by the failure's text. When the dialog is taken
  // off the stack by someone else while its action runs, the outcome is still
  // the action's, given once it ends. Without `dismissible` a click beside
  // the dialog (or Escape) does not close it. The dialog also closes when
  // `context` goes.
  static QCoro::Task<ConfirmOutcome> open(QWidget* context, AppConfirmDialog* dialog,
                                          bool reportFailure, bool dismissible = true);
  // Opens `dialog` (dismissible) and calls `onDone` once it closed after its
  // action succeeded.
  static void openThen(QWidget* context, AppConfirmDialog* dialog, std::function<void()> onDone);

  bool isBusy() const { return busy_; }
  ConfirmLook look() const { return style_.look; }
  QString titleText() const;
  // The message as shown (for the heading look, with the highlighted part's markup).
  QString text() const;
  // The message as the user reads it.
  QString messageText() const;
  // The failure shown in the dialog (empty when none is).
  QString errorShown() const;
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* confirmButton() const { return delete_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildHeading(const ConfirmTexts& texts, Icon icon);
  void buildCentered(const ConfirmTexts& texts, Icon icon);
  void buildPlain(const ConfirmTexts& texts);
  void buildQuestion(const ConfirmTexts& texts);
  void buildBadge(const ConfirmTexts& texts, Icon icon);
  void buildPanel(const ConfirmTexts& texts);
  QCoro::Task<void> _confirm();
  void close(const QVariant& result);
  void setBusy(bool busy);

  ConfirmAction onConfirm_;
  ConfirmStyle style_;
  bool staysOnFailure_ = false;
  bool toastsFailure_ = false;
  bool closed_ = false;
  int closeDelayMs_ = 0;
  std::shared_ptr<confirm_detail::ActionRun> run_ = std::make_shared<confirm_detail::ActionRun>();
  bool busy_ = false;
  QLabel* title_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* error_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  QAbstractButton* delete_ = nullptr;
  Spinner* spinner_ = nullptr;
  LoadingWidget* loading_ = nullptr;
};

}  // namespace vexo
