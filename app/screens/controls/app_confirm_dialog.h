#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

#include "controls/look/icons.h"

class QPushButton;

namespace vexo {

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

// The shared delete confirmation: a heading with a red badge and the title, the
// message followed by the highlighted name in bold, then "Cancel" and "Delete".
// "Delete" runs the confirm action once, with both buttons disabled and a
// spinner in the red button meanwhile, then closes the dialog with the action's
// outcome. While the action runs the dialog cannot be dismissed (neither a tap
// outside nor Escape closes it). Open it with AppConfirmDialog::open.
class AppConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  using ConfirmAction = std::function<QCoro::Task<void>()>;

  AppConfirmDialog(QString title, QString message, QString highlightedName, Icon icon,
                   ConfirmAction onConfirm, QWidget* parent = nullptr);

  // Shows `dialog` as a modal dialog over the navigator that holds `context`
  // and gives its outcome once it closes. With `reportFailure` (openers that
  // tell nothing of their own) a failed action also shows the error toast
  // "Delete failed: " followed by the failure's text. When the dialog is taken
  // off the stack by someone else while its action runs, the outcome is still
  // the action's, given once it ends. Without `dismissible` a click beside
  // the dialog (or Escape) does not close it.
  static QCoro::Task<ConfirmOutcome> open(QWidget* context, AppConfirmDialog* dialog,
                                          bool reportFailure, bool dismissible = true);

  bool isBusy() const { return busy_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> _confirm();
  void close(const QVariant& result);

  ConfirmAction onConfirm_;
  std::shared_ptr<confirm_detail::ActionRun> run_ = std::make_shared<confirm_detail::ActionRun>();
  bool busy_ = false;
  QPushButton* cancel_;
  QPushButton* delete_;
  Spinner* spinner_;
};

}  // namespace vexo
