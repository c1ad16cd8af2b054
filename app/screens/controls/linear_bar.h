#pragma once

#include <QWidget>

namespace vexo {

// A thin bar with round ends filled from the left to a value from 0 to 1.
class LinearBar : public QWidget {
  Q_OBJECT
 public:
  LinearBar(int height, const QColor& color, const QColor& track, QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  QColor track_;
  double value_ = 0.0;
};

}  // namespace vexo
