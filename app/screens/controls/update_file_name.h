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

  QString text() const;
  void setText(const QString& text);
  const std::optional<QString>& error() const { return error_; }
  bool isBusy() const { return busy_; }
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

}  // namespace vexo
