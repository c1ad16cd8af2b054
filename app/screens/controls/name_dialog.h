#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "model/meta.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {

class Spinner;

// What tells one name dialog from another.
struct NameDialogTexts {
  QString objectName;        // the dialog's object name
  QString title;             // the dark strip's title
  QString inputName;         // the field's object name
  QString hint;              // the field's placeholder
  QString initialText;       // what the field starts with
  QString submitText;        // "Add" or "Update"
  QString errorName;         // the error line's object name
  QString spinnerName;       // the busy spinner's object name
  QString typedEmptyError;   // shown when the field is emptied by typing
  QString submitEmptyError;  // shown when an empty field is submitted
  QString logLine;           // written when a save is sent
  bool submitOnReturn = false;
  // False when the dialog cannot send at all: its submit button is disabled
  // and submitting sends nothing.
  bool canSave = true;
  // A note under the field (none when empty), with its object name.
  QString notice;
  QString noticeName;
};

// The add or update dialog of one name (a disease, a category, a category's
// field), shown by its opener as a modal dialog that a click outside does not
// close: a title strip, one field, its error line, "Cancel" and the submit
// button. It closes itself `closeDelayMs()` after a confirmed save; a refused
// save keeps it open with the server's message (not shown), and submitting
// does nothing until the text is edited. A request that fails (no reply, an
// error status, a reply that cannot be read) leaves the dialog busy;
// "Cancel" still closes it.
class NameDialog : public QWidget {
  Q_OBJECT
 public:
  ~NameDialog() override;

  // How long the dialog stays after a confirmed save (tests shorten it).
  static int& closeDelayMs();

  // ---- State (tests) ---------------------------------------------------------
  QString title() const { return texts_.title; }
  QLineEdit* titleInput() const { return _titleController; }
  const std::optional<QString>& inputError() const { return _inputError; }
  const std::optional<QString>& serverError() const { return _serverError; }
  bool isBusy() const { return _isBusy; }
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString errorShown() const;
  // The note under the field; empty when there is none.
  QString noticeShown() const;
  // The submit button's action.
  void submit();

  QSize sizeHint() const override;

 signals:
  // A save request has ended: confirmed, refused or failed.
  void saveEnded();

 protected:
  NameDialog(NameDialogTexts texts, QWidget* parent);

  // Sends the typed name; the reply's meta, or none when no reply came.
  virtual QCoro::Task<std::optional<Meta>> save(QString text) = 0;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onTyped(const QString& text);
  void refresh();
  void closeDialog();
  QCoro::Task<void> send(QString text);

  NameDialogTexts texts_;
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
