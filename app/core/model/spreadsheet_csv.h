#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The grid file of a spreadsheet record ("data.csv" in its folder): UTF-8
// without a byte-order mark, LF after every line. Line 1 holds one field per
// column, the name, "|" and the kind word ("text" or "image"); every further
// line one grid row. A field holding ",", a double quote or a line feed is
// quoted with inner quotes doubled; any other field is written as it is.
// Reading trims every field (Unicode white space and U+FEFF).
namespace vexo::spreadsheet_csv {

enum class ColumnType { text, image };

struct ColumnConfig {
  QString name;
  ColumnType type = ColumnType::text;
  bool operator==(const ColumnConfig&) const = default;
};

struct Grid {
  QList<ColumnConfig> columns;
  QList<QStringList> rows;  // the data rows: one trimmed field per column
  bool operator==(const Grid&) const = default;
};

// One field, escaped.
QString escape(const QString& value);
// The whole file: the header, then every row up to its last field that
// holds text (fields beyond the columns dropped); a row that would make a
// blank line gets a second, empty field when there are two columns or more.
QString generate(const QList<ColumnConfig>& columns, const QList<QStringList>& rows);
// The records of a text (split at line feeds outside quotes; blank records
// dropped), each split into its fields.
QList<QStringList> parse(const QString& text);
// One record's fields.
QStringList parseLine(const QString& record);
// The grid of a text; none when it holds no record.
std::optional<Grid> read(const QString& text);

// The grid file of an editor path: the path itself when it ends (in any
// case) with ".csv", ".xlsx" or ".xls", else the path and "/data.csv".
QString gridFilePath(const QString& path);

}  // namespace vexo::spreadsheet_csv
