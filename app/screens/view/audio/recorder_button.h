#pragma once

#include <QAbstractButton>
#include <QColor>

#include "controls/look/icons.h"

namespace vexo {

// A button of the recorder: a rounded fill with a glyph and a label, drawn at
// 40 % opacity while disabled (it then ignores clicks).
class RecorderButton : public QAbstractButton {
  Q_OBJECT
 public:
  RecorderButton(Icon icon, const QString& label, const QColor& fill, QWidget* parent = nullptr);

  void setGlyph(Icon icon);
  Icon glyph() const { return icon_; }
  // The opacity it is drawn with now.
  qreal drawnOpacity() const { return isEnabled() ? 1.0 : kDisabledOpacity; }

  static constexpr qreal kDisabledOpacity = 0.4;
  static constexpr int kHeight = 48;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Icon icon_;
  QColor fill_;
  bool hovered_ = false;
};

}  // namespace vexo
