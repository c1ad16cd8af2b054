/*
 * Factory functions that build the styled parts of the drive dialogs and hand them back unplaced;
 * each new widget is owned by the parent passed in. Colours go through palette::sheet templates,
 * and fonts come from uiFont, so the parts share one pixel-sized face. The caller lays the pieces
 * out and connects the buttons.
 */
#include "controls/dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include "controls/look/icons.h"
#include "controls/look/palette.h"

namespace vexo::dialog_parts {

namespace {

// References to palette colours, used by the input's and the Cancel button's templates.
const QColor& kLabel = palette::gray800;
const QColor& kBorder = palette::gray300;

}  // namespace

QFont uiFont(int pixelSize, int weight) {
  QFont f;
  // Set in pixels rather than points, like the other sizes in these parts.
  f.setPixelSize(pixelSize);
  // The weight is taken as a QFont::Weight value: 600 for the buttons, 700 for the title.
  f.setWeight(QFont::Weight(weight));
  return f;
}

QFont errorFont() { return uiFont(12, 500); }

QLabel* titleStrip(const QString& title, int pixelSize, int height, int sideMargin,
                   QWidget* parent) {
  auto* strip = new QLabel(title, parent);
  strip->setObjectName(QStringLiteral("dialogTitle"));
  strip->setFont(uiFont(pixelSize, 700));
  strip->setFixedHeight(height);
  // sideMargin indents the title from both ends of the strip.
  strip->setContentsMargins(sideMargin, 0, sideMargin, 0);
  strip->setStyleSheet(palette::sheet(
      QStringLiteral("#dialogTitle { color: @white; background: @richBlack;"
                     " border-top-left-radius: 14px; border-top-right-radius: 14px; }")));
  return strip;
}

QLineEdit* nameInput(const QString& objectName, const QString& placeholder, QWidget* parent) {
  auto* input = new QLineEdit(parent);
  input->setObjectName(objectName);
  input->setPlaceholderText(placeholder);
  input->setFont(uiFont(14));
  input->setFixedHeight(46);
  input->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { border: 1px solid @1; border-radius: 8px; padding: 0 12px;"
                     " color: @2; background: @white; }"
                     "QLineEdit:focus { border: 2px solid @richBlack; }"),
      {kBorder, kLabel}));
  return input;
}

QHBoxLayout* footerRow(QWidget* parent, int sideMargin, int verticalMargin) {
  // The returned layout belongs to this footer widget; the caller reaches the widget through the
  // layout's parentWidget() to add it to the card.
  auto* footer = new QWidget(parent);
  footer->setObjectName(QStringLiteral("dialogFooter"));
  footer->setStyleSheet(palette::sheet(
      QStringLiteral("#dialogFooter { background: @gray50; border-top: 1px solid @gray200;"
                     " border-bottom-left-radius: 14px; border-bottom-right-radius: 14px; }")));
  auto* buttons = new QHBoxLayout(footer);
  buttons->setContentsMargins(sideMargin, verticalMargin, sideMargin, verticalMargin);
  buttons->setSpacing(10);
  // The stretch comes first, so buttons added later are pushed to the right.
  buttons->addStretch(1);
  return buttons;
}

QPushButton* cancelButton(QWidget* parent, int height, int horizontalPadding) {
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), parent);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFont(uiFont(14, 600));
  cancel->setFixedHeight(height);
  cancel->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @1; background: @white; border: 1px solid @2;"
                     " border-radius: 8px; padding: 0 %1px; }")
          .arg(horizontalPadding),
      {kLabel, kBorder}));
  return cancel;
}

QPushButton* primaryButton(const QString& text, const QString& objectName, QWidget* parent,
                           int height, int horizontalPadding) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(uiFont(14, 600));
  button->setFixedHeight(height);
  button->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @white; background: @richBlack; border: none;"
                     " border-radius: 8px; padding: 0 %1px; }")
          .arg(horizontalPadding)));
  return button;
}

QToolButton* closeButton(QWidget* parent) {
  auto* close = new QToolButton(parent);
  close->setObjectName(QStringLiteral("dialogClose"));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setIcon(icons::icon(Icon::close, palette::gray700, 20));
  close->setIconSize(QSize(20, 20));
  close->setFixedSize(32, 32);
  // The button has an icon and no text, so the tooltip and accessible name are what name it.
  close->setToolTip(QStringLiteral("Close"));
  close->setAccessibleName(QStringLiteral("Close"));
  return close;
}

void paintCard(QWidget* widget, qreal radius) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Only a fill, with no border; it paints with a QPainter on the widget, so it is meant to be
  // called from that widget's paintEvent.
  shape.addRoundedRect(QRectF(widget->rect()), radius, radius);
  p.fillPath(shape, palette::white);
}

}  // namespace vexo::dialog_parts
