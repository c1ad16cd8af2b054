/*
 * Builds the duplicate dialog's widgets inside its frame, keeps the chosen copy mode, and turns
 * "Create Copy" into an answer. The two mode tiles work as a pair: a click on either sets mode_
 * and then sets the checked state of both, so one of them is checked at a time. submit checks the
 * title with titleRefusal and either shows the refusal or answers with a map of the trimmed title
 * and a withData flag. ask awaits that answer and turns the map back into a Config, or gives none
 * when no valid answer came.
 */
#include "view/spreadsheet/duplicate_spreadsheet_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/spreadsheet/spreadsheet_choice_tile.h"

namespace vexo {

using spreadsheet_duplicate::Mode;

DuplicateSpreadsheetDialog::DuplicateSpreadsheetDialog(QString sourceTitle, QWidget* parent)
    : SpreadsheetDialogFrame(kWidth, 18, parent), sourceTitle_(std::move(sourceTitle)) {
  setObjectName(QStringLiteral("duplicateSpreadsheetDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(28, 24, 28, 22);
  outer->setSpacing(0);

  outer->addWidget(home_widgets::label(QStringLiteral("Duplicate Spreadsheet"),
                                       text_styles::sheetDialogTitle(), palette::slate900, this));
  outer->addSpacing(4);
  outer->addWidget(
      home_widgets::label(QStringLiteral("Create a clean copy from the current sheet."),
                          text_styles::fieldText(), palette::slate500, this));
  outer->addSpacing(20);

  outer->addWidget(home_widgets::label(QStringLiteral("New Spreadsheet Title"),
                                       text_styles::buttonLabel(), palette::slate700, this));
  outer->addSpacing(8);
  title_ = addField(outer, QStringLiteral("duplicateTitle"), QString(),
                    QStringLiteral("duplicateTitleError"), false);
  // The field starts with the source title plus " Copy", e.g. "Budget" becomes "Budget Copy".
  title_->setText(sourceTitle_ + QStringLiteral(" Copy"));
  outer->addSpacing(14);

  outer->addWidget(home_widgets::label(QStringLiteral("What should be copied?"),
                                       text_styles::buttonLabel(), palette::slate700, this));
  outer->addSpacing(10);
  // Both tiles are built before either is added. The click handler reads structureTile_ and
  // dataTile_, and both are set before any click can arrive.
  structureTile_ = _buildDuplicateModeTile(
      Icon::tableThin, Mode::structureOnly,
      QStringLiteral("Copy the spreadsheet name and columns, but leave the rows empty."),
      QStringLiteral("Structure only"));
  dataTile_ =
      _buildDuplicateModeTile(Icon::grid, Mode::structureAndData,
                              QStringLiteral("Copy the layout along with the current row values."),
                              QStringLiteral("Structure + data"));
  outer->addWidget(structureTile_);
  outer->addSpacing(10);
  outer->addWidget(dataTile_);
  outer->addSpacing(24);

  create_ = addButtons(outer, QStringLiteral("Create Copy"), QStringLiteral("createCopyButton"));
}

SpreadsheetChoiceTile* DuplicateSpreadsheetDialog::_buildDuplicateModeTile(
    Icon icon, Mode mode, const QString& description, const QString& label) {
  auto* tile = new SpreadsheetChoiceTile(icon, label, description, this);
  // The object name comes from the mode, so each tile can be found by name.
  tile->setObjectName(mode == Mode::structureOnly ? QStringLiteral("structureOnlyTile")
                                                  : QStringLiteral("structureAndDataTile"));
  // The starting checked state follows mode_, which starts as structureOnly, so the structure tile
  // starts checked.
  tile->setChecked(mode_ == mode);
  // mode is captured by value. Both tiles are set from it, not just the clicked one, so one tile
  // stays checked whatever state the click left the clicked tile in.
  connect(tile, &QAbstractButton::clicked, this, [this, mode] {
    mode_ = mode;
    structureTile_->setChecked(mode == Mode::structureOnly);
    dataTile_->setChecked(mode == Mode::structureAndData);
  });
  return tile;
}

// Any mode other than structureOnly maps to the data tile.
SpreadsheetChoiceTile* DuplicateSpreadsheetDialog::modeTile(Mode mode) const {
  return mode == Mode::structureOnly ? structureTile_ : dataTile_;
}

void DuplicateSpreadsheetDialog::submit() {
  // The refusal is computed on the untrimmed text. A non-empty refusal is shown and the dialog
  // stays open with no answer.
  const QString refusal = spreadsheet_duplicate::titleRefusal(title_->text(), sourceTitle_);
  if (!refusal.isEmpty()) {
    showError(refusal);
    return;
  }
  QVariantMap answer;
  // The answer carries the trimmed title, e.g. "  Q3 Copy " goes out as "Q3 Copy".
  answer.insert(QStringLiteral("title"), title_->text().trimmed());
  // The mode travels as a bool; ask maps true back to structureAndData.
  answer.insert(QStringLiteral("withData"), mode_ == Mode::structureAndData);
  vexo::answer(this, answer);
}

QCoro::Task<std::optional<spreadsheet_duplicate::Config>> DuplicateSpreadsheetDialog::ask(
    QWidget* context, QString sourceTitle) {
  auto* dialog = new DuplicateSpreadsheetDialog(std::move(sourceTitle));
  const QVariant answer = co_await vexo::ask(context, dialog);
  // An invalid QVariant, from a cancel or a click outside, gives nullopt.
  if (!answer.isValid()) co_return std::nullopt;
  const QVariantMap map = answer.toMap();
  spreadsheet_duplicate::Config config;
  config.title = map.value(QStringLiteral("title")).toString();
  // A missing or false "withData" gives structureOnly.
  config.mode =
      map.value(QStringLiteral("withData")).toBool() ? Mode::structureAndData : Mode::structureOnly;
  co_return config;
}

}  // namespace vexo
