#include "controls/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSizePolicy>
#include <QTextLayout>
#include <QTextLine>
#include <QWidget>

#include "controls/look/icons.h"

namespace vexo {

ElidedLabel::ElidedLabel(const QString& text, int maxLines, const QFont& font, const QColor& color,
                         QWidget* parent, bool breakAnywhere)
    : QWidget(parent),
      text_(text),
      maxLines_(maxLines),
      color_(color),
      breakAnywhere_(breakAnywhere) {
  setFont(font);
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text) {
  // An unchanged text returns before any relayout or repaint.
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
  // Only the horizontal bits are kept; paintEvent always adds vertical centring.
  alignment_ = alignment & Qt::AlignHorizontal_Mask;
  update();
}

QStringList ElidedLabel::layoutLines(int width) const {
  QStringList lines;
  // Empty text or a width of 0 gives no lines; heightForWidth still reserves one line for this
  // case.
  if (text_.isEmpty() || width <= 0) return lines;
  const QFontMetrics metrics(font());
  QTextLayout layout(text_, font());
  if (breakAnywhere_) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
  }
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const QString piece = text_.mid(line.textStart(), line.textLength());
    // With maxLines_ 3, the third line created takes all the remaining text. With maxLines_ 0 or
    // less this never matches, and every line is kept.
    if (lines.size() == maxLines_ - 1) {
      // The last line takes the rest, cut with an ellipsis.
      lines << metrics.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << piece.trimmed();
  }
  layout.endLayout();
  return lines;
}

QStringList ElidedLabel::shownLines() const { return layoutLines(width()); }

int ElidedLabel::heightForWidth(int width) const {
  // For example, 3 lines at a line spacing of 18 give 54.
  const int lines = qMax<int>(1, int(layoutLines(width).size()));
  return lines * QFontMetrics(font()).lineSpacing();
}

QSize ElidedLabel::sizeHint() const {
  // The width hint is the whole text on one line. The height uses a width of at least 50, so a
  // label not yet laid out (width 0) still reports a real height.
  return {QFontMetrics(font()).horizontalAdvance(text_), heightForWidth(qMax(width(), 50))};
}

QSize ElidedLabel::minimumSizeHint() const { return {10, QFontMetrics(font()).lineSpacing()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(color_);
  p.setFont(font());
  const int spacing = QFontMetrics(font()).lineSpacing();
  int y = 0;
  for (const QString& line : layoutLines(width())) {
    // Each line is drawn in its own band, one line spacing high, and centred vertically in that
    // band.
    p.drawText(QRect(0, y, width(), spacing), alignment_ | Qt::AlignVCenter, line);
    y += spacing;
  }
}

}  // namespace vexo
