/*
 * Holds the list work behind the home grid: mapping a record's useCase text to a UseCaseType, a
 * stable name sort, a case-insensitive substring search and the kind filter. It also holds the
 * option tables and texts chosen by the filter. sortOnWorker runs sortByName and then search on a
 * worker thread, so the found list is always in sorted order. The option tables are function-local
 * statics built on first use and returned by reference.
 */
#include "view/home/home/home_records.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "controls/look/palette.h"
#include "utils/on_worker.h"

namespace vexo::home_records {
namespace {

const QColor& kPurple = palette::violet500;
const QColor& kBlue = palette::blue500;
const QColor& kGreen = palette::green500;
const QColor& kOrange = palette::orange500;
const QColor& kTeal = palette::teal500;

// An absent value never matches. lowerText must already be lower-cased, as search passes it.
bool containsLower(const std::optional<QString>& value, const QString& lowerText) {
  return value && value->toLower().contains(lowerText);
}

}  // namespace

UseCaseType _getUseCaseFromPatient(const Record& record) {
  const QString text = record.useCase.value_or(QString());
  for (UseCaseType type : {UseCaseType::doctor, UseCaseType::personalPhotos, UseCaseType::research,
                           UseCaseType::excel}) {
    if (useCaseName(type) == text) return type;
  }
  // Both a missing useCase and text equal to none of the four names fall back to doctor.
  return UseCaseType::doctor;
}

void sortByName(QList<Record>& records) {
  // The positions are sorted, not the records: a record is large to move.
  std::vector<qsizetype> order(size_t(records.size()));
  // order starts as 0, 1, 2, ... and after the sort holds each record's old index in its new
  // position.
  std::iota(order.begin(), order.end(), qsizetype(0));
  // A missing name compares as an empty string, so nameless records come before every non-empty
  // name. The stable sort keeps records with equal names in their old order.
  static const QString none;
  const QList<Record>& unsorted = records;
  const auto name = [&unsorted](qsizetype i) -> const QString& {
    const std::optional<QString>& value = unsorted[i].nameOfPatient;
    return value ? *value : none;
  };
  // QString's ordering compares UTF-16 code units.
  std::stable_sort(order.begin(), order.end(),
                   [&name](qsizetype a, qsizetype b) { return name(a) < name(b); });
  QList<Record> sorted;
  sorted.reserve(records.size());
  // When this list alone owns its data, the records can be moved out, since records is replaced by
  // sorted at the end.
  if (records.isDetached()) {
    for (qsizetype i : order) sorted.append(std::move(records[i]));
  } else {
    // Shared with its holder (the store keeps the reply): each record is
    // copied once into its place, not the whole list detached first.
    for (qsizetype i : order) sorted.append(unsorted[i]);
  }
  records = std::move(sorted);
}

QList<Record> search(const QList<Record>& all, const QString& text) {
  // An empty text returns the whole list unchanged.
  if (text.isEmpty()) return all;
  const QString lower = text.toLower();
  QList<Record> kept;
  for (const Record& record : all) {
    const std::optional<QString> disease =
        record.disease ? record.disease->title : std::optional<QString>();
    // Matching is a lower-cased substring test. For example, text "Ann" becomes "ann" and keeps a
    // record named "JOANNA". Only the disease title is searched, and only when a disease is
    // present.
    if (containsLower(record.nameOfPatient, lower) || containsLower(record.phoneOfPatient, lower) ||
        containsLower(disease, lower))
      kept.append(record);
  }
  return kept;
}

// Records and text are taken by value so the worker lambda can own them for the whole run on the
// other thread.
QCoro::Task<SortedRecords> sortOnWorker(QList<Record> records, QString text) {
  // Named, not a temporary of the co_await expression: GCC mishandles those.
  QCoro::Task<SortedRecords> onThread =
      onWorker([records = std::move(records), text = std::move(text)]() mutable {
        SortedRecords out;
        sortByName(records);
        out.found = search(records, text);
        out.all = std::move(records);
        return out;
      });
  SortedRecords sorted = co_await std::move(onThread);
  co_return sorted;
}

QList<Record> filterByKind(const QList<Record>& records, KindFilter filter) {
  // With a filter, records with no useCase are dropped along with those whose text differs.
  if (!filter) return records;
  const QString name = useCaseName(*filter);
  QList<Record> kept;
  for (const Record& record : records)
    if (record.useCase && *record.useCase == name) kept.append(record);
  return kept;
}

QString searchHint(KindFilter filter) {
  if (!filter) return QStringLiteral("Search All");
  switch (*filter) {
    case UseCaseType::personalPhotos:
      return QStringLiteral("Search Events");
    case UseCaseType::research:
      return QStringLiteral("Search Research");
    case UseCaseType::excel:
      return QStringLiteral("Search Spreadsheets");
    case UseCaseType::doctor:
      break;
  }
  // doctor, and any value the switch does not name, give "Search Patients".
  return QStringLiteral("Search Patients");
}

const QList<KindOption>& filterOptions() {
  static const QList<KindOption> options{
      {std::nullopt, QStringLiteral("All Items"), Icon::grid, kPurple},
      {UseCaseType::doctor, QStringLiteral("Patients"), Icon::medicalBag, kBlue},
      {UseCaseType::personalPhotos, QStringLiteral("Events"), Icon::photoLibrary, kGreen},
      {UseCaseType::research, QStringLiteral("Research"), Icon::flask, kOrange},
      {UseCaseType::excel, QStringLiteral("Spreadsheets"), Icon::table, kTeal},
  };
  return options;
}

KindOption optionFor(KindFilter kind) {
  for (const KindOption& option : filterOptions())
    if (option.kind == kind) return option;
  // A kind absent from the table gives the first option, "All Items".
  return filterOptions().first();
}

// The UseCaseType becomes a KindFilter holding it. For example, research gives "Showing:
// Research".
QString chipText(UseCaseType kind) { return QStringLiteral("Showing: ") + optionFor(kind).label; }

const QList<CreateOption>& createOptions() {
  static const QList<CreateOption> options{
      {UseCaseType::doctor, QStringLiteral("Patient"), Icon::medicalBag, kBlue},
      {UseCaseType::personalPhotos, QStringLiteral("Event"), Icon::photoLibrary, kGreen},
      {UseCaseType::research, QStringLiteral("Research"), Icon::flask, kOrange},
      {UseCaseType::excel, QStringLiteral("Spreadsheet"), Icon::table, kTeal},
  };
  return options;
}

EmptyState emptyStateFor(KindFilter filter) {
  if (!filter)
    return {QStringLiteral("No Items Found"),
            QStringLiteral("Click the Add button to create a new item")};
  switch (*filter) {
    case UseCaseType::personalPhotos:
      return {QStringLiteral("No Events Found"), QStringLiteral("Click Add to create a new Event")};
    case UseCaseType::research:
      return {QStringLiteral("No Research Found"),
              QStringLiteral("Click Add to create new Research")};
    case UseCaseType::excel:
      return {QStringLiteral("No Spreadsheets Found"),
              QStringLiteral("Click Add to create a new Spreadsheet")};
    case UseCaseType::doctor:
      break;
  }
  // As in searchHint, doctor and any unnamed value end here with the patient texts.
  return {QStringLiteral("No Patients Found"), QStringLiteral("Click Add to add a new Patient")};
}

}  // namespace vexo::home_records
