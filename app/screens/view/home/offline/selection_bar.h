#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace vexo {

// The selection bar: "<n> selected" and the actions "Select All",
// "Download", "Delete" and "Clear". It slides open and shut (300 ms, easing
// out).
class SelectionBar : public QWidget {
  Q_OBJECT
 public:
  explicit SelectionBar(QWidget* parent = nullptr);
  void setCount(int count);
  QString countText() const;
  void open();
  void close();
  bool isOpen() const { return open_; }
  QAbstractButton* action(const QString& label) const;
  QSize sizeHint() const override;

 signals:
  void selectAll();
  void download();
  void deleteSelected();
  void clear();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void animateTo(qreal value);
  void place();
  QLabel* count_;
  QWidget* content_;
  QList<QAbstractButton*> actions_;
  QVariantAnimation* slide_;
  qreal shown_ = 0.0;
  bool open_ = false;
};

}  // namespace vexo
