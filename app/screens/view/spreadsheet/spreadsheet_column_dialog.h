#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "controls/look/icons.h"
#include "model/spreadsheet_grid.h"
#include "view/spreadsheet/spreadsheet_dialog_frame.h"

class QLineEdit;
class QPushButton;

namespace vexo {

class SpreadsheetChoiceTile;

// The add-column and edit-column dialogs of the spreadsheet editor, 400
// wide: a name field ("Enter column name", focused on opening), the column's
// kind ("Text" or "Image") and "Cancel" with "Add Column" or "Save". A blank
// name gives "New Column" when adding and keeps the former name when
// editing. A name holding "|" is refused with an error under the field (the
// grid file's header separates the name from the kind with it).
class SpreadsheetColumnDialog : public SpreadsheetDialogFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;

  // None: add; a column: edit it.
  explicit SpreadsheetColumnDialog(std::optional<spreadsheet::ColumnConfig> column,
                                   QWidget* parent = nullptr);

  // The dialog over the navigator of `context`; none when it was cancelled
  // or closed by a click outside.
  static QCoro::Task<std::optional<spreadsheet::ColumnConfig>> showAdd(QWidget* context);
  static QCoro::Task<std::optional<spreadsheet::ColumnConfig>> showEdit(
      QWidget* context, spreadsheet::ColumnConfig column);

  // The answer for the field's text and the chosen kind; none (and the error
  // shown) when the name cannot be used.
  std::optional<spreadsheet::ColumnConfig> result();

  QLineEdit* nameInput() const { return name_; }
  SpreadsheetChoiceTile* typeOption(spreadsheet::ColumnType type) const;
  QPushButton* confirmButton() const { return confirm_; }

 private:
  SpreadsheetChoiceTile* _buildTypeOption(const QString& label, Icon icon,
                                          spreadsheet::ColumnType type);
  void submit() override;

  std::optional<spreadsheet::ColumnConfig> column_;
  spreadsheet::ColumnType type_ = spreadsheet::ColumnType::text;
  QLineEdit* name_ = nullptr;
  SpreadsheetChoiceTile* textOption_ = nullptr;
  SpreadsheetChoiceTile* imageOption_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

}  // namespace vexo
