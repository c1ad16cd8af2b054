/*
 * A translucent white pill for the selection bar. The label is stored as the button text, and
 * sizeHint and paintEvent measure it with the same font, so the icon and label are centred in the
 * width the hint asks for.
 */
#include "view/browser/selection_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

// Sizes in pixels. A label 60 wide gives a hint of 14·2 + 18 + 6 + 60 = 112 by 36.
constexpr int kIcon = 18;
constexpr int kGap = 6;
constexpr int kPadding = 14;

QFont labelFont() { return text_styles::smallButtonLabel(); }

}  // namespace

SelectionButton::SelectionButton(BrowserLook look, Icon icon, const QString& label,
                                 std::function<void()> onTap, bool isHighlighted, QWidget* parent)
    : BrowserButton(std::move(onTap), parent),
      look_(look),
      icon_(icon),
      isHighlighted_(isHighlighted) {
  setObjectName(QStringLiteral("SelectionButton"));
  setLabel(label);
}

void SelectionButton::setLabel(const QString& label) {
  // The same label again causes no relayout or repaint.
  if (label == text()) return;
  setText(label);
  setAccessibleName(label);
  // The width hint depends on the text, so the layout is told to ask again.
  updateGeometry();
  update();
}

QSize SelectionButton::sizeHint() const {
  return {kPadding * 2 + kIcon + kGap + QFontMetrics(labelFont()).horizontalAdvance(text()), 36};
}

void SelectionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 8, 8);
  // The fill is white at 15 %, rising to 25 % at full hover.
  p.fillPath(shape, palette::withAlpha(palette::white, 0.15 + 0.10 * hoverValue()));
  if (look_ == BrowserLook::folders) {
    // Only folders draw a border, brighter when highlighted (40 % against 20 %).
    p.setPen(QPen(palette::withAlpha(palette::white, isHighlighted_ ? 0.40 : 0.20), 1));
    p.drawPath(shape);
  }
  const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
  // Centres the icon and label as one block. At width 112 with an 84-wide block, left is 56 − 42 =
  // 14, equal to the padding.
  const qreal left = box.center().x() - (kIcon + kGap + textWidth) / 2.0;
  icons::paint(p, QRectF(left, box.center().y() - kIcon / 2.0, kIcon, kIcon), icon_,
               palette::white);
  p.setFont(labelFont());
  p.setPen(palette::white);
  p.drawText(QRectF(left + kIcon + kGap, 0, textWidth + 2, height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace vexo
