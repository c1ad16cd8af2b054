/*
 * Lays out one row of the category and field lists, and the header above them, in the same four
 * column shares. Both use the same side padding, so each cell lines up under its title. Every cell
 * has an Ignored horizontal policy, so width is split only by stretch factors and never by
 * content. The row is a TapCard that runs onTap on a click; the edit and delete icons in the last
 * cell run their own actions. Dates are formatted in a fixed US-English locale.
 */
#include "view/categories/category_list_row.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include "controls/button_looks.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/table_header.h"

namespace vexo {
namespace {

// Stretch factors of the Name, Created, Updated and Action columns; for example, 600 px inside the
// padding gives 300, 100, 100 and 100.
constexpr int kShares[] = {3, 1, 1, 1};
// Used by both the header and the row, so their columns start at the same x.
constexpr int kRowPaddingX = 16;

// A 24 x 24 icon on a pale square while the pointer is over it.
KitButton* rowButton(Icon icon, const QString& name, const QString& tooltip, const QColor& ink,
                     std::function<void()> onTap, QWidget* parent) {
  auto* button = new KitButton(
      button_looks::iconTile(24, 6, 20, {.ink = ink}, {.fill = palette::slate100, .ink = ink}),
      QString(), icon, std::move(onTap), parent);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  return button;
}

QWidget* cell(QWidget* parent) {
  auto* w = new QWidget(parent);
  // With Ignored width a cell takes only its stretch share, so a long title is clipped instead of
  // widening its column.
  w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return w;
}

// Returns the label rather than its box; the caller adds label->parentWidget() to the row.
QLabel* cellText(const QString& text, const QString& name, QWidget* parent) {
  QWidget* box = cell(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(text, box);
  label->setObjectName(name);
  // PlainText makes a title containing markup characters show exactly as typed.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(text_styles::categoryName());
  label->setStyleSheet(palette::sheet(QStringLiteral("color: @black; background: transparent;")));
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(label, 1);
  return label;
}

}  // namespace

QString CategoryListRow::dateText(const QDateTime& when) {
  // Built once; the fixed locale keeps English month abbreviations and a zero-padded day whatever
  // the system language.
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(when, QStringLiteral("MMM dd, yyyy"));
}

QWidget* CategoryListRow::headerRow(const QStringList& titles, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("tableHeaderRow"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(kRowPaddingX, 8, kRowPaddingX, 8);
  row->setSpacing(0);
  for (int i = 0; i < titles.size(); ++i) {
    // The empty callback is why clicking a header does nothing.
    auto* cellWidget = new TableHeader(
        titles[i], [] {}, header);
    // Shares of the width, whatever the titles need; a long title wraps.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    cellWidget->setSizePolicy(policy);
    // The index is capped at 3, so titles past the fourth reuse the last share of 1 instead of
    // reading past kShares.
    row->addWidget(cellWidget, kShares[std::min(i, 3)]);
  }
  return header;
}

CategoryListRow::CategoryListRow(const QString& title, const QDateTime& createdAt,
                                 const QDateTime& updatedAt, std::function<void()> onTap,
                                 std::function<void()> onEdit, std::function<void()> onDelete,
                                 QWidget* parent)
    : TapCard({.radius = 10,
               .fill = palette::white,
               .hoverFill = palette::slate50,
               .border = palette::slate200,
               .hoverBorder = palette::slate200},
              std::move(onTap), parent) {
  setFixedHeight(56);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kRowPaddingX, 0, kRowPaddingX, 0);
  row->setSpacing(0);

  // Cells are added in header order: title, created, updated, then actions.
  title_ = cellText(title, QStringLiteral("rowTitle"), this);
  row->addWidget(title_->parentWidget(), kShares[0]);
  created_ = cellText(dateText(createdAt), QStringLiteral("rowCreated"), this);
  row->addWidget(created_->parentWidget(), kShares[1]);
  updated_ = cellText(dateText(updatedAt), QStringLiteral("rowUpdated"), this);
  row->addWidget(updated_->parentWidget(), kShares[2]);

  QWidget* actions = cell(this);
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(10);
  // A stretch on each side centres the two icons within the Action column.
  actionRow->addStretch(1);
  edit_ = rowButton(Icon::edit, QStringLiteral("rowEdit"), QStringLiteral("Edit"), palette::black,
                    std::move(onEdit), actions);
  actionRow->addWidget(edit_);
  delete_ = rowButton(Icon::deleteOutline, QStringLiteral("rowDelete"), QStringLiteral("Delete"),
                      palette::red600, std::move(onDelete), actions);
  actionRow->addWidget(delete_);
  actionRow->addStretch(1);
  row->addWidget(actions, kShares[3]);
}

QString CategoryListRow::titleText() const { return title_->text(); }
QString CategoryListRow::createdShown() const { return created_->text(); }
QString CategoryListRow::updatedShown() const { return updated_->text(); }

}  // namespace vexo
