/*
 * Paints the two button kinds declared with it: CustomButton fills its options' rounded box at a
 * fixed size with the label centred, and UploadButton draws a pill of radius 30 with an icon and
 * label centred together as one row. Each turns QAbstractButton::clicked into a call to its stored
 * callback and skips the call when the callback is empty.
 */
#include "controls/custom_button.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

CustomButton::CustomButton(Options options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)) {
  setText(options_.label);
  // qRound turns the qreal sizes into whole pixels, so a height of 47.6 becomes 48; sizeHint
  // returns the same rounded pair, so layouts get the fixed size.
  setFixedSize(qRound(options_.width), qRound(options_.height));
  setCursor(Qt::PointingHandCursor);
  setFont(text_styles::montserrat(options_.textSize, options_.fontWeight));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (options_.onTap) options_.onTap();
  });
}

QSize CustomButton::sizeHint() const { return {qRound(options_.width), qRound(options_.height)}; }

void CustomButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), options_.radius, options_.radius);
  p.fillPath(shape, options_.color);
  p.setPen(options_.textColor);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

UploadButton::UploadButton(QString label, Icon icon, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), onTap_(std::move(onTap)) {
  setText(label);
  setFixedSize(190, 48);
  setCursor(Qt::PointingHandCursor);
  setFont(text_styles::montserrat(16, 500));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

void UploadButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 30, 30);
  p.fillPath(shape, palette::richBlack2);
  // A centred row: icon, a gap of 15, label.
  const int iconSize = 22;
  const int gap = 15;
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  // The icon, the gap and the label are centred as one block. For example, a width of 190 and a
  // label 100 wide give left = (190 - 137) / 2 = 26, so the icon spans 26 to 48 and the label
  // starts at 63.
  const int left = (width() - (iconSize + gap + textWidth)) / 2;
  icons::paint(p, QRectF(left, (height() - iconSize) / 2.0, iconSize, iconSize), icon_,
               palette::white);
  p.setPen(palette::white);
  p.setFont(font());
  // The label box is two pixels wider than the measured advance and left-aligned, so the text
  // starts exactly at the computed x.
  p.drawText(QRect(left + iconSize + gap, 0, textWidth + 2, height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace vexo
