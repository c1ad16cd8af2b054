#include "model/spreadsheet_csv.h"

// Stub: the reader and writer land with the records-entry core.
namespace vexo::spreadsheet_csv {

QString escape(const QString& value) { return value; }
QString generate(const QList<ColumnConfig>&, const QList<QStringList>&) { return {}; }
QList<QStringList> parse(const QString&) { return {}; }
QStringList parseLine(const QString&) { return {}; }
std::optional<Grid> read(const QString&) { return std::nullopt; }
QString gridFilePath(const QString& path) { return path + QStringLiteral("/data.csv"); }

}  // namespace vexo::spreadsheet_csv
