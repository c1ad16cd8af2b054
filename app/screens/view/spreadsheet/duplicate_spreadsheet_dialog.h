#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "controller/spreadsheet_duplicate.h"
#include "controls/look/icons.h"
#include "view/spreadsheet/spreadsheet_dialog_frame.h"

class QLineEdit;
class QPushButton;

namespace vexo {

class SpreadsheetChoiceTile;

// "Duplicate Spreadsheet", 500 wide: the new title (the source's title and
// " Copy" at first, focused), an error line under it that any typing clears,
// "What should be copied?" with the modes "Structure only" (chosen at first)
// and "Structure + data", "Cancel" and "Create Copy". "Create Copy" answers
// with the trimmed title and the mode, unless the title is blank or the
// source's own.
class DuplicateSpreadsheetDialog : public SpreadsheetDialogFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 500;

  explicit DuplicateSpreadsheetDialog(QString sourceTitle, QWidget* parent = nullptr);
  // The dialog over the navigator of `context`; none when it was cancelled or
  // closed by a click outside.
  static QCoro::Task<std::optional<spreadsheet_duplicate::Config>> ask(QWidget* context,
                                                                       QString sourceTitle);

  QLineEdit* titleInput() const { return title_; }
  SpreadsheetChoiceTile* modeTile(spreadsheet_duplicate::Mode mode) const;
  spreadsheet_duplicate::Mode mode() const { return mode_; }
  QPushButton* createButton() const { return create_; }

 private:
  SpreadsheetChoiceTile* _buildDuplicateModeTile(Icon icon, spreadsheet_duplicate::Mode mode,
                                                 const QString& description, const QString& label);
  void submit() override;

  QString sourceTitle_;
  spreadsheet_duplicate::Mode mode_ = spreadsheet_duplicate::Mode::structureOnly;
  QLineEdit* title_ = nullptr;
  SpreadsheetChoiceTile* structureTile_ = nullptr;
  SpreadsheetChoiceTile* dataTile_ = nullptr;
  QPushButton* create_ = nullptr;
};

}  // namespace vexo
