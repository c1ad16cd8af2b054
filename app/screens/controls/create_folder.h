#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "controls/drive_folder_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vexo {

class DriveProvider;
class LoadingWidget;

// The modal dialog in which the user creates a sub-folder inside a record's
// folder or edits one: its name, its registration date and its tag colour.
// It validates the input and hands it to DriveProvider::createFolder or
// DriveProvider::updateFolder, which reload the folder list. In edit mode it
// first reads the folder's stored colour and date, showing at once meanwhile.
// It closes with no result.
class CreateFolder : public QWidget {
  Q_OBJECT
 public:
  CreateFolder(QString title, FolderType type, QString path, QString name = QString(),
               QWidget* parent = nullptr);
  CreateFolder(DriveProvider& drive, QString title, FolderType type, QString path,
               QString name = QString(), QWidget* parent = nullptr);
  ~CreateFolder() override;

  // The date picker (tests put their own; empty: date_picker::pick): the picked
  // day, or none.
  using DatePicker =
      std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate start)>;
  static DatePicker& datePicker();

  // ---- State (tests and the screenshots) -------------------------------------------
  QString nameText() const;
  void setNameText(const QString& text);
  const QString& dateText() const { return dateText_; }
  const QDateTime& selectedDate() const { return selectedDate_; }
  const std::optional<QString>& selectedColor() const { return selectedColor_; }
  const std::optional<QString>& nameError() const { return nameError_; }
  const std::optional<QString>& dateError() const { return dateError_; }
  bool isBusy() const { return busy_; }
  bool isPrefilling() const { return prefilling_; }
  QString dateBoxText() const;
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }

  void selectColor(int index);
  QCoro::Task<void> _selectDate();
  QCoro::Task<void> _submit();

  QSize sizeHint() const override;

 signals:
  // The dialog closed itself (success or "Cancel").
  void closed();
  // The edit prefill ended and was applied.
  void prefilled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void _defocus();
  void onNameEdited(const QString& text);
  void refresh();
  void closeDialog();
  QCoro::Task<void> _prefillFromMetadata();

  DriveProvider& drive_;
  QString title_;
  FolderType type_;
  QString path_;
  QString name_;

  QString dateText_;
  QDateTime selectedDate_;
  std::optional<QString> selectedColor_;
  std::optional<QString> nameError_;
  std::optional<QString> dateError_;
  bool busy_ = false;
  bool prefilling_ = false;

  QScrollArea* scroll_ = nullptr;
  QLineEdit* nameInput_ = nullptr;
  QLabel* nameErrorLabel_ = nullptr;
  QPushButton* dateBox_ = nullptr;
  QLabel* dateErrorLabel_ = nullptr;
  QList<QPushButton*> swatches_;
  QScrollArea* colourRow_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  LoadingWidget* loading_ = nullptr;
};

}  // namespace vexo
