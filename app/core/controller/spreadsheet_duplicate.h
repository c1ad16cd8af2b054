#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "model/json.h"
#include "model/patient_records.h"
#include "model/spreadsheet_grid.h"

// A spreadsheet copied into a new record: the same columns and, if asked,
// the rows up to the last one that holds anything, under a new title, with
// its own folder, backend record and grid file.
namespace vexo::spreadsheet_duplicate {

enum class Mode { structureOnly, structureAndData };

// The duplicate dialog's answer.
struct Config {
  QString title;  // trimmed, never empty
  Mode mode = Mode::structureOnly;
};

// The dialog's check of a typed title against the source's: the error to
// show under the field, or an empty text when the title may be used.
// "Please enter a spreadsheet title" for a blank one, "Please choose a
// different title" for the source's own title (compared trimmed, exactly).
QString titleRefusal(const QString& typed, const QString& sourceTitle);

// The rows a copy takes: none without data; with data every row's texts,
// without the blank rows (texts empty once trimmed) at the end.
QList<QStringList> collectRows(const spreadsheet::SpreadsheetGrid& grid, bool withData);
// The copy's grid file: the grid's header line, then collectRows().
QByteArray buildCsv(const spreadsheet::SpreadsheetGrid& grid, bool withData);
// The same handed to `put` piece by piece (see SpreadsheetGrid::writeCsv).
void writeCsv(const spreadsheet::SpreadsheetGrid& grid, bool withData,
              const std::function<void(QByteArrayView)>& put);
// The copy's record columns: {"id": index, "text": name trimmed, "type":
// "image" or "text"} per column, in order.
json::Array buildColumnPayload(const spreadsheet::SpreadsheetGrid& grid);
// The add request of the copy.
AddPatientsRequest request(qint64 doctorId, const QString& title,
                           const spreadsheet::SpreadsheetGrid& grid, const QDate& today);

struct Outcome {
  enum class Kind {
    done,     // the copy exists
    taken,    // refused before anything was written: the title's folder is in use
    refused,  // the backend refused the record (the folder made stays)
    failed,   // a step failed (what was made stays)
  };
  Kind kind = Kind::failed;
  // The text the editor shows: the success text, "A spreadsheet with this
  // title already exists.", or the error ("Error duplicating spreadsheet: "
  // and why; a refusal's why holds "Could not duplicate spreadsheet").
  QString message;
};

// The whole copy, from a snapshot of the grid taken when it starts: refuses
// a title whose folder holds a grid file or belongs to another record, then
// creates the folder, sends the record and writes the grid file.
QCoro::Task<Outcome> duplicate(Config config, spreadsheet::SpreadsheetGrid grid);

}  // namespace vexo::spreadsheet_duplicate
