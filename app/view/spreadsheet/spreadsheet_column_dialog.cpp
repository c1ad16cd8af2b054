/*
 * Builds the dialog for adding or editing a column: a name field with an error line, a Text/Image
 * pair of tiles acting as one choice, and Cancel beside a confirm button, all painted as a white
 * rounded card. Passing a column puts the dialog in edit mode and fills the name and type from it.
 * submit validates through result and answers the dialog route with a map of the name and an image
 * flag. showAdd and showEdit await that answer and turn it back into a ColumnConfig through
 * configOf.
 */
#include "view/spreadsheet/spreadsheet_column_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/dialog_parts.h"
#include "view/home/home/home_widgets.h"
#include "view/look/palette.h"
#include "view/spreadsheet/spreadsheet_choice_tile.h"
#include "view/spreadsheet/spreadsheet_dialog_route.h"

namespace vexo {

using spreadsheet::ColumnConfig;
using spreadsheet::ColumnType;

namespace {

// Shown for any name containing a pipe; such a name is refused.
const QString kPipeRefused = QStringLiteral("A column name cannot contain \"|\"");

}  // namespace

SpreadsheetColumnDialog::SpreadsheetColumnDialog(std::optional<ColumnConfig> column,
                                                 QWidget* parent)
    : QWidget(parent), column_(std::move(column)) {
  const bool editing = column_.has_value();
  setObjectName(editing ? QStringLiteral("editColumnDialog") : QStringLiteral("addColumnDialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  if (editing) type_ = column_->type;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 22, 24, 20);
  outer->setSpacing(0);

  outer->addWidget(home_widgets::label(
      editing ? QStringLiteral("Edit Column") : QStringLiteral("Add New Column"), 20, 700,
      palette::slate900, this));
  outer->addSpacing(18);

  name_ = dialog_parts::nameInput(QStringLiteral("columnName"), QStringLiteral("Enter column name"),
                                  this);
  if (editing) name_->setText(column_->name);
  // textEdited fires for typing only, so the error clears on the next keystroke but not when the
  // constructor fills the name.
  connect(name_, &QLineEdit::textEdited, this, [this] { error_->clear(); });
  connect(name_, &QLineEdit::returnPressed, this, &SpreadsheetColumnDialog::submit);
  outer->addWidget(name_);
  // The name is typed at once: the field has the keyboard once the dialog shows.
  QTimer::singleShot(0, name_, [field = name_] { field->setFocus(Qt::OtherFocusReason); });
  outer->addSpacing(4);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("columnNameError"));
  error_->setFont(dialog_parts::uiFont(12, 500));
  error_->setStyleSheet(palette::sheet(QStringLiteral("color: @red600;")));
  error_->setWordWrap(true);
  outer->addWidget(error_);
  outer->addSpacing(12);

  outer->addWidget(
      home_widgets::label(QStringLiteral("Column Type"), 14, 600, palette::slate700, this));
  outer->addSpacing(8);
  auto* kinds = new QHBoxLayout;
  kinds->setSpacing(12);
  // The text tile is built before imageOption_ is set. The click handler reads both members only
  // at click time, when both exist.
  textOption_ = _buildTypeOption(QStringLiteral("Text"), Icon::notes, ColumnType::text);
  imageOption_ = _buildTypeOption(QStringLiteral("Image"), Icon::image, ColumnType::image);
  kinds->addWidget(textOption_);
  kinds->addWidget(imageOption_);
  outer->addLayout(kinds);
  outer->addSpacing(24);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = home_widgets::textButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Cancel answers with no value, while the confirm button answers through submit.
  connect(cancel_, &QPushButton::clicked, this, [this] { spreadsheet_dialogs::answer(this); });
  buttons->addWidget(cancel_);
  confirm_ = home_widgets::filledButton(
      editing ? QStringLiteral("Save") : QStringLiteral("Add Column"), palette::richBlack, this);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  connect(confirm_, &QPushButton::clicked, this, &SpreadsheetColumnDialog::submit);
  buttons->addWidget(confirm_);
  outer->addLayout(buttons);
}

SpreadsheetChoiceTile* SpreadsheetColumnDialog::_buildTypeOption(const QString& label, Icon icon,
                                                                 ColumnType type) {
  auto* tile = new SpreadsheetChoiceTile(icon, label, {}, this);
  tile->setObjectName(type == ColumnType::image ? QStringLiteral("imageOption")
                                                : QStringLiteral("textOption"));
  // A tile starts checked when it matches type_, which holds the edited column's type when
  // editing.
  tile->setChecked(type_ == type);
  // Clicking either tile checks it and unchecks the other, so the pair acts as one choice even
  // when the same tile is clicked again.
  connect(tile, &QAbstractButton::clicked, this, [this, type] {
    type_ = type;
    textOption_->setChecked(type == ColumnType::text);
    imageOption_->setChecked(type == ColumnType::image);
  });
  return tile;
}

// Width is fixed at kWidth; height is whatever the layout needs.
QSize SpreadsheetColumnDialog::sizeHint() const { return {kWidth, layout()->sizeHint().height()}; }

// With the translucent background, only this rounded white path is drawn, so the corners outside
// it stay clear.
void SpreadsheetColumnDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(path, palette::white);
}

QString SpreadsheetColumnDialog::errorText() const { return error_->text(); }

SpreadsheetChoiceTile* SpreadsheetColumnDialog::typeOption(ColumnType type) const {
  return type == ColumnType::image ? imageOption_ : textOption_;
}

std::optional<ColumnConfig> SpreadsheetColumnDialog::result() {
  // "  Notes " becomes "Notes". The pipe check comes first and keeps the dialog open. An empty
  // name falls back to the edited column's name, or to "New Column" when adding.
  const QString typed = name_->text().trimmed();
  if (typed.contains(QLatin1Char('|'))) {
    // The message stays until the next keystroke clears it.
    error_->setText(kPipeRefused);
    return std::nullopt;
  }
  ColumnConfig config;
  config.type = type_;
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
  // The type travels as a bool under "image", which configOf reads back.
  answer.insert(QStringLiteral("image"), config->type == ColumnType::image);
  spreadsheet_dialogs::answer(this, answer);
}

namespace {

// An invalid answer gives nullopt. Missing keys give an empty name and the text type, because an
// empty QVariant converts to an empty string and false.
std::optional<ColumnConfig> configOf(const QVariant& answer) {
  if (!answer.isValid()) return std::nullopt;
  const QVariantMap map = answer.toMap();
  ColumnConfig config;
  config.name = map.value(QStringLiteral("name")).toString();
  config.type = map.value(QStringLiteral("image")).toBool() ? ColumnType::image : ColumnType::text;
  return config;
}

}  // namespace

QCoro::Task<std::optional<ColumnConfig>> SpreadsheetColumnDialog::showAdd(QWidget* context) {
  // The dialog is created without a parent and handed to ask, which the result then waits on.
  auto* dialog = new SpreadsheetColumnDialog(std::nullopt);
  co_return configOf(co_await spreadsheet_dialogs::ask(context, dialog));
}

QCoro::Task<std::optional<ColumnConfig>> SpreadsheetColumnDialog::showEdit(QWidget* context,
                                                                           ColumnConfig column) {
  auto* dialog = new SpreadsheetColumnDialog(std::move(column));
  co_return configOf(co_await spreadsheet_dialogs::ask(context, dialog));
}

}  // namespace vexo
