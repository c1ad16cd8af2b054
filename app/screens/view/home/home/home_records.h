#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "controls/look/icons.h"
#include "model/patient_records.h"
#include "model/use_case.h"

// What the online home grid does with the record list: the kind of a record,
// the sort, the search, the kind filter and the texts that depend on it.
namespace vexo::home_records {

using Record = ListPatientsResponseDatum;
// None: every kind.
using KindFilter = std::optional<UseCaseType>;

// The kind whose name ("doctor", "personalPhotos", "research", "excel")
// equals the record's "useCase" exactly; anything else gives `doctor`.
UseCaseType _getUseCaseFromPatient(const Record& record);
// Sorts by "name_of_patient", comparing UTF-16 code units (upper case before
// lower case, no locale rules); records without a name come first. Stable.
void sortByName(QList<Record>& records);
// The records of `all` whose name, phone text or disease title contains
// `text`, all lower-cased; the order is kept. An empty text keeps them all.
QList<Record> search(const QList<Record>& all, const QString& text);
// A record list as the grids show it: sorted by name, and the sorted records
// that search(text) keeps.
struct SortedRecords {
  QList<Record> all;
  QList<Record> found;
};
// Sorts and searches `records` on a worker thread, so that a long list never
// holds up the screen; the result is handed back whole.
QCoro::Task<SortedRecords> sortOnWorker(QList<Record> records, QString text);
// The records whose "useCase" equals the filter's name exactly; all of them
// without a filter.
QList<Record> filterByKind(const QList<Record>& records, KindFilter filter);

// The search field's hint for the filter.
QString searchHint(KindFilter filter);

// One choice of the filter dialog (and its colour and icon, shared by the
// active-filter chip and the create dialog).
struct KindOption {
  KindFilter kind;
  QString label;
  Icon icon;
  QColor color;
};
// "All Items", "Patients", "Events", "Research", "Spreadsheets".
const QList<KindOption>& filterOptions();
KindOption optionFor(KindFilter kind);
// The chip's text: "Showing: " and the option's label.
QString chipText(UseCaseType kind);

// The create dialog's choices: "Patient", "Event", "Research", "Spreadsheet".
struct CreateOption {
  UseCaseType kind;
  QString label;
  Icon icon;
  QColor color;
};
const QList<CreateOption>& createOptions();

// The empty state's title and line for the filter.
struct EmptyState {
  QString title;
  QString line;
};
EmptyState emptyStateFor(KindFilter filter);

}  // namespace vexo::home_records
