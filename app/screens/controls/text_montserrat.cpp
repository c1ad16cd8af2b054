/*
 * Shows text in Montserrat with an optional size, weight, colour, alignment, line height, line
 * limit and elision. setStyle applies the font fields and calls refresh, which rebuilds the shown
 * text from the stored full text. Resizes rebuild it again whenever elision or a line limit
 * depends on the width.
 */
#include "controls/text_montserrat.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace vexo {

TextMontserrat::TextMontserrat(const QString& text, const Style& style, QWidget* parent)
    : QLabel(parent), text_(text) {
  setTextFormat(Qt::PlainText);
  setStyle(style);
}

void TextMontserrat::setStyle(const Style& style) {
  style_ = style;
  QFont f = font();
  f.setFamily(QStringLiteral("Montserrat"));
  // Sizes round to whole pixels, at least 1, and weights clamp to 100–900: 12.4 becomes 12 and 950
  // becomes 900.
  if (style_.fontSize) f.setPixelSize(qMax(1, qRound(*style_.fontSize)));
  if (style_.fontWeight) f.setWeight(QFont::Weight(qBound(100, *style_.fontWeight, 900)));
  setFont(f);
  if (style_.color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, *style_.color);
    setPalette(p);
  }
  if (style_.textAlign) setAlignment(*style_.textAlign);
  // Wrapping is on unless maxLines is set to 1 or less.
  setWordWrap(!style_.maxLines || *style_.maxLines > 1);
  refresh();
}

void TextMontserrat::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (style_.overflow != Qt::ElideNone || style_.maxLines) refresh();
}

void TextMontserrat::refresh() {
  QString shown = text_;
  // A height of 1.5 becomes line-height:150%. This branch returns early, so maxLines and elision
  // are not applied to it.
  if (style_.height) {
    // Line height through rich text keeps the words; escape them first.
    const QString pct = QString::number(qRound(*style_.height * 100));
    setTextFormat(Qt::RichText);
    setText(
        QStringLiteral("<p style=\"line-height:%1%\">%2</p>")
            .arg(pct, text_.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    return;
  }
  if (style_.maxLines && width() > 0) {
    // Keep at most maxLines lines; the last one ends with an ellipsis when cut.
    const QFontMetrics metrics(font());
    QTextLayout layout(text_, font());
    layout.beginLayout();
    QString kept;
    int lines = 0;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width());
      ++lines;
      const QString part = text_.mid(line.textStart(), line.textLength());
      if (lines == *style_.maxLines) {
        const bool more = line.textStart() + line.textLength() < text_.size();
        kept +=
            more || style_.overflow != Qt::ElideNone
                ? metrics.elidedText(
                      text_.mid(line.textStart()),
                      style_.overflow == Qt::ElideNone ? Qt::ElideRight : style_.overflow, width())
                : part;
        break;
      }
      kept += part;
    }
    layout.endLayout();
    shown = kept;
  } else if (style_.overflow != Qt::ElideNone && width() > 0) {
    shown = QFontMetrics(font()).elidedText(text_, style_.overflow, width());
  }
  setTextFormat(Qt::PlainText);
  setText(shown);
}

}  // namespace vexo
