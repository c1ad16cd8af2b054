#pragma once

#include <QWidget>

class QLabel;

namespace vexo {

class Spinner;

// The dim layer over a whole form while it saves: a spinner in the middle and,
// under it, a line of progress when there is one. It covers its parent and
// takes every click on it.
class BusyLayer : public QWidget {
  Q_OBJECT
 public:
  explicit BusyLayer(QWidget* parent);
  // The progress line ("" hides it).
  void setText(const QString& text);
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Spinner* spinner_;
  QLabel* text_;
};

}  // namespace vexo
