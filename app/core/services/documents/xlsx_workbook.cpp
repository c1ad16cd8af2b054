/*
 * Builds an XLSX file with libxlsxwriter, then, if named styles were asked for, edits the saved
 * file with libzip. The writeText, writeNumber and writeBlank calls first pass through accepts. In
 * in-order mode accepts refuses a row earlier than the last one, and the first failure stays in
 * error_, after which every later write is skipped. Formats live in formats_, and index 0 is held
 * by null for the default. After the library has written the file, close() reopens the archive and
 * rewrites xl/styles.xml through xlsx_styles::withNamedStyles, which splices entries in by plain
 * byte search.
 */
#include "services/documents/xlsx_workbook.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <QRegularExpression>
#include <cstdlib>
#include <cstring>

namespace vexo {

XlsxWorkbook::XlsxWorkbook(const QString& path, Rows rows, const QString& scratchFolder)
    : path_(path), inOrder_(rows == Rows::inOrder) {
  const QByteArray file = path.toUtf8();
  QByteArray scratch = scratchFolder.toUtf8();
  lxw_workbook_options options{};
  // Constant-memory mode is what flushes each row once a later one starts, which is why accepts
  // enforces row order only when inOrder_ is set.
  options.constant_memory = inOrder_ ? LXW_TRUE : LXW_FALSE;
  // (The library keeps a copy.)
  if (!scratch.isEmpty()) options.tmpdir = scratch.data();
  book_ = workbook_new_opt(file.constData(), &options);
  if (book_) sheet_ = workbook_add_worksheet(book_, nullptr);
  // Either failure leaves error_ set, so accepts refuses every cell and close() reports this text.
  if (!book_ || !sheet_) error_ = QStringLiteral("the workbook could not be created");
  // Slot 0 stands for the default format (null to the library), so every format addFormat makes
  // gets an index of at least 1, and 0 doubles as its failure value.
  formats_.append(nullptr);
}

XlsxWorkbook::~XlsxWorkbook() {
  // A workbook never closed is still written here; close() nulls book_, so the library is never
  // closed twice.
  if (book_) workbook_close(book_);
}

XlsxWorkbook::Format XlsxWorkbook::addFormat(bool bold, Align align, bool wrap) {
  if (!book_) return 0;
  lxw_format* f = workbook_add_format(book_);
  if (!f) return 0;
  if (bold) format_set_bold(f);
  if (align == Align::Left) format_set_align(f, LXW_ALIGN_LEFT);
  if (wrap) format_set_text_wrap(f);
  formats_.append(f);
  return Format(formats_.size() - 1);
}

XlsxWorkbook::Format XlsxWorkbook::addNamedStyle(const QString& name, bool bold, Align align,
                                                 bool wrap) {
  const Format f = addFormat(bold, align, wrap);
  // A format that could not be made (0) is not recorded, so the default format never becomes a
  // named style.
  if (f > 0) namedStyles_.append({name, f});
  return f;
}

lxw_format* XlsxWorkbook::format(Format f) const {
  // Index 0 or an index out of range gives null, which the library writes with its default format.
  return f > 0 && f < formats_.size() ? formats_[f] : nullptr;
}

bool XlsxWorkbook::accepts(int row) {
  if (!sheet_ || !error_.isEmpty()) return false;
  // Repeated cells in the same row pass, since only a row below lastRow_ fails.
  if (inOrder_) {
    // The rows before the last one were written out already.
    if (row < lastRow_) {
      // Reported 1-based: a cell for row 2 after row 5 gives "row 3 came after row 6".
      error_ = QStringLiteral("row %1 came after row %2").arg(row + 1).arg(lastRow_ + 1);
      return false;
    }
    lastRow_ = row;
  }
  return true;
}

namespace {

bool isHex(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
         (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Whether `text` holds "_xHHHH_" at `at`: the form a reader turns into the
// character HHHH.
bool escapeAt(QStringView text, qsizetype at) {
  // Seven characters are needed from `at`: "_", "x", four hex digits, "_". "_x0041_" matches,
  // "_x41_" does not.
  if (at + 7 > text.size() || text[at] != QLatin1Char('_') || text[at + 1] != QLatin1Char('x') ||
      text[at + 6] != QLatin1Char('_'))
    return false;
  for (qsizetype i = at + 2; i < at + 6; ++i)
    if (!isHex(text[i])) return false;
  return true;
}

void appendEscape(QString& out, char16_t unit) {
  // Four uppercase hex digits, zero-padded: unit 0x1 gives "_x0001_", and "_" (0x5F) gives
  // "_x005F_".
  out += QStringLiteral("_x%1_").arg(QString::number(unsigned(unit), 16).toUpper(), 4,
                                     QLatin1Char('0'));
}

}  // namespace

QString XlsxWorkbook::cellText(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const qsizetype before = out.size();
    // A well-formed pair is copied whole, so only unpaired halves reach the escape branch.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
    } else if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF ||
               (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))) {
      appendEscape(out, c.unicode());
    } else if (escapeAt(text, i)) {
      // A text that reads like an escape stays as it is: its "_" is escaped.
      appendEscape(out, u'_');
    } else {
      out += c;
    }
    // The limit is checked on the stored form, so one control character costs seven units of the
    // 32,767.
    if (out.size() > kMaxTextLength) {
      // The whole character (escape or pair) goes, never a part of it.
      out.truncate(before);
      break;
    }
  }
  return out;
}

void XlsxWorkbook::writeText(int row, int col, const QString& text, Format f) {
  if (!accepts(row)) return;
  const QByteArray utf8 = cellText(text).toUtf8();
  const lxw_error e =
      worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format(f));
  // A library failure becomes error_, which blocks all later writes and is what close() returns.
  if (e != LXW_NO_ERROR) error_ = QString::fromUtf8(lxw_strerror(e));
}

void XlsxWorkbook::writeNumber(int row, int col, double number, Format f) {
  if (!accepts(row)) return;
  const lxw_error e =
      worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), number, format(f));
  if (e != LXW_NO_ERROR) error_ = QString::fromUtf8(lxw_strerror(e));
}

void XlsxWorkbook::writeBlank(int row, int col, Format f) {
  if (!accepts(row)) return;
  const lxw_error e = worksheet_write_blank(sheet_, lxw_row_t(row), lxw_col_t(col), format(f));
  if (e != LXW_NO_ERROR) error_ = QString::fromUtf8(lxw_strerror(e));
}

void XlsxWorkbook::setColumnWidth(int col, double width) {
  if (!sheet_ || !error_.isEmpty()) return;
  worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), width, nullptr);
}

namespace {

// Replaces the part `name` of the archive at `path` with what `edit` makes
// of it; the failure's text, or an empty text.
template <class Edit>
QString rewritePart(const QString& path, const char* name, Edit edit) {
  int code = 0;
  // The file libxlsxwriter saved is opened in place. Until zip_close succeeds, every failure
  // discards the archive, leaving the file on disk as written.
  zip_t* archive = zip_open(path.toUtf8().constData(), 0, &code);
  if (!archive) return QStringLiteral("the workbook could not be reopened");
  auto fail = [&](const QString& why) {
    zip_discard(archive);
    return why;
  };
  zip_stat_t stat;
  zip_stat_init(&stat);
  const zip_int64_t index = zip_name_locate(archive, name, 0);
  if (index < 0 || zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE))
    return fail(QStringLiteral("the workbook has no styles"));
  // The buffer is sized from the entry's stat size; a read that returns fewer bytes counts as
  // unreadable.
  QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
  zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
  const zip_int64_t read = file ? zip_fread(file, bytes.data(), stat.size) : -1;
  if (file) zip_fclose(file);
  if (read != zip_int64_t(stat.size))
    return fail(QStringLiteral("the workbook's styles are unreadable"));
  const QByteArray edited = edit(bytes);
  if (edited.isEmpty()) return fail(QStringLiteral("the workbook's styles are not as expected"));
  // libzip frees the copy once the archive is written.
  void* copy = std::malloc(size_t(edited.size()));
  if (!copy) return fail(QStringLiteral("out of memory"));
  std::memcpy(copy, edited.constData(), size_t(edited.size()));
  // The final 1 hands the malloc'd copy to libzip to free. It is freed here only when no source
  // could be made.
  zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(edited.size()), 1);
  if (!source) {
    std::free(copy);
    return fail(QStringLiteral("out of memory"));
  }
  if (zip_file_replace(archive, zip_uint64_t(index), source, ZIP_FL_ENC_UTF_8) != 0) {
    // A source that zip_file_replace rejected still belongs to the caller, hence the free.
    zip_source_free(source);
    return fail(QString::fromUtf8(zip_strerror(archive)));
  }
  // A failed zip_close leaves the archive handle open, so it must still be discarded.
  if (zip_close(archive) != 0) {
    const QString why = QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    return why;
  }
  return {};
}

}  // namespace

QString XlsxWorkbook::close() {
  // A second call returns the earlier error if there was one.
  if (!book_) return error_.isEmpty() ? QStringLiteral("the workbook was already closed") : error_;
  // The cell format each named style becomes (the library numbers the
  // formats as it meets them; asking fixes the number now).
  QList<QPair<QString, int>> named;
  for (const NamedStyle& style : namedStyles_) {
    lxw_format* f = format(style.format);
    const int32_t index = f ? lxw_format_get_xf_index(f) : -1;
    // A format with no index is left out rather than failing close().
    if (index >= 0) named.append({style.name, int(index)});
  }
  const lxw_error e = workbook_close(book_);
  book_ = nullptr;
  sheet_ = nullptr;
  formats_.clear();
  // An error from writing cells wins over the library's close result, and either one stops before
  // the styles are rewritten.
  if (!error_.isEmpty()) return error_;
  if (e != LXW_NO_ERROR) return QString::fromUtf8(lxw_strerror(e));
  if (named.isEmpty()) return {};
  return rewritePart(path_, "xl/styles.xml", [&](const QByteArray& styles) {
    return xlsx_styles::withNamedStyles(styles, named);
  });
}

namespace xlsx_styles {

namespace {

struct Section {
  qsizetype start = -1;  // of the opening tag
  qsizetype bodyStart = -1;
  qsizetype end = -1;                           // of the closing tag
  QList<QPair<qsizetype, qsizetype>> elements;  // [start, end) of each child
};

// The section <tag count="..">..</tag> and its direct children `child`.
Section sectionOf(const QByteArray& xml, const QByteArray& tag, const QByteArray& child) {
  Section s;
  // Tries "<tag " with attributes first, then the bare "<tag>".
  s.start = xml.indexOf("<" + tag + " ");
  if (s.start < 0) s.start = xml.indexOf("<" + tag + ">");
  if (s.start < 0) return s;
  s.bodyStart = xml.indexOf('>', s.start) + 1;
  s.end = xml.indexOf("</" + tag + ">", s.bodyStart);
  // With no ">" after the start, indexOf's -1 plus 1 makes bodyStart 0. That case and a missing
  // closing tag both give an empty Section whose start is -1.
  if (s.bodyStart <= 0 || s.end < 0) return Section{};
  qsizetype at = s.bodyStart;
  while (true) {
    const qsizetype open = xml.indexOf("<" + child, at);
    if (open < 0 || open >= s.end) break;
    const qsizetype tagEnd = xml.indexOf('>', open);
    if (tagEnd < 0) return Section{};
    qsizetype close = tagEnd + 1;
    // A "/" just before ">" marks a self-closing child. Otherwise the child runs past its closing
    // tag: for "xf", child.size() + 3 is the five characters of "</xf>".
    if (xml[tagEnd - 1] != '/') {
      const qsizetype closing = xml.indexOf("</" + child + ">", tagEnd);
      if (closing < 0) return Section{};
      close = closing + child.size() + 3;
    }
    s.elements.append({open, close});
    at = close;
  }
  return s;
}

QByteArray withCount(QByteArray openTag, qsizetype count) {
  static const QRegularExpression countAttr(QStringLiteral(R"( count="\d+")"));
  QString text = QString::fromUtf8(openTag);
  const QString replacement = QStringLiteral(" count=\"%1\"").arg(count);
  if (text.contains(countAttr))
    text.replace(countAttr, replacement);
  else
    text.insert(text.indexOf(QLatin1Char('>')) - (text.endsWith(QStringLiteral("/>")) ? 1 : 0),
                replacement);
  return text.toUtf8();
}

QByteArray withXfId(const QByteArray& xf, int xfId) {
  static const QRegularExpression xfIdAttr(QStringLiteral(R"( xfId="\d+")"));
  QString text = QString::fromUtf8(xf);
  const QString attr = QStringLiteral(" xfId=\"%1\"").arg(xfId);
  if (text.contains(xfIdAttr)) return text.replace(xfIdAttr, attr).toUtf8();
  const qsizetype tagEnd = text.indexOf(QLatin1Char('>'));
  text.insert(text[tagEnd - 1] == QLatin1Char('/') ? tagEnd - 1 : tagEnd, attr);
  return text.toUtf8();
}

QByteArray withoutXfId(const QByteArray& xf) {
  static const QRegularExpression xfIdAttr(QStringLiteral(R"( xfId="\d+")"));
  return QString::fromUtf8(xf).remove(xfIdAttr).toUtf8();
}

QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

}  // namespace

QByteArray withNamedStyles(const QByteArray& styles, const QList<QPair<QString, int>>& named) {
  const Section cellXfs = sectionOf(styles, "cellXfs", "xf");
  const Section styleXfs = sectionOf(styles, "cellStyleXfs", "xf");
  const Section cellStyles = sectionOf(styles, "cellStyles", "cellStyle");
  // A missing or malformed section makes the result empty, which rewritePart reports as styles not
  // as expected.
  if (cellXfs.start < 0 || styleXfs.start < 0 || cellStyles.start < 0) return {};
  // The three sections stand in this order in the part.
  if (!(styleXfs.end < cellXfs.start && cellXfs.end < cellStyles.start)) return {};

  QByteArray newStyleXfs;
  QByteArray newCellStyles;
  QList<QByteArray> xfs;
  for (const auto& [from, to] : cellXfs.elements) xfs.append(styles.mid(from, to - from));
  // New style formats are numbered after the existing ones: with two style xfs already present,
  // the first named style gets xfId 2, the next 3.
  int nextStyleXf = int(styleXfs.elements.size());
  for (const auto& [name, index] : named) {
    // An index outside cellXfs means the library's numbering does not match this part, so the
    // whole rewrite is given up.
    if (index < 0 || index >= xfs.size()) return {};
    // The copy placed among the style formats carries no xfId; the cell format instead gets an
    // xfId that points at that copy.
    newStyleXfs += withoutXfId(xfs[index]);
    xfs[index] = withXfId(xfs[index], nextStyleXf);
    newCellStyles += "<cellStyle name=\"" + escaped(name) + "\" xfId=\"" +
                     QByteArray::number(nextStyleXf) + "\"/>";
    ++nextStyleXf;
  }

  auto openTag = [&](const Section& s) { return styles.mid(s.start, s.bodyStart - s.start); };
  // The original bytes between and around the sections are copied unchanged. Only the two counts,
  // the edited cell formats and the appended entries differ.
  QByteArray out;
  out += styles.left(styleXfs.start);
  out += withCount(openTag(styleXfs), styleXfs.elements.size() + named.size());
  out += styles.mid(styleXfs.bodyStart, styleXfs.end - styleXfs.bodyStart);
  out += newStyleXfs;
  out += styles.mid(styleXfs.end, cellXfs.start - styleXfs.end);
  out += openTag(cellXfs);
  qsizetype at = cellXfs.bodyStart;
  for (qsizetype i = 0; i < xfs.size(); ++i) {
    // Whatever lies between children (whitespace or other markup) is kept as it was.
    out += styles.mid(at, cellXfs.elements[i].first - at);
    out += xfs[i];
    at = cellXfs.elements[i].second;
  }
  out += styles.mid(at, cellStyles.start - at);
  out += withCount(openTag(cellStyles), cellStyles.elements.size() + named.size());
  out += styles.mid(cellStyles.bodyStart, cellStyles.end - cellStyles.bodyStart);
  out += newCellStyles;
  out += styles.mid(cellStyles.end);
  return out;
}

}  // namespace xlsx_styles

}  // namespace vexo
