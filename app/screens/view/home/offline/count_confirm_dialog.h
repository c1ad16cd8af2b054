#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

namespace vexo {

// The deletion question of the offline pages: a title, "This action cannot
// be undone.", "Cancel" (false) and a red "Delete" (true).
class CountConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CountConfirmDialog(const QString& title, QWidget* parent = nullptr);
  // True only when "Delete" was pressed.
  static QCoro::Task<bool> ask(QWidget* context, QString title);
  QSize sizeHint() const override { return {400, 190}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vexo
