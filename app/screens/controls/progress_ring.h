/*
 * Declares the ring: its side, stroke and colours are set at construction, the colours can change
 * later, and value_ keeps the fill fraction, clamped to 0 to 1.
 */
#pragma once

#include <QWidget>

namespace vexo {

// A ring filled clockwise to a value from 0 to 1.
class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  ProgressRing(int size, qreal stroke, const QColor& color, const QColor& track,
               QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  void setColors(const QColor& color, const QColor& track);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  qreal stroke_;
  QColor color_;
  QColor track_;
  double value_ = 0.0;
};

}  // namespace vexo
