#include "controller/category_export.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "services/documents/xlsx_workbook.h"
#include "utils/files/atomic_file.h"
#include "utils/files/file_tree.h"
#include "utils/files/private_folder.h"
#include "utils/free_file_name.h"
#include "utils/log.h"

namespace vexo::category_export {

namespace {

// The header row reaches at least this far in the heading style.
constexpr int kHeadingColumns = 12;
// Columns A to E are fitted to their headers.
constexpr int kFittedColumns = 5;
// A workbook of more cells than this is written a row at a time, so that
// memory stays flat (its texts then stand inline in their cells); a smaller
// one holds its cells until it is saved (texts as shared strings). Held, a
// cell takes about 140 bytes: this many are about 14 MiB.
constexpr qint64 kHeldCells = 100000;

QVariant textOrNone(const std::optional<QString>& text) {
  return text ? QVariant(*text) : QVariant();
}

// A record column's value as a cell value: texts and numbers as they are,
// true/false and nested values as their JSON text, null as none.
QVariant cellValue(const json::Value& value) {
  switch (value.type()) {
    case json::Value::Type::Null:
      return {};
    case json::Value::Type::Integer:
      return QVariant(value.toInteger());
    case json::Value::Type::Double:
      return QVariant(value.toDouble());
    case json::Value::Type::String:
      return QVariant(value.toString());
    default:
      return QVariant(QString::fromUtf8(json::write(value)));
  }
}

// A column id as its header: a text as it is, a number as its digits.
QString headerOf(const json::Value& entry) {
  if (!entry.isObject()) return {};
  const json::Value* id = entry.toObject().find(QStringLiteral("id"));
  if (!id) return {};
  if (id->isString()) return id->toString();
  if (id->isNull()) return {};
  return QString::fromUtf8(json::write(*id));
}

QVariant valueOf(const json::Value& entry) {
  if (!entry.isObject()) return {};
  const json::Value* text = entry.toObject().find(QStringLiteral("text"));
  return text ? cellValue(*text) : QVariant();
}

// The custom headers: the first record's column ids, in its list's order.
QStringList customHeadersOf(const QList<ListPatientsResponseDatum>& patients) {
  QStringList headers;
  if (!patients.isEmpty() && patients.front().categoryData.isArray())
    for (const json::Value& entry : patients.front().categoryData.toArray())
      headers.append(headerOf(entry));
  return headers;
}

// One record's row; its custom values go by position under `customHeaders`.
Row rowOf(const ListPatientsResponseDatum& p, const QStringList& customHeaders) {
  Row row;
  const json::Array* custom = p.categoryData.isArray() ? &p.categoryData.toArray() : nullptr;
  row.reserve(6 + (custom ? qsizetype(custom->size()) : 0));
  row.append({QStringLiteral("Patient Name"), textOrNone(p.nameOfPatient)});
  row.append({QStringLiteral("Mobile Number"), textOrNone(p.phoneOfPatient)});
  row.append({QStringLiteral("Gender"), textOrNone(p.sex)});
  row.append({QStringLiteral("Disease"), textOrNone(p.disease ? p.disease->title : std::nullopt)});
  row.append({QStringLiteral("Date Of Registration"), textOrNone(p.dateOfRegistration)});
  row.append({QStringLiteral("Age"), p.age ? QVariant(*p.age) : QVariant()});
  if (custom) {
    for (size_t k = 0; k < custom->size(); ++k) {
      const QString header =
          k < size_t(customHeaders.size()) ? customHeaders[qsizetype(k)] : QString();
      row.append({header, valueOf((*custom)[k])});
    }
  }
  return row;
}

bool isNumber(const QVariant& v) {
  const int type = v.typeId();
  return type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Int;
}

// Width, in default-font digits, that holds the longest line of a bold header.
double fittedWidth(const QString& text) {
  qsizetype longest = 0;
  for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
    longest = std::max(longest, line.size());
  return std::ceil(double(longest) * 1.1) + 2.0;
}

// The cells of the data rows.
qint64 cellCount(const QList<ListPatientsResponseDatum>& patients) {
  qint64 cells = 0;
  for (const ListPatientsResponseDatum& p : patients)
    cells += 6 + (p.categoryData.isArray() ? qint64(p.categoryData.toArray().size()) : 0);
  return cells;
}

// Builds the workbook of `patients` at `path`, the library's own temporary
// files in `scratch`; the failure's text or empty.
QString writeWorkbook(const QString& path, const QString& scratch,
                      const QList<ListPatientsResponseDatum>& patients) {
  // Every cell below is written in order, row by row, and nothing is merged.
  XlsxWorkbook book(
      path,
      cellCount(patients) > kHeldCells ? XlsxWorkbook::Rows::inOrder : XlsxWorkbook::Rows::anyOrder,
      scratch);
  const auto heading =
      book.addNamedStyle(QStringLiteral("HeadingStyle"), true, XlsxWorkbook::Align::Left, true);
  const auto wrap = book.addFormat(false, XlsxWorkbook::Align::General, true);
  auto write = [&](int row, int col, const QVariant& value, XlsxWorkbook::Format format) {
    if (!value.isValid()) {
      if (format) book.writeBlank(row, col, format);
    } else if (isNumber(value)) {
      book.writeNumber(row, col, value.toDouble(), format);
    } else {
      const QString text = value.toString();
      if (!format && text.contains(QLatin1Char('\n'))) format = wrap;
      book.writeText(row, col, text, format);
    }
  };

  // Rows are built one at a time as they are written: the whole table is
  // never held beside the workbook.
  const QStringList customHeaders = customHeadersOf(patients);
  const Row first = rowOf(patients.front(), customHeaders);
  const int headerColumns = std::max(int(first.size()), kHeadingColumns);
  for (int col = 0; col < headerColumns; ++col) {
    QVariant header;
    if (col < first.size() && !first[col].header.isNull()) header = first[col].header;
    write(0, col, header, col < kHeadingColumns ? heading : 0);
  }
  for (int col = 0; col < std::min(kFittedColumns, int(first.size())); ++col)
    book.setColumnWidth(col, fittedWidth(first[col].header));

  for (int r = 0; r < patients.size(); ++r) {
    const Row row = r == 0 ? first : rowOf(patients[r], customHeaders);
    for (int col = 0; col < row.size(); ++col) write(r + 1, col, row[col].value, 0);
  }
  return book.close();
}

const QString kNoDownloads = QStringLiteral("There is no Downloads folder to save the file in.");

// Makes the Downloads folder when it is missing, with its missing parents,
// as desktop programs do; empty, or why not. Something else in its place (a
// file, a link that leads nowhere) is left as it is.
QString ensureFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return {};
  if (file_tree::present(folder)) return kNoDownloads;
  QString why;
  if (!AtomicFile::makeFolders(folder, &why) || !QFileInfo(folder).isDir())
    return QStringLiteral("Could not make the Downloads folder %1: %2").arg(folder, why);
  log(lcStorage(), QStringLiteral("Made the Downloads folder ") + folder);
  return {};
}

// The most copies of one name tried before giving up.
constexpr int kMostCopies = 10000;
// The bytes go from the built workbook to the file writer in pieces this size.
constexpr qint64 kCopyPiece = 1 << 20;

// Makes a new, empty file at the first free numberedPath of `target`, so
// that no other writer (another export of this app included) takes the name
// while the workbook is written there; the path, or empty with `why` set.
// The file is made only where nothing is at the name, never through a link.
QString reserveName(const QString& target, QString* why) {
  for (int copy = 1; copy <= kMostCopies; ++copy) {
    const QString candidate = numberedPath(target, copy);
    QFile placeholder(candidate);
    if (placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return candidate;
    if (!file_tree::present(candidate)) {
      *why = placeholder.errorString();
      return {};
    }
  }
  *why = QStringLiteral("every name up to \"%1\" is taken")
             .arg(QFileInfo(numberedPath(target, kMostCopies)).fileName());
  return {};
}

// Removes the name reserved by reserveName when no workbook took its place:
// only while it is still the empty file made there.
void releaseName(const QString& path) {
  const QFileInfo entry(path);
  if (!file_tree::isLink(entry) && entry.isFile() && entry.size() == 0) QFile::remove(path);
}

// Copies the file at `from` into `out`; empty, or why not.
QString copyInto(const QString& from, AtomicFile& out) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) return in.errorString();
  QByteArray piece;
  while (!in.atEnd()) {
    piece = in.read(kCopyPiece);
    if (piece.isEmpty() && in.error() != QFileDevice::NoError) return in.errorString();
    if (out.device().write(piece) != piece.size()) return out.device().errorString();
  }
  return {};
}

// Builds the workbook, then writes it whole under a free name beside
// `target` (the target itself when nothing is there): a file already in
// Downloads is never replaced, nor is any file there left half written.
Outcome writeExport(QString target, QList<ListPatientsResponseDatum> patients) {
  Outcome outcome;
  QString name = QFileInfo(target).fileName();
  auto fail = [&](const QString& why) {
    outcome.error = QStringLiteral("Could not save %1: %2").arg(name, why);
    log(lcStorage(), QStringLiteral("❌ Export failed: ") + outcome.error);
    return outcome;
  };

  if (const QString why = ensureFolder(QFileInfo(target).absolutePath()); !why.isEmpty()) {
    outcome.error = why;
    log(lcStorage(), QStringLiteral("❌ Export refused: ") + outcome.error);
    return outcome;
  }
  // The workbook library and the zip library open their files by path and
  // make temporary files of their own: all of that happens in a scratch
  // folder of the app's, never in the user's Downloads. (A temporary file of
  // the file writer is hidden on Windows, where a library's fopen "w" of it
  // is refused.)
  std::optional<ScratchFolder> scratch;
  try {
    scratch.emplace();
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  const QString built = scratch->filePath(QStringLiteral("workbook.xlsx"));
  if (const QString why = writeWorkbook(built, scratch->path(), patients); !why.isEmpty())
    return fail(why);

  QString why;
  const QString path = reserveName(target, &why);
  if (path.isEmpty()) return fail(why);
  name = QFileInfo(path).fileName();
  AtomicFile out(path);
  why = out.open() ? copyInto(built, out) : out.errorString();
  if (why.isEmpty() && !out.commit()) why = out.errorString();
  if (!why.isEmpty()) {
    out.discard();
    releaseName(path);
    return fail(why);
  }
  outcome.written = true;
  outcome.path = path;
  log(lcStorage(), QStringLiteral("✅ Export written: ") + path);
  return outcome;
}

bool isDeviceName(QStringView stem) {
  static const QStringList names = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                    QStringLiteral("AUX"), QStringLiteral("NUL")};
  if (names.contains(stem.toString(), Qt::CaseInsensitive)) return true;
  if (stem.size() == 4 && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9')) {
    const QStringView prefix = stem.first(3);
    return prefix.compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0 ||
           prefix.compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0;
  }
  return false;
}

}  // namespace

QList<Row> buildRows(const QList<ListPatientsResponseDatum>& patients) {
  QList<Row> rows;
  rows.reserve(patients.size());
  const QStringList headers = customHeadersOf(patients);
  for (const ListPatientsResponseDatum& p : patients) rows.append(rowOf(p, headers));
  return rows;
}

std::optional<QString> downloadsDirectory() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (dir.isEmpty()) {
    log(lcStorage(),
        QStringLiteral("Could not get the downloads directory due to a platform exception."));
    log(lcStorage(), QStringLiteral("Downloads Directory: null"));
    return std::nullopt;
  }
  log(lcStorage(), QStringLiteral("Downloads Directory: ") + dir);
  return dir;
}

QString targetPath(const QString& downloads, const QString& categoryTitle) {
  static const QString refused = QStringLiteral("\\/:*?\"<>|");
  QString name = categoryTitle;
  for (QChar& c : name)
    if (c.unicode() < 0x20 || refused.contains(c)) c = QLatin1Char('_');
  // Windows drops a name's trailing dots and spaces.
  for (qsizetype i = name.size() - 1;
       i >= 0 && (name[i] == QLatin1Char('.') || name[i] == QLatin1Char(' ')); --i)
    name[i] = QLatin1Char('_');
  if (name.isEmpty()) name = QStringLiteral("_");
  // A device name stays one whatever its extension ("NUL.xlsx", "com1 .x").
  QStringView stem = QStringView(name).left(
      name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
  while (!stem.isEmpty() && stem.back() == QLatin1Char(' ')) stem.chop(1);
  if (isDeviceName(stem)) name.prepend(QLatin1Char('_'));
  return downloads + QLatin1Char('/') + name + QStringLiteral(".xlsx");
}

QString numberedPath(const QString& target, int copy) {
  if (copy <= 1) return target;
  const QFileInfo file(target);
  return file.path() + QLatin1Char('/') + free_file_name::numberedName(file.fileName(), copy);
}

QCoro::Task<Outcome> exportPatients(std::optional<QString> downloads, QString categoryTitle,
                                    std::optional<ListPatientsResponse> patients) {
  Outcome outcome;
  if (!patients) {
    outcome.error = QStringLiteral("The category's records have not been loaded yet.");
  } else if (patients->data.isEmpty()) {
    outcome.error = QStringLiteral("This category has no records to export.");
    outcome.empty = true;
  } else if (!downloads || downloads->isEmpty()) {
    outcome.error = kNoDownloads;
  }
  if (!outcome.error.isEmpty()) {
    log(lcStorage(), QStringLiteral("❌ Export refused: ") + outcome.error);
    co_return outcome;
  }
  const QString target = targetPath(*downloads, categoryTitle);
  log(lcStorage(), QStringLiteral("DOWNLOADING"));
  log(lcStorage(), target);
  QList<ListPatientsResponseDatum> records = std::move(patients->data);
  co_return co_await QtConcurrent::run(writeExport, target, std::move(records));
}

}  // namespace vexo::category_export
