#pragma once

#include <QWidget>

namespace vexo {

// A thin bar filled to a share.
class StorageBar : public QWidget {
  Q_OBJECT
 public:
  explicit StorageBar(QWidget* parent = nullptr);
  void setShare(double share);
  double share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double share_ = 0;
};

}  // namespace vexo
