/*
 * Builds the Create New dialog: a title, a subtitle, one tile per entry of
 * home_records::createOptions in a two-column grid, and a Cancel button at the right. Tiles fill
 * row by row, with tile i in row i / 2 and column i % 2, so five options give rows 0 to 2 and a
 * half-full last row. A tile's click calls answer(this) first and only then onPick with that
 * tile's kind. Cancel calls only answer(this). tiles_ keeps the tiles in the options' order.
 */
#include "view/home/home/create_new_dialog.h"

#include <ui_engine/ui_app.h>

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <functional>

#include "controls/ask.h"
#include "controls/home_style.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/home/home/create_option_tile.h"
#include "view/home/home/home_records.h"

namespace vexo {

CreateNewDialog::CreateNewDialog(std::function<void(UseCaseType)> onPick, QWidget* parent)
    : DialogPanel(500, 20, parent) {
  setObjectName(QStringLiteral("CreateNewDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 24);
  column->setSpacing(0);
  column->addWidget(home_widgets::label(QStringLiteral("Create New"), text_styles::headline(),
                                        palette::richBlack, this));
  column->addSpacing(6);
  column->addWidget(home_widgets::label(QStringLiteral("Choose what you want to create"),
                                        text_styles::fieldText(), palette::textSecondary, this));
  column->addSpacing(22);
  auto* grid = new QGridLayout;
  grid->setSpacing(16);
  int i = 0;
  for (const home_records::CreateOption& option : home_records::createOptions()) {
    auto* tile = new CreateOptionTile(option, this);
    tiles_.append(tile);
    grid->addWidget(tile, i / 2, i % 2);
    ++i;
    // The kind is copied for each tile, so every lambda keeps its own value; onPick is also copied
    // into each lambda.
    const UseCaseType kind = option.kind;
    connect(tile, &QAbstractButton::clicked, this, [this, onPick, kind] {
      // The dialog closes first, then the form opens.
      answer(this);
      onPick(kind);
    });
  }
  column->addLayout(grid);
  column->addSpacing(20);
  auto* row = new QHBoxLayout;
  // The stretch pushes Cancel to the right edge.
  row->addStretch(1);
  cancel_ = home_widgets::textButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("createCancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] { answer(this); });
  row->addWidget(cancel_);
  column->addLayout(row);
}

}  // namespace vexo
