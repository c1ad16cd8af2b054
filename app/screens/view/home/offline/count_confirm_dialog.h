#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

namespace vexo {

// The deletion question of the offline pages: a title, "This action cannot
// be undone.", "Cancel" (false) and a red "Delete" (true). Ask it with ask().
class CountConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CountConfirmDialog(const QString& title, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {400, 190}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vexo
