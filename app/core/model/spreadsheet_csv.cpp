#include "model/spreadsheet_csv.h"

#include <algorithm>

namespace vexo::spreadsheet_csv {
namespace {

constexpr QChar kQuote = QLatin1Char('"');
constexpr QChar kComma = QLatin1Char(',');
constexpr QChar kLineFeed = QLatin1Char('\n');

bool isTrimmed(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

// White space as Unicode defines it and the byte-order mark, at both ends.
QString trimField(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimmed(text.at(start))) ++start;
  while (end > start && isTrimmed(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

QString kindWord(ColumnType type) {
  return type == ColumnType::image ? QStringLiteral("image") : QStringLiteral("text");
}

}  // namespace

QString escape(const QString& value) {
  if (!value.contains(kComma) && !value.contains(kQuote) && !value.contains(kLineFeed))
    return value;
  QString doubled = value;
  doubled.replace(kQuote, QStringLiteral("\"\""));
  return kQuote + doubled + kQuote;
}

QString generate(const QList<ColumnConfig>& columns, const QList<QStringList>& rows) {
  QString text;
  QStringList fields;
  for (const ColumnConfig& column : columns)
    fields.append(escape(column.name + QLatin1Char('|') + kindWord(column.type)));
  text += fields.join(kComma) + kLineFeed;
  for (const QStringList& row : rows) {
    // Up to the row's last field that holds text: the reader fills a short
    // row with empty cells.
    qsizetype count = std::min(row.size(), columns.size());
    while (count > 0 && row.at(count - 1).isEmpty()) --count;
    fields.clear();
    for (qsizetype j = 0; j < count; ++j) fields.append(escape(row.at(j)));
    QString line = fields.join(kComma);
    // A line the reader would skip as blank keeps its row with a second,
    // empty field.
    if (columns.size() > 1 && count <= 1 && !line.contains(kQuote) && trimField(line).isEmpty())
      line += kComma;
    text += line + kLineFeed;
  }
  return text;
}

QList<QStringList> parse(const QString& text) {
  // Records end at line feeds outside quotes; the quote flag flips at every
  // double quote (a doubled one flips it twice).
  QStringList records;
  bool quoted = false;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == kQuote) {
      quoted = !quoted;
    } else if (c == kLineFeed && !quoted) {
      records.append(text.mid(start, i - start));
      start = i + 1;
    }
  }
  records.append(text.mid(start));
  QList<QStringList> result;
  for (const QString& record : records)
    if (!trimField(record).isEmpty()) result.append(parseLine(record));
  return result;
}

QStringList parseLine(const QString& record) {
  QStringList fields;
  QString buffer;
  bool quoted = false;
  for (qsizetype i = 0; i < record.size(); ++i) {
    const QChar c = record.at(i);
    if (c == kQuote) {
      if (quoted && i + 1 < record.size() && record.at(i + 1) == kQuote) {
        buffer += kQuote;
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == kComma && !quoted) {
      fields.append(trimField(buffer));
      buffer.clear();
    } else {
      buffer += c;
    }
  }
  fields.append(trimField(buffer));
  return fields;
}

std::optional<Grid> read(const QString& text) {
  const QList<QStringList> records = parse(text);
  if (records.isEmpty()) return std::nullopt;
  Grid grid;
  for (const QString& field : records.first()) {
    const QStringList parts = trimField(field).split(QLatin1Char('|'));
    ColumnConfig column;
    column.name = parts.first();
    column.type = parts.size() > 1 && parts.at(1) == QLatin1String("image") ? ColumnType::image
                                                                            : ColumnType::text;
    grid.columns.append(column);
  }
  // One field per column, as the editor fills its rows: fields beyond the
  // last column dropped, missing ones empty.
  grid.rows = records.mid(1);
  for (QStringList& row : grid.rows) {
    if (row.size() > grid.columns.size()) row.resize(grid.columns.size());
    while (row.size() < grid.columns.size()) row.append(QString());
  }
  return grid;
}

QString gridFilePath(const QString& path) {
  const QString lower = path.toLower();
  if (lower.endsWith(QLatin1String(".csv")) || lower.endsWith(QLatin1String(".xlsx")) ||
      lower.endsWith(QLatin1String(".xls")))
    return path;
  return path + QStringLiteral("/data.csv");
}

}  // namespace vexo::spreadsheet_csv
