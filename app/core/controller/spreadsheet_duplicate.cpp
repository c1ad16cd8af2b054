/*
 * Copies a spreadsheet into a new record for the signed-in doctor. duplicate() works on a snapshot
 * of the grid and runs its steps in order: it refuses a folder that another record uses or that
 * already holds a grid file, creates the folder, sends the add request built from the column
 * payload, then streams the grid file. Each step's result becomes an Outcome, and any exception
 * becomes a failed one with the "Error duplicating spreadsheet: " prefix. The free helpers are
 * pure functions of a grid, and filledRows() makes a data copy stop at the last row that holds
 * anything.
 */
#include "controller/spreadsheet_duplicate.h"

#include <QPointer>

#include "controller/drive_provider.h"
#include "controller/record_save.h"
#include "model/use_case.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/on_worker.h"
#include "utils/record_rules.h"
#include "utils/shared_preferences.h"

namespace vexo::spreadsheet_duplicate {
namespace {

const QString kErrorPrefix = QStringLiteral("Error duplicating spreadsheet: ");
const QString kTaken = QStringLiteral("A spreadsheet with this title already exists.");

// The number of rows up to the last one that holds anything.
int filledRows(const spreadsheet::SpreadsheetGrid& grid) {
  // Walks back from the end while the last row is blank: 10 rows with rows 7 to 9 blank gives 7,
  // and an all-blank grid gives 0.
  int rows = grid.rowCount();
  while (rows > 0 && grid.isBlankRow(rows - 1)) --rows;
  return rows;
}

Outcome outcome(Outcome::Kind kind, QString message) {
  Outcome result;
  result.kind = kind;
  result.message = std::move(message);
  return result;
}

// Declared here so request() can use it; the definition below takes columns already built, so
// duplicate() can build them on a worker.
AddPatientsRequest requestWith(qint64 doctorId, const QString& title, json::Array columns,
                               const QDate& today);

qint64 signedInDoctor() {
  const std::optional<qint64> id =
      SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
  // The exception is caught in duplicate() and becomes a failed Outcome.
  if (!id) throw Exception(QStringLiteral("No doctor is signed in (\"doctorId\" is missing)"));
  return *id;
}

}  // namespace

QString titleRefusal(const QString& typed, const QString& sourceTitle) {
  const QString title = typed.trimmed();
  // Both checks below see the trimmed text, so a title of only spaces counts as empty.
  if (title.isEmpty()) return QStringLiteral("Please enter a spreadsheet title");
  // The title names the copy's record folder.
  if (const std::optional<QString> refusal = record_rules::nameRefusal(title)) return *refusal;
  // Exact after trimming both sides, so a title that differs only in case passes.
  if (title == sourceTitle.trimmed()) return QStringLiteral("Please choose a different title");
  return {};
}

QList<QStringList> collectRows(const spreadsheet::SpreadsheetGrid& grid, bool withData) {
  QList<QStringList> rows;
  if (!withData) return rows;
  const int count = filledRows(grid);
  rows.reserve(count);
  // Every column's text is taken for each kept row, blank cells inside the range included.
  for (int r = 0; r < count; ++r) {
    QStringList row;
    for (int c = 0; c < grid.columnCount(); ++c) row.append(grid.text(r, c));
    rows.append(row);
  }
  return rows;
}

QByteArray buildCsv(const spreadsheet::SpreadsheetGrid& grid, bool withData) {
  // Structure-only asks the grid for zero rows.
  return grid.toCsv(withData ? filledRows(grid) : 0);
}

void writeCsv(const spreadsheet::SpreadsheetGrid& grid, bool withData,
              const std::function<void(QByteArrayView)>& put) {
  grid.writeCsv(withData ? filledRows(grid) : 0, put);
}

json::Array buildColumnPayload(const spreadsheet::SpreadsheetGrid& grid) {
  json::Array entries;
  // The column index is the id, so ids run 0 to n-1 in column order; every type other than image
  // is sent as "text".
  for (int c = 0; c < grid.columnCount(); ++c) {
    const spreadsheet::ColumnConfig& column = grid.column(c);
    entries.push_back(
        json::Object{{QStringLiteral("id"), qint64(c)},
                     {QStringLiteral("text"), column.name.trimmed()},
                     {QStringLiteral("type"), column.type == spreadsheet::ColumnType::image
                                                  ? QStringLiteral("image")
                                                  : QStringLiteral("text")}});
  }
  return entries;
}

AddPatientsRequest request(qint64 doctorId, const QString& title,
                           const spreadsheet::SpreadsheetGrid& grid, const QDate& today) {
  return requestWith(doctorId, title, buildColumnPayload(grid), today);
}

namespace {

AddPatientsRequest requestWith(qint64 doctorId, const QString& title, json::Array columns,
                               const QDate& today) {
  AddPatientsRequest request;
  request.doctorId = doctorId;
  request.nameOfPatient = title;
  request.dateOfRegistration = record_rules::dateText(today);
  request.useCase = useCaseName(UseCaseType::excel);
  request.avatarUrl = record_rules::avatarFallback(title, true);
  // Uses the same recordFolderId call as duplicate() uses for the grid path, so the record and its
  // grid file point at one folder.
  request.folderId = DriveProvider::recordFolderId(doctorId, title);
  request.categoryData = std::move(columns);
  return request;
}

}  // namespace

QCoro::Task<Outcome> duplicate(Config config, spreadsheet::SpreadsheetGrid grid) {
  const bool withData = config.mode == Mode::structureAndData;
  try {
    const qint64 doctorId = signedInDoctor();
    const QString folderId = DriveProvider::recordFolderId(doctorId, config.title);
    const QString gridPath = folderId + QStringLiteral("/data.csv");
    // Held through a QPointer because the store can go away while the coroutine is suspended; each
    // check after a co_await turns that into a failed Outcome.
    QPointer<DriveProvider> store(&AppStores::instance().get<DriveProvider>());

    // Nothing is made in a folder that another record uses or that already
    // holds a grid file: the copy would write over that sheet.
    if (co_await record_save::folderTaken(doctorId, folderId, std::nullopt))
      co_return outcome(Outcome::Kind::taken, kTaken);
    if (!store) throw Exception(QStringLiteral("The drive went away"));
    // Only a readable file ("text") or a failed read stops the copy; any other outcome goes on.
    const DriveProvider::GridFileRead existing = co_await store->readGridFile(gridPath);
    if (existing.outcome == DriveProvider::GridFileRead::Outcome::text)
      co_return outcome(Outcome::Kind::taken, kTaken);
    // A folder whose grid file cannot be read may hold one: never risk it.
    if (existing.outcome == DriveProvider::GridFileRead::Outcome::failed) {
      log(QStringLiteral("Duplicate error: ") + existing.error);
      co_return outcome(Outcome::Kind::failed, kErrorPrefix + existing.error);
    }

    if (!store) throw Exception(QStringLiteral("The drive went away"));
    // The folder is made before the backend record, so a refused record leaves the folder in
    // place.
    co_await store->createPatients(QString::number(doctorId), config.title);

    // The record's columns, one entry per column, are put together on a
    // worker: a grid may be very wide.
    std::function<json::Array()> columns = [grid] { return buildColumnPayload(grid); };
    json::Array payload = co_await onWorker(std::move(columns));
    const AddPatientsRequest add =
        requestWith(doctorId, config.title, std::move(payload), QDate::currentDate());
    const AddPatientsResponse reply =
        co_await AppStores::instance().get<NetworkRepository>().addPatientsAPI(add);
    // Only a reply whose meta reports failure counts as refused; a throw from the call lands in
    // the catch as failed.
    if (!reply.meta.succeeded())
      co_return outcome(Outcome::Kind::refused,
                        kErrorPrefix + QStringLiteral("Could not duplicate spreadsheet"));

    if (!store) throw Exception(QStringLiteral("The drive went away"));
    // The file's bytes are made on a worker, piece by piece as they are
    // written (named, not a temporary of the co_await expression: GCC
    // mishandles those).
    DriveProvider::GridFileProducer produce =
        [grid = std::move(grid), withData](const std::function<void(QByteArrayView)>& put) {
          writeCsv(grid, withData, put);
        };
    co_await store->writeGridFile(gridPath, std::move(produce));
    co_return outcome(Outcome::Kind::done,
                      withData
                          ? QStringLiteral("The spreadsheet structure and data were duplicated.")
                          : QStringLiteral("The spreadsheet structure was duplicated."));
  } catch (const std::exception& e) {
    // Covers every step, from the missing doctor id to the store going away and the file write.
    const QString why = describeFailure(e);
    log(QStringLiteral("Duplicate error: ") + why);
    co_return outcome(Outcome::Kind::failed, kErrorPrefix + why);
  }
}

}  // namespace vexo::spreadsheet_duplicate
