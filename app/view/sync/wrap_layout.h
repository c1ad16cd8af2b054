#pragma once

#include <QLayout>
#include <QList>

namespace vexo {

// Lays its items out left to right and wraps them onto new rows when the
// width runs out (the chips of the local-network tab).
class WrapLayout : public QLayout {
 public:
  WrapLayout(QWidget* parent, int spacing);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

  // Removes every item; their widgets are hidden and deleted later.
  void clear();

 private:
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int gap_;
};

}  // namespace vexo
