#pragma once

#include <QWidget>

class QLineEdit;

namespace vexo {

// The patients list's search bar: 65 high with fully rounded ends, a search
// icon at its start and a borderless field with the hint "Search".
class PatientsSearchBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 65;

  explicit PatientsSearchBar(QWidget* parent = nullptr);
  QLineEdit* lineEdit() const { return edit_; }

 signals:
  void textChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* edit_;
};

}  // namespace vexo
