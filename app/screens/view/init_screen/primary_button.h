#pragma once

#include <QPushButton>
#include <QWidget>

#include "view/init_screen/account_form.h"

namespace vexo {

class Spinner;
namespace account_ui {

// The full-width primary button; while busy it is disabled and shows a white
// spinner in place of its label.
class PrimaryButton : public QPushButton {
  Q_OBJECT
 public:
  PrimaryButton(const QString& label, const QString& name, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  void setMetrics(const Metrics& metrics);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool busy_ = false;
  Spinner* spinner_;
};

}  // namespace account_ui
}  // namespace vexo
