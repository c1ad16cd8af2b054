#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "model/patient_records.h"

// The export of a category's patient records into an XLSX workbook in the
// user's Downloads folder: row 1 the headers (six fixed ones, then the ids
// of the first record's columns), one row per record below it.
namespace vexo::category_export {

// One cell of a data row: its column header and its value (a QString, a
// number, or an invalid QVariant for none).
struct Cell {
  QString header;
  QVariant value;
  bool operator==(const Cell&) const = default;
};
using Row = QList<Cell>;

// The data rows, one per record in order: the six fixed cells, then one per
// element of the record's own columns.
QList<Row> buildRows(const QList<ListPatientsResponseDatum>& patients);

// The Downloads folder of this user, or none (logged as the page's
// start-up does).
std::optional<QString> downloadsDirectory();

// Where the workbook of a category goes: the folder, "/", the title made
// safe as a file name on every system, and ".xlsx".
QString targetPath(const QString& downloads, const QString& categoryTitle);

// The `copy`-th name for `target` as browsers number a download whose name
// is taken: the target itself for 1, else " (copy)" before its extension
// ("Cardiology (2).xlsx").
QString numberedPath(const QString& target, int copy);

struct Outcome {
  bool written = false;
  QString path;   // written: the whole file, on disk
  QString error;  // not written: why, for the user
  // Not written because the category has no records: nothing went wrong,
  // and `error` says so as information.
  bool empty = false;
};

// Builds the workbook of `patients` and writes it whole (or not at all) to
// targetPath(downloads, categoryTitle), or beside a file already there under
// the first free numberedPath: an existing file is never replaced. A
// Downloads folder that does not exist yet is made first. Refuses with a
// reason when the records have not arrived, there are none, there is no
// Downloads folder to name, or something other than a folder stands in its
// place.
QCoro::Task<Outcome> exportPatients(std::optional<QString> downloads, QString categoryTitle,
                                    std::optional<ListPatientsResponse> patients);

}  // namespace vexo::category_export
