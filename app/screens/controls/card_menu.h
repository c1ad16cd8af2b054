#pragma once

#include <QFrame>
#include <functional>

class QVBoxLayout;

namespace vexo {

// The record card's pop-up menu: "Edit" (value 1) and "Delete" (value 2, in
// red), each 48 high. Choosing an entry closes the menu, then hands its
// value over; closing it without a choice hands over nothing. It deletes
// itself when closed.
class CardMenu : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kEdit = 1;
  static constexpr int kDelete = 2;

  CardMenu(std::function<void(int)> onChoice, QWidget* parent);
  // Shows the menu with its top right corner near `globalPos` (the press on
  // the card's menu button).
  void popUpAt(const QPoint& globalPos);

 private:
  void addEntry(QVBoxLayout* column, const QString& text, const QColor& color, int value);
  std::function<void(int)> onChoice_;
};

}  // namespace vexo
