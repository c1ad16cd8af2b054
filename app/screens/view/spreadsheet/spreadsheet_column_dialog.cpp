/*
 * Builds the add-column and edit-column form on the shared dialog frame and turns its answer into
 * a ColumnConfig. The optional column passed in picks the mode: it sets the title, the object
 * name, the prefilled name and the type chosen at first. Two choice tiles keep type_ and the
 * visible check in step. submit() validates through result(), packs the name and an image flag
 * into a QVariantMap, and closes the dialog with it. showAdd and showEdit await that answer and
 * unpack it, reading an invalid QVariant as cancelled.
 */
#include "view/spreadsheet/spreadsheet_column_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "utils/record_rules.h"
#include "view/spreadsheet/spreadsheet_choice_tile.h"

namespace vexo {

using spreadsheet::ColumnConfig;
using spreadsheet::ColumnType;

namespace {}  // namespace

SpreadsheetColumnDialog::SpreadsheetColumnDialog(std::optional<ColumnConfig> column,
                                                 QWidget* parent)
    : SpreadsheetDialogFrame(kWidth, 16, parent), column_(std::move(column)) {
  const bool editing = column_.has_value();
  setObjectName(editing ? QStringLiteral("editColumnDialog") : QStringLiteral("addColumnDialog"));
  // type_ must be set before the tiles are built, since _buildTypeOption reads it to check the
  // starting tile.
  if (editing) type_ = column_->type;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 22, 24, 20);
  outer->setSpacing(0);

  outer->addWidget(home_widgets::label(
      editing ? QStringLiteral("Edit Column") : QStringLiteral("Add New Column"),
      text_styles::dialogTitle(), palette::slate900, this));
  outer->addSpacing(18);

  // The last argument lets a long refusal message wrap under the field.
  name_ = addField(outer, QStringLiteral("columnName"), QStringLiteral("Enter column name"),
                   QStringLiteral("columnNameError"), true);
  if (editing) name_->setText(column_->name);
  outer->addSpacing(12);

  outer->addWidget(home_widgets::label(QStringLiteral("Column Type"), text_styles::buttonLabel(),
                                       palette::slate700, this));
  outer->addSpacing(8);
  auto* kinds = new QHBoxLayout;
  kinds->setSpacing(12);
  textOption_ = _buildTypeOption(QStringLiteral("Text"), Icon::notes, ColumnType::text);
  imageOption_ = _buildTypeOption(QStringLiteral("Image"), Icon::image, ColumnType::image);
  kinds->addWidget(textOption_);
  kinds->addWidget(imageOption_);
  outer->addLayout(kinds);
  outer->addSpacing(24);

  confirm_ = addButtons(outer, editing ? QStringLiteral("Save") : QStringLiteral("Add Column"),
                        QStringLiteral("confirmButton"));
}

SpreadsheetChoiceTile* SpreadsheetColumnDialog::_buildTypeOption(const QString& label, Icon icon,
                                                                 ColumnType type) {
  auto* tile = new SpreadsheetChoiceTile(icon, label, {}, this);
  tile->setObjectName(type == ColumnType::image ? QStringLiteral("imageOption")
                                                : QStringLiteral("textOption"));
  // Only the tile whose type equals type_ starts checked.
  tile->setChecked(type_ == type);
  connect(tile, &QAbstractButton::clicked, this, [this, type] {
    // Records the choice in type_, which result() reads, and sets both tiles' check state to match
    // it.
    type_ = type;
    textOption_->setChecked(type == ColumnType::text);
    imageOption_->setChecked(type == ColumnType::image);
  });
  return tile;
}

SpreadsheetChoiceTile* SpreadsheetColumnDialog::typeOption(ColumnType type) const {
  // Any type other than image gives the text tile.
  return type == ColumnType::image ? imageOption_ : textOption_;
}

std::optional<ColumnConfig> SpreadsheetColumnDialog::result() {
  const QString typed = name_->text().trimmed();
  // A refusal message means no config is returned and the message appears under the field; typing
  // clears it.
  if (const std::optional<QString> refusal = record_rules::columnNameRefusal(typed)) {
    showError(*refusal);
    return std::nullopt;
  }
  ColumnConfig config;
  config.type = type_;
  // A blank name falls back to the former name, or to "New Column" when adding. For example,
  // editing "Price" with only spaces typed gives "Price".
  if (!typed.isEmpty())
    config.name = typed;
  else
    config.name = column_ ? column_->name : QStringLiteral("New Column");
  return config;
}

void SpreadsheetColumnDialog::submit() {
  const std::optional<ColumnConfig> config = result();
  if (!config) return;
  QVariantMap answer;
  answer.insert(QStringLiteral("name"), config->name);
  // The type travels as a bool, where true means image and false means text.
  answer.insert(QStringLiteral("image"), config->type == ColumnType::image);
  vexo::answer(this, answer);
}

namespace {

std::optional<ColumnConfig> configOf(const QVariant& answer) {
  // Cancel and a click outside both give an invalid QVariant, and so no config.
  if (!answer.isValid()) return std::nullopt;
  const QVariantMap map = answer.toMap();
  ColumnConfig config;
  config.name = map.value(QStringLiteral("name")).toString();
  // A missing "image" key reads as false and gives a text column.
  config.type = map.value(QStringLiteral("image")).toBool() ? ColumnType::image : ColumnType::text;
  return config;
}

}  // namespace

QCoro::Task<std::optional<ColumnConfig>> SpreadsheetColumnDialog::showAdd(QWidget* context) {
  auto* dialog = new SpreadsheetColumnDialog(std::nullopt);
  // Suspends until the dialog closes, then converts whatever answer it closed with.
  co_return configOf(co_await vexo::ask(context, dialog));
}

QCoro::Task<std::optional<ColumnConfig>> SpreadsheetColumnDialog::showEdit(QWidget* context,
                                                                           ColumnConfig column) {
  auto* dialog = new SpreadsheetColumnDialog(std::move(column));
  co_return configOf(co_await vexo::ask(context, dialog));
}

}  // namespace vexo
