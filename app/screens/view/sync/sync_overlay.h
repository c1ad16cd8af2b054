#pragma once

#include <QWidget>

class QLabel;

namespace vexo {

class Spinner;

// The white veil (80 % opaque) over a whole tab while it is busy: a large
// spinner and a line of text. It follows its parent's size and takes every
// click and key meant for what lies under it.
class SyncOverlay : public QWidget {
  Q_OBJECT
 public:
  SyncOverlay(const QString& text, QWidget* parent);
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* text_;
};

}  // namespace vexo
