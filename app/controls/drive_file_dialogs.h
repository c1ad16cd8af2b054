#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

#include "controls/app_confirm_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {

class DriveProvider;
class Spinner;

// The new name of a renamed file: the typed text trimmed, and the old
// name's extension after a "." when the old name has one. A name without a
// "." keeps none (it would otherwise gain its whole old name as an
// extension).
QString renamedFileName(const QString& oldName, const QString& typed);

// The rename dialog of a drive file: the name without its extension in one
// input, "Cancel" and "Update". The extension is kept. Success and failure
// are told by toasts; on failure the dialog stays open for another try. It
// closes with no result.
class UpdateFileName : public QWidget {
  Q_OBJECT
 public:
  UpdateFileName(QString title, QString path, QString name, QWidget* parent = nullptr);
  UpdateFileName(DriveProvider& drive, QString title, QString path, QString name,
                 QWidget* parent = nullptr);

  static QCoro::Task<void> open(QWidget* context, QString title, QString path, QString name);

  QString text() const;
  void setText(const QString& text);
  const std::optional<QString>& error() const { return error_; }
  bool isBusy() const { return busy_; }
  QPushButton* updateButton() const { return update_; }
  QPushButton* cancelButton() const { return cancel_; }
  QCoro::Task<void> _submit();
  QSize sizeHint() const override { return {341, 231}; }

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onEdited(const QString& text);
  void refresh();
  void closeDialog();

  DriveProvider& drive_;
  QString title_;
  QString path_;
  QString name_;
  std::optional<QString> error_;
  bool busy_ = false;
  QLineEdit* input_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* update_ = nullptr;
  Spinner* spinner_ = nullptr;
};

// The confirmation that deletes one drive file ("Delete file?"). It gives
// its opener the outcome: done, failed with the failure's text, or
// cancelled. With `reportFailure` a failure is also shown as the error toast
// "Delete failed: " and the text.
class DeleteFile {
 public:
  static AppConfirmDialog* make(DriveProvider& drive, const QString& name, const QString& path);
  static QCoro::Task<ConfirmOutcome> open(QWidget* context, QString name, QString path,
                                          bool reportFailure = true);
};

// The confirmation that deletes a drive folder with everything in it; as
// DeleteFile.
class DeleteFolder {
 public:
  static AppConfirmDialog* make(DriveProvider& drive, const QString& title, const QString& path,
                                const QString& name);
  static QCoro::Task<ConfirmOutcome> open(QWidget* context, QString title, QString path,
                                          QString name, bool reportFailure = true);
};

}  // namespace vexo
