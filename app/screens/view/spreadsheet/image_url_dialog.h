#pragma once

#include "controls/home_widgets.h"

class QLineEdit;
class QPushButton;

namespace vexo {

// "Enter Image URL": one line, 400 wide, prefilled with the cell's text and
// holding the keyboard when the dialog opens. "Save" gives the text trimmed
// (an empty text clears the cell; any text is taken as it is typed);
// "Cancel" gives nothing. The caller closes the dialog.
class ImageUrlDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  static constexpr int kFieldWidth = 400;
  static constexpr int kMargin = 24;

  explicit ImageUrlDialog(const QString& current, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void saved(const QString& text);
  void cancelled();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* field_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vexo
