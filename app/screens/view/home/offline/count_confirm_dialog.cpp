/*
 * A small confirmation panel: a plain-text title, a fixed warning line and two right-aligned
 * buttons in a vertical layout. Cancel calls answer(this, false) and Delete calls answer(this,
 * true), which hands the choice back to whoever asked. paintEvent fills the rounded white
 * background and draws nothing else.
 */
#include "view/home/offline/count_confirm_dialog.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaType>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "controls/ask.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"

namespace vexo {

CountConfirmDialog::CountConfirmDialog(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CountConfirmDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(12);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("confirmTitle"));
  // Plain text keeps a title that contains markup characters, such as a file name with "<b>" in
  // it, showing literally.
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(text_styles::plain(text_styles::dialogTitle()));
  heading->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textTitle}));
  column->addWidget(heading);
  auto* text = new QLabel(QStringLiteral("This action cannot be undone."), this);
  text->setObjectName(QStringLiteral("confirmText"));
  text->setFont(text_styles::plain(text_styles::body().font()));
  text->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textMuted}));
  column->addWidget(text);
  // The stretch keeps the buttons at the bottom when the dialog is given more height than its 190
  // px size hint.
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  // The leading stretch pushes both buttons to the right edge.
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("confirmCancel"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFixedHeight(40);
  cancel->setFont(text_styles::plain(text_styles::buttonLabel()));
  cancel->setStyleSheet(palette::sheet(
      QStringLiteral(
          "QPushButton { color: @1; background: transparent; border: none; padding: 0 16px;"
          " border-radius: 8px; } QPushButton:hover { background: @slate100; }"),
      {palette::textBody}));
  // Cancel answers false.
  connect(cancel, &QPushButton::clicked, this, [this] { answer(this, false); });
  buttons->addWidget(cancel);
  auto* remove = new QPushButton(QStringLiteral("Delete"), this);
  remove->setObjectName(QStringLiteral("confirmDelete"));
  remove->setCursor(Qt::PointingHandCursor);
  // Delete has a fixed 96 px width, while Cancel's width follows its text plus 16 px padding on
  // each side.
  remove->setFixedSize(96, 40);
  remove->setFont(text_styles::plain(text_styles::buttonLabel()));
  remove->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @white; background: @1; border: none;"
                     " border-radius: 8px; } QPushButton:hover { background: @red600; }"),
      {palette::danger}));
  // Delete answers true.
  connect(remove, &QPushButton::clicked, this, [this] { answer(this, true); });
  buttons->addWidget(remove);
  column->addLayout(buttons);
}

void CountConfirmDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 16, 16);
  // Only the rounded white shape is filled; the corners outside the 16 px radius stay unpainted.
  p.fillPath(shape, palette::white);
}

}  // namespace vexo
