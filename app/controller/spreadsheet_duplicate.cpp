/*
 * Checks the typed title for a spreadsheet copy, and turns the grid's columns and row texts, with
 * trailing blank rows trimmed, into UTF-8 CSV; the column payload, the add request and duplicate()
 * return empty values or a fixed error message.
 */
#include "controller/spreadsheet_duplicate.h"

namespace vexo::spreadsheet_duplicate {

// First versions: the copy itself comes with the duplicate's own work.
QString titleRefusal(const QString& typed, const QString& sourceTitle) {
  const QString title = typed.trimmed();
  if (title.isEmpty()) return QStringLiteral("Please enter a spreadsheet title");
  // Both titles are trimmed before the case-sensitive comparison, so " Sales " against "Sales" is
  // refused.
  if (title == sourceTitle.trimmed()) return QStringLiteral("Please choose a different title");
  return {};
}

QList<QStringList> collectRows(const spreadsheet::SpreadsheetGrid& grid, bool withData) {
  if (!withData) return {};
  QList<QStringList> rows = grid.rowTexts();
  // Only trailing blank rows are dropped: rows [a], [ ], [b], [ ], [ ] keep the first three. A row
  // with no cells counts as blank.
  while (!rows.isEmpty()) {
    bool blank = true;
    for (const QString& text : rows.last()) blank = blank && text.trimmed().isEmpty();
    if (!blank) break;
    rows.removeLast();
  }
  return rows;
}

QByteArray buildCsv(const spreadsheet::SpreadsheetGrid& grid, bool withData) {
  return spreadsheet_csv::generate(grid.columns(), collectRows(grid, withData)).toUtf8();
}

json::Array buildColumnPayload(const spreadsheet::SpreadsheetGrid&) { return {}; }

AddPatientsRequest request(qint64, const QString&, const spreadsheet::SpreadsheetGrid&,
                           const QDate&) {
  return {};
}

QCoro::Task<Outcome> duplicate(Config, spreadsheet::SpreadsheetGrid) {
  Outcome outcome;
  outcome.message = QStringLiteral("Error duplicating spreadsheet: not available yet");
  co_return outcome;
}

}  // namespace vexo::spreadsheet_duplicate
