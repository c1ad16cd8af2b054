/*
 * A QAbstractButton painted by hand, so clicked() and focus come from Qt. setDateText and setError
 * store their value and call update(), and paintEvent draws everything from that state. That
 * includes the rounded frame, the optional calendar icon and the elided text or placeholder.
 */
#include "view/entry/date_box.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

DateBox::DateBox(QString placeholder, bool calendarIcon, QWidget* parent)
    : QAbstractButton(parent), placeholder_(std::move(placeholder)), calendarIcon_(calendarIcon) {
  setObjectName(QStringLiteral("dateBox"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(48);
  // StrongFocus lets the box take focus by Tab as well as by click.
  setFocusPolicy(Qt::StrongFocus);
}

void DateBox::setDateText(const QString& text) {
  dateText_ = text;
  update();
}

void DateBox::setError(bool error) {
  error_ = error;
  update();
}

void DateBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset as a CustomTextfield's box is (room for its focus zoom), so that
  // the two line up in a column.
  const qreal inset = width() * 0.01 + 1;
  const QRectF box = QRectF(rect()).adjusted(inset, 1.5, -inset, -1.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 8, 8);
  p.fillPath(shape, palette::white);
  // The frame uses the danger colour while error_ is set.
  p.setPen(QPen(error_ ? palette::dangerStrong : palette::lineGray, 1.5));
  p.drawPath(shape);
  QRectF textRect = box.adjusted(16, 0, -16, 0);
  if (calendarIcon_) {
    // The icon is 20 x 20, placed 16 px inside the box's right edge, and the text stops 8 px
    // before it. Width 300 gives an inset of 4, so the box's right edge is at 296. The icon's left
    // edge is at 260, and the text runs from 20 to 252.
    const QRectF icon(box.right() - 16 - 20, box.center().y() - 10, 20, 20);
    icons::paint(p, icon, Icon::calendar, palette::gray500);
    textRect.setRight(icon.left() - 8);
  }
  p.setFont(text_styles::fieldValue());
  // The text is grey when the placeholder is showing, and the darker colour when there is a date.
  p.setPen(dateText_.isEmpty() ? palette::hintGray : palette::gray800);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(shownText(), Qt::ElideRight, int(textRect.width())));
}

}  // namespace vexo
