/*
 * A pop-up frame with two buttons that reports the chosen value through a callback given at
 * construction, then deletes itself once it has closed.
 */
#include "controls/card_menu.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

CardMenu::CardMenu(std::function<void(int)> onChoice, QWidget* parent)
    : QFrame(parent, Qt::Popup), onChoice_(std::move(onChoice)) {
  setObjectName(QStringLiteral("cardMenu"));
  // A Qt::Popup frame closes on a click outside it, and this attribute then deletes it.
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#cardMenu { background: @white; border: 1px solid @gray200;"
                     " border-radius: 10px; }")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  addEntry(column, QStringLiteral("Edit"), palette::gray800, kEdit);
  addEntry(column, QStringLiteral("Delete"), palette::red500, kDelete);
}

void CardMenu::popUpAt(const QPoint& globalPos) {
  adjustSize();
  // Moves the top left corner to (x - width + 8, y + 8), so the menu's right edge lies 8 pixels
  // right of the press and its top lies 8 pixels below it.
  move(globalPos - QPoint(width() - 8, -8));
  show();
}

void CardMenu::addEntry(QVBoxLayout* column, const QString& text, const QColor& color, int value) {
  auto* entry = new QPushButton(text, this);
  entry->setObjectName(QStringLiteral("cardMenu") + text);
  entry->setFixedSize(150, 48);
  entry->setFont(text_styles::fieldText());
  entry->setCursor(Qt::PointingHandCursor);
  entry->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { border: none; text-align: left; padding-left: 16px;"
                     " color: @1; background: transparent; border-radius: 8px; }"
                     "QPushButton:hover { background: @gray100; }"),
      {color}));
  connect(entry, &QPushButton::clicked, this, [this, value] {
    // The callback is copied before close(), so that the call does not rely on a member of a menu
    // that close() has marked for deletion.
    auto choice = onChoice_;
    close();
    choice(value);
  });
  column->addWidget(entry);
}

}  // namespace vexo
