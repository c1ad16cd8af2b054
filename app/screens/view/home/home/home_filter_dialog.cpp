/*
 * Builds the kind filter dialog: a title row with a close button, then one FilterOptionTile per
 * entry of home_records::filterOptions(). The tile whose kind equals the current filter is shown
 * as selected. A tile click hands its kind to onPick and then closes the dialog through answer.
 * The close button answers without calling onPick.
 */
#include "view/home/home/home_filter_dialog.h"

#include <ui_engine/ui_app.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStringLiteral>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "controls/ask.h"
#include "controls/dialog_parts.h"
#include "controls/home_style.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/home/home/filter_option_tile.h"
#include "view/home/home/home_records.h"

namespace vexo {

HomeFilterDialog::HomeFilterDialog(home_records::KindFilter current,
                                   std::function<void(home_records::KindFilter)> onPick,
                                   QWidget* parent)
    : DialogPanel(400, 20, parent) {
  setObjectName(QStringLiteral("HomeFilterDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  auto* title = home_widgets::label(QStringLiteral("Filter by Type"), text_styles::dialogTitle(),
                                    palette::richBlack, this);
  // A visible way out besides a click beside the dialog.
  auto* close = dialog_parts::closeButton(this);
  connect(close, &QAbstractButton::clicked, this, [this] { answer(this); });
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(title, 1);
  titleRow->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(titleRow);
  column->addSpacing(8);
  for (const home_records::KindOption& option : home_records::filterOptions()) {
    // With no filter, current is nullopt and equals the kind of the "All Items" option, so that
    // tile starts selected.
    auto* tile = new FilterOptionTile(option, option.kind == current, this);
    tiles_.append(tile);
    column->addWidget(tile);
    const home_records::KindFilter kind = option.kind;
    connect(tile, &QAbstractButton::clicked, this, [this, onPick, kind] {
      // onPick runs caller code before the dialog answers. The QPointer ensures answer is called
      // only if the dialog still exists after onPick returns.
      QPointer<HomeFilterDialog> self(this);
      onPick(kind);
      if (self) answer(self);
    });
  }
}

}  // namespace vexo
