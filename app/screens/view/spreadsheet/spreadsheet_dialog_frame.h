#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vexo {

// The frame of the spreadsheet editor's form dialogs: the white rounded card
// `width` wide (its layout sets the height), a one-line field that has the
// keyboard once the dialog shows with an error line under it that any typing
// clears, and a row of "Cancel" (closing the dialog with no answer) and a
// dark confirm button. Enter in the field and the confirm button both call
// submit(), which closes the dialog with an answer or shows an error.
class SpreadsheetDialogFrame : public QWidget {
  Q_OBJECT
 public:
  QString errorText() const;
  QPushButton* cancelButton() const { return cancel_; }
  QSize sizeHint() const override;

 protected:
  SpreadsheetDialogFrame(int width, qreal radius, QWidget* parent);

  // Adds the field (`objectName`, `placeholder`) and its error line
  // (`errorName`, wrapped or not) to `layout`.
  QLineEdit* addField(QVBoxLayout* layout, const QString& objectName, const QString& placeholder,
                      const QString& errorName, bool wrapError);
  // Adds the button row to `layout`; gives the confirm button.
  QPushButton* addButtons(QVBoxLayout* layout, const QString& confirmLabel,
                          const QString& confirmName);
  void showError(const QString& text);

  virtual void submit() = 0;
  void paintEvent(QPaintEvent* event) override;

 private:
  int width_;
  qreal radius_;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vexo
