/*
 * Builds the pieces of a patient export and runs it. Row building gives no rows, no downloads
 * folder is found, and every export run returns an error outcome. targetPath joins a folder and a
 * title into an .xlsx path, with slashes in the title turned into underscores.
 */
#include "controller/category_export.h"

namespace vexo::category_export {

// First versions; the workbook itself comes with the export's own work.
QList<Row> buildRows(const QList<ListPatientsResponseDatum>&) { return {}; }

std::optional<QString> downloadsDirectory() { return std::nullopt; }

QString targetPath(const QString& downloads, const QString& categoryTitle) {
  QString name = categoryTitle;
  // Both slash kinds become "_" so a title can't add folder levels: downloads "D" and title
  // "A/B\C" give "D/A_B_C.xlsx".
  name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  return downloads + QLatin1Char('/') + name + QStringLiteral(".xlsx");
}

QCoro::Task<Outcome> exportPatients(std::optional<QString>, QString, std::optional<ListPatientsResponse>) {
  Outcome outcome;
  outcome.error = QStringLiteral("The export is not available yet");
  co_return outcome;
}

}  // namespace vexo::category_export
