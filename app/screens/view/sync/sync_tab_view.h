#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

namespace vexo {

// The sync centre's tab view: only the tab on view exists. Moving to the
// other tab closes the one shown (its state goes with it) and slides the new
// one in from the side it lies on.
class SyncTabView : public QWidget {
  Q_OBJECT
 public:
  explicit SyncTabView(QWidget* parent = nullptr);
  int index() const { return index_; }
  QWidget* current() const { return current_; }
  void setIndex(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makeTab(int index);
  int index_ = 0;
  QPointer<QWidget> current_;
  QPropertyAnimation* slide_;
};

}  // namespace vexo
