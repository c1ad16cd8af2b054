#pragma once

#include <QList>

#include "controls/home_widgets.h"

class QAbstractButton;
class QPushButton;

namespace vexo {

// "Image Options": what can be done with an image cell. Its lines, in
// order: "View Image" (only when the cell has a picture), "Choose from
// Computer", "Enter Image URL", and "Remove Image" in red (only with a
// picture); "Cancel" under them closes it. Choosing a line says which; the
// caller closes the dialog and acts.
class ImageOptionsDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  static constexpr int kWidth = 380;
  enum class Choice { view, choose, enterUrl, remove };

  explicit ImageOptionsDialog(bool hasPicture, QWidget* parent = nullptr);

  // The lines in order (their text is the label).
  const QList<QAbstractButton*>& options() const { return options_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void chosen(ImageOptionsDialog::Choice choice);
  void cancelled();

 private:
  void addOption(Icon icon, const QString& label, Choice choice, bool destructive);

  QList<QAbstractButton*> options_;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vexo
