#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "model/disease.h"
#include "model/meta.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {

class Spinner;

// The add or update dialog of a disease ("Add Diseases" / "Update Diseases"),
// shown by its opener as a modal dialog that a click outside does not close:
// one field ("Enter Diseases Name"), "Cancel" and "Add" or "Update". It closes
// itself 400 ms after a confirmed save; a refused save keeps it open.
//
// A refused save keeps the server's message (not shown) and submitting does
// nothing until the text is edited. A request that fails (no reply, an error
// status, a reply that cannot be read) leaves the dialog busy; "Cancel"
// still closes it.
class DesktopAddDiseases : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopAddDiseases(std::optional<Disease> disease = std::nullopt,
                              QWidget* parent = nullptr);
  ~DesktopAddDiseases() override;

  // Shows the dialog for `disease` (none: add) over the navigator that holds
  // `context` and ends when it has closed, however it closed.
  static QCoro::Task<void> open(QWidget* context, std::optional<Disease> disease = std::nullopt);

  // How long the dialog stays after a confirmed save (tests shorten it).
  static int& closeDelayMs();

  // ---- State (tests) ---------------------------------------------------------
  const std::optional<Disease>& disease() const { return disease_; }
  QString title() const;
  QLineEdit* titleInput() const { return _titleController; }
  const std::optional<QString>& inputError() const { return _inputError; }
  const std::optional<QString>& serverError() const { return _serverError; }
  bool isBusy() const { return _isBusy; }
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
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
  QCoro::Task<void> addDiseaseMethod();
  QCoro::Task<void> editDiseaseMethod();

  std::optional<Disease> disease_;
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
