#pragma once

#include <QWidget>

#include "model/use_case.h"

namespace vexo {

// "Showing: " and the kind, tinted in the kind's colour, with a close icon
// that clears the filter.
class ActiveFilterChip : public QWidget {
  Q_OBJECT
 public:
  explicit ActiveFilterChip(QWidget* parent = nullptr);
  void setKind(UseCaseType kind);
  QString text() const { return text_; }
  QSize sizeHint() const override;
  QRect closeRect() const;

 signals:
  void cleared();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

}  // namespace vexo
