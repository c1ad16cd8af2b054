/*
 * Keeps the message and the reserved line count, and recomputes visibility from both after each
 * change. The label is shown while a message is set or any lines are reserved.
 */
#include "view/entry/message_label.h"

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

MessageLabel::MessageLabel(bool centred, QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  setFont(text_styles::detailMedium());
  setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::dangerStrong}));
  setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
  // It starts hidden, with no message and no reserved lines.
  hide();
}

void MessageLabel::setMessage(const std::optional<QString>& message) {
  message_ = message;
  setText(message.value_or(QString()));
  setVisible(reservedLines_ > 0 || message.has_value());
}

void MessageLabel::reserveLines(int lines) {
  reservedLines_ = lines;
  if (lines > 0) {
    // Top alignment keeps a short message at the top of the reserved room. For example, 2 lines at
    // a spacing of 16 fix the height at 32.
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    setFixedHeight(fontMetrics().lineSpacing() * lines);
  }
  setVisible(reservedLines_ > 0 || message_.has_value());
}

}  // namespace vexo
