#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace vexo {

// The rounded box most cards, pills and rows stand on: `rect` filled with
// `fill` and outlined with a `borderWidth` line of `border`, drawn half a
// pixel in so a thin line stays sharp. The painter keeps the border's pen.
void paintRoundedBox(QPainter& p, const QRect& rect, qreal radius, const QColor& fill,
                     const QColor& border, qreal borderWidth = 1);

// A widget that only draws its rounded box; its layout holds the rest.
class RoundedPanel : public QWidget {
  Q_OBJECT
 public:
  RoundedPanel(qreal radius, const QColor& fill, const QColor& border, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  QColor fill_;
  QColor border_;
};

}  // namespace vexo
