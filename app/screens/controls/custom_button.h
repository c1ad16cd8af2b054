#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

#include "controls/look/icons.h"

namespace vexo {

// A filled button: a box of the given size and corner radius with the label
// centred in Montserrat. A tap runs the tap action; without one it does nothing.
class CustomButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    qreal height = 48;
    qreal width = 160;
    qreal radius = 8;
    std::function<void()> onTap;
    QColor color;      // fill
    QColor textColor;  // label
    qreal textSize = 16;
    int fontWeight = 600;
  };
  explicit CustomButton(Options options, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options options_;
};

// The pill-shaped action button of the category and field lists: 190 x 48,
// filled with richBlack2, the icon in white, a gap of 15 and the label.
class UploadButton : public QAbstractButton {
  Q_OBJECT
 public:
  UploadButton(QString label, Icon icon, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {190, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  std::function<void()> onTap_;
};

}  // namespace vexo
