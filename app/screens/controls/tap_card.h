#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace vexo {

// A list row or card that lights up under the pointer and runs `onTap` when
// clicked anywhere the buttons on it leave free.
class TapCard : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    qreal radius;
    QColor fill;
    QColor hoverFill;
    QColor border;
    QColor hoverBorder;
  };
  TapCard(const Look& look, std::function<void()> onTap, QWidget* parent);
  bool isHovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Look look_;
  std::function<void()> onTap_;
  bool hovered_ = false;
};

}  // namespace vexo
