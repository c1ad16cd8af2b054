#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "model/category_records.h"
#include "model/meta.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {

class Spinner;

// The dialog of a category's field, shown by its opener as a modal dialog
// that a click outside does not close. With a field ("Update Category
// Field") it renames it: the field starts with the title, "Update" sends the
// title as typed, and the dialog closes itself 400 ms after a confirmed
// save; a refused save keeps it open with the server's message (not shown)
// and submitting does nothing until the text is edited; a request that fails
// leaves it busy ("Cancel" still closes it).
//
// Without a field ("Add Category Field") there is no way to create one: the
// backend offers no request for it. The dialog says so under the field, its
// "Add" button is disabled, and submitting sends nothing.
class AddCategoryFieldPopUp : public QWidget {
  Q_OBJECT
 public:
  explicit AddCategoryFieldPopUp(std::optional<CategoryField> field = std::nullopt,
                                 QWidget* parent = nullptr);
  ~AddCategoryFieldPopUp() override;

  static QCoro::Task<void> open(QWidget* context,
                                std::optional<CategoryField> field = std::nullopt);

  // How long the dialog stays after a confirmed save (tests shorten it).
  static int& closeDelayMs();
  // What the add mode says instead of adding.
  static QString addUnavailableText();

  // ---- State (tests) ---------------------------------------------------------
  QString title() const;
  QLineEdit* titleInput() const { return _titleController; }
  const std::optional<QString>& serverError() const { return _serverError; }
  bool isBusy() const { return _isBusy; }
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString errorShown() const;
  // The notice of the add mode; empty in the update mode.
  QString noticeShown() const;
  // The submit button's action.
  void submit();

  QSize sizeHint() const override;

 signals:
  // A save request has ended: confirmed, refused or failed.
  void saveEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onTyped(const QString& text);
  void refresh();
  void closeDialog();
  QCoro::Task<void> editCategoryFieldMethod();

  std::optional<CategoryField> field_;
  bool _isBusy = false;
  QLineEdit* _titleController = nullptr;
  std::optional<QString> _inputError;
  std::optional<QString> _serverError;
  QLabel* errorLabel_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  Spinner* spinner_ = nullptr;
};

}  // namespace vexo
