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

// The add or update dialog of a category ("Add Category" / "Update
// Category"), shown by its opener as a modal dialog that a click outside
// does not close: one field (hint "Enter Diseases Name"), empty in both
// modes, "Cancel" and "Add" or "Update". It closes itself 400 ms after a
// confirmed save; a refused save keeps it open with the server's message
// (not shown), and submitting does nothing until the text is edited. A
// request that fails leaves the dialog busy; "Cancel" still closes it.
class DesktopAddCategory : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopAddCategory(std::optional<CategoryData> category = std::nullopt,
                              QWidget* parent = nullptr);
  ~DesktopAddCategory() override;

  // Shows the dialog over the navigator that holds `context` and ends when
  // it has closed, however it closed.
  static QCoro::Task<void> open(QWidget* context,
                                std::optional<CategoryData> category = std::nullopt);

  // How long the dialog stays after a confirmed save (tests shorten it).
  static int& closeDelayMs();

  // ---- State (tests) ---------------------------------------------------------
  const std::optional<CategoryData>& category() const { return category_; }
  QString title() const;
  QLineEdit* titleInput() const { return _titleController; }
  const std::optional<QString>& inputError() const { return _inputError; }
  const std::optional<QString>& serverError() const { return _serverError; }
  bool isBusy() const { return _isBusy; }
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString errorShown() const;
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
  void endSave(const std::optional<Meta>& meta);
  QCoro::Task<void> addCategoryMethod();
  QCoro::Task<void> editCategoryMethod();

  std::optional<CategoryData> category_;
  bool _isBusy = false;
  QLineEdit* _titleController = nullptr;
  std::optional<QString> _inputError;
  std::optional<QString> _serverError;
  QLabel* errorLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  Spinner* spinner_ = nullptr;
};

}  // namespace vexo
