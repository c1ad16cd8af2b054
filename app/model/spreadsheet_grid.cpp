#include "model/spreadsheet_grid.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::spreadsheet {

// How the cells are kept: one byte buffer per row, in the file's encoding
// (UTF-8). The buffer starts with one 32-bit end offset per column, counted
// from the first cell byte, then the cells' bytes one after the other; the
// cell of column c spans [end(c - 1), end(c)). A text is decoded only when
// it is asked for. Rows whose cells are all empty share one buffer.
//
// The layout's special characters (",", the double quote, the line feed and
// "|") are ASCII and never part of a longer UTF-8 sequence, so walking the
// bytes splits exactly where walking the characters would.
namespace {

using Offset = quint32;

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kLineFeed = '\n';

// Bytes that end a run of plain field bytes outside quotes.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> table{};
  table[uchar(kQuote)] = table[uchar(kComma)] = table[uchar(kLineFeed)] = true;
  return table;
}();

// Bytes that make a field need quotes when written.
constexpr std::array<bool, 256> kNeedsQuotes = kStops;

// Reading trims what QString::trimmed() trims (QChar::isSpace: the Unicode
// separators, tab to carriage return, U+0085, U+00A0) and U+FEFF. Only
// code points of the Basic Multilingual Plane are ever trimmed: a character
// beyond it is a surrogate pair in QString, and surrogates are no space.
bool isTrimmed(char32_t c) {
  if (c == 0xFEFF) return true;
  if (c > 0xFFFF) return false;
  return QChar::isSpace(c);
}

constexpr std::array<bool, 128> kAsciiTrimmed = [] {
  std::array<bool, 128> table{};
  for (int c = 0x09; c <= 0x0D; ++c) table[c] = true;
  table[0x20] = true;
  return table;
}();

// The code point that starts at `p` (before `end`) and its length; an
// invalid or cut sequence decodes as length 0, which is never trimmed.
char32_t decodeAt(const uchar* p, const uchar* end, int* length) {
  const uchar lead = *p;
  int n = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    *length = 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    c = lead & 0x07;
  } else {
    *length = 0;
    return 0;
  }
  if (end - p < n) {
    *length = 0;
    return 0;
  }
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      *length = 0;
      return 0;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  *length = n;
  return c;
}

// The part of [begin, end) left when trimmed at both ends.
std::pair<const char*, const char*> trimmedSpan(const char* begin, const char* end) {
  const auto* b = reinterpret_cast<const uchar*>(begin);
  const auto* e = reinterpret_cast<const uchar*>(end);
  while (b < e) {
    if (*b < 0x80) {
      if (!kAsciiTrimmed[*b]) break;
      ++b;
      continue;
    }
    int length = 0;
    const char32_t c = decodeAt(b, e, &length);
    if (length == 0 || !isTrimmed(c)) break;
    b += length;
  }
  while (e > b) {
    if (e[-1] < 0x80) {
      if (!kAsciiTrimmed[e[-1]]) break;
      --e;
      continue;
    }
    // Back to the lead byte of the last code point (at most three
    // continuation bytes before it).
    const uchar* start = e - 1;
    while (start > b && e - start < 4 && (*start & 0xC0) == 0x80) --start;
    int length = 0;
    const char32_t c = decodeAt(start, e, &length);
    if (length != e - start || !isTrimmed(c)) break;
    e = start;
  }
  return {reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(e)};
}

QByteArray kindWord(ColumnType type) {
  return type == ColumnType::image ? QByteArrayLiteral("image") : QByteArrayLiteral("text");
}

// Appends one field to `out`, quoted when it holds a comma, a double quote
// or a line feed, with every double quote doubled.
void appendEscaped(QByteArray& out, const char* begin, const char* end) {
  const char* p = begin;
  while (p < end && !kNeedsQuotes[uchar(*p)]) ++p;
  if (p == end) {
    out.append(begin, end - begin);
    return;
  }
  out.append(kQuote);
  const char* run = begin;
  while (const char* quote =
             static_cast<const char*>(std::memchr(run, kQuote, size_t(end - run)))) {
    out.append(run, quote + 1 - run);
    out.append(kQuote);
    run = quote + 1;
  }
  out.append(run, end - run);
  out.append(kQuote);
}

// The reader's walk: one record at a time, its fields unescaped and trimmed
// into one buffer that is reused for every record.
class RecordReader {
 public:
  explicit RecordReader(QByteArrayView bytes) : p_(bytes.data()), end_(p_ + bytes.size()) {}

  // Reads the next record that is not blank; false at the end of the bytes.
  bool next() {
    while (p_ < end_ || !readLast_) {
      if (p_ == end_) readLast_ = true;  // the text after the last line feed
      if (readRecord()) return true;
    }
    return false;
  }

  int fieldCount() const { return int(ends_.size()); }
  const char* fieldBegin(int i) const {
    return buffer_.data() + (i == 0 ? 0 : ends_[size_t(i - 1)]);
  }
  const char* fieldEnd(int i) const { return buffer_.data() + ends_[size_t(i)]; }
  const std::string& buffer() const { return buffer_; }
  const std::vector<size_t>& ends() const { return ends_; }

 private:
  // Reads one record into the buffer; false when it is blank (white space
  // only: one field, no quote, nothing left once trimmed).
  bool readRecord() {
    buffer_.clear();
    ends_.clear();
    size_t fieldStart = 0;
    bool quoted = false;
    bool sawQuote = false;
    const char* p = p_;
    while (p < end_) {
      if (!quoted) {
        const char* run = p;
        while (p < end_ && !kStops[uchar(*p)]) ++p;
        buffer_.append(run, size_t(p - run));
        if (p == end_) break;
        const char c = *p++;
        if (c == kLineFeed) break;
        if (c == kComma) {
          fieldStart = endField(fieldStart);
          continue;
        }
        quoted = true;
        sawQuote = true;
      } else {
        const char* quote = static_cast<const char*>(std::memchr(p, kQuote, size_t(end_ - p)));
        if (!quote) quote = end_;
        buffer_.append(p, size_t(quote - p));
        p = quote;
        if (p == end_) break;
        ++p;
        if (p < end_ && *p == kQuote) {
          buffer_.push_back(kQuote);
          ++p;
        } else {
          quoted = false;
        }
      }
    }
    p_ = p;
    endField(fieldStart);
    return sawQuote || ends_.size() > 1 || ends_.front() > 0;
  }

  // Trims the field that starts at `start` in place and ends it; returns
  // where the next one starts.
  size_t endField(size_t start) {
    const auto [b, e] = trimmedSpan(buffer_.data() + start, buffer_.data() + buffer_.size());
    const size_t length = size_t(e - b);
    if (b != buffer_.data() + start) std::memmove(buffer_.data() + start, b, length);
    buffer_.resize(start + length);
    ends_.push_back(buffer_.size());
    return buffer_.size();
  }

  const char* p_;
  const char* end_;
  bool readLast_ = false;
  std::string buffer_;
  std::vector<size_t> ends_;
};

Offset checkedOffset(size_t value) {
  if (value > std::numeric_limits<Offset>::max())
    throw std::length_error("A spreadsheet row is larger than 4 GiB");
  return Offset(value);
}

}  // namespace

struct SpreadsheetGrid::Data {
  QList<ColumnConfig> columns;
  QList<ColumnId> columnIds;
  QList<RowId> rowIds;
  QList<QByteArray> rows;
  QByteArray blankRow;  // shared by every row without text
  quint64 nextId = 1;

  int width() const { return int(columns.size()); }
  qsizetype headerBytes() const { return qsizetype(sizeof(Offset)) * width(); }

  void makeBlankRow() { blankRow = QByteArray(headerBytes(), '\0'); }

  static Offset endOf(const QByteArray& row, int column) {
    Offset value;
    std::memcpy(&value, row.constData() + sizeof(Offset) * size_t(column), sizeof value);
    return value;
  }
  // The bytes of a cell.
  std::pair<const char*, const char*> cell(const QByteArray& row, int column) const {
    const char* base = row.constData() + headerBytes();
    const Offset begin = column == 0 ? 0 : endOf(row, column - 1);
    return {base + begin, base + endOf(row, column)};
  }

  // A row of `cells` (their bytes and ends, all of them `width()` long), or
  // the shared blank row when every cell is empty.
  QByteArray packRow(const char* bytes, const size_t* ends, size_t count) const {
    const size_t total = count == 0 ? 0 : ends[count - 1];
    if (total == 0) return blankRow;
    QByteArray row(headerBytes() + qsizetype(total), Qt::Uninitialized);
    char* out = row.data();
    for (int c = 0; c < width(); ++c) {
      const Offset end = checkedOffset(size_t(c) < count ? ends[c] : total);
      std::memcpy(out + sizeof(Offset) * size_t(c), &end, sizeof end);
    }
    std::memcpy(out + headerBytes(), bytes, total);
    return row;
  }

  // Every row re-packed through `cellsOf`, which appends the new row's
  // cells (for `width()` columns) to the bytes and ends given.
  template <class CellsOf>
  void repack(CellsOf cellsOf) {
    std::string bytes;
    std::vector<size_t> ends;
    const QByteArray oldBlank = blankRow;
    makeBlankRow();
    for (QByteArray& row : rows) {
      if (row.isSharedWith(oldBlank)) {
        row = blankRow;
        continue;
      }
      bytes.clear();
      ends.clear();
      cellsOf(row, bytes, ends);
      row = packRow(bytes.data(), ends.data(), ends.size());
    }
  }
};

SpreadsheetGrid::SpreadsheetGrid(QList<ColumnConfig> columns, int rows)
    : d_(std::make_unique<Data>()) {
  if (columns.isEmpty()) columns.append({QStringLiteral("Column 1"), ColumnType::text});
  d_->columns = columns;
  d_->makeBlankRow();
  for (int c = 0; c < columns.size(); ++c) d_->columnIds.append(d_->nextId++);
  d_->rowIds.reserve(rows);
  d_->rows.reserve(rows);
  for (int r = 0; r < rows; ++r) {
    d_->rowIds.append(d_->nextId++);
    d_->rows.append(d_->blankRow);
  }
}
SpreadsheetGrid::SpreadsheetGrid(const SpreadsheetGrid& other)
    : d_(std::make_unique<Data>(*other.d_)) {}
SpreadsheetGrid& SpreadsheetGrid::operator=(const SpreadsheetGrid& other) {
  if (this != &other) d_ = std::make_unique<Data>(*other.d_);
  return *this;
}
SpreadsheetGrid::SpreadsheetGrid(SpreadsheetGrid&&) noexcept = default;
SpreadsheetGrid& SpreadsheetGrid::operator=(SpreadsheetGrid&&) noexcept = default;
SpreadsheetGrid::~SpreadsheetGrid() = default;

int SpreadsheetGrid::rowCount() const { return int(d_->rows.size()); }
int SpreadsheetGrid::columnCount() const { return d_->width(); }
const ColumnConfig& SpreadsheetGrid::column(int column) const { return d_->columns.at(column); }
QList<ColumnConfig> SpreadsheetGrid::columns() const { return d_->columns; }
ColumnId SpreadsheetGrid::columnId(int column) const { return d_->columnIds.at(column); }
RowId SpreadsheetGrid::rowId(int row) const { return d_->rowIds.at(row); }
std::optional<int> SpreadsheetGrid::rowIndex(RowId id) const {
  const qsizetype i = d_->rowIds.indexOf(id);
  return i < 0 ? std::nullopt : std::optional<int>(int(i));
}
std::optional<int> SpreadsheetGrid::columnIndex(ColumnId id) const {
  const qsizetype i = d_->columnIds.indexOf(id);
  return i < 0 ? std::nullopt : std::optional<int>(int(i));
}
CellId SpreadsheetGrid::cellId(int row, int column) const { return {rowId(row), columnId(column)}; }

QString SpreadsheetGrid::text(int row, int column) const {
  Q_ASSERT(column >= 0 && column < columnCount());
  const auto [begin, end] = d_->cell(d_->rows.at(row), column);
  return QString::fromUtf8(begin, end - begin);
}

void SpreadsheetGrid::setText(int row, int column, const QString& text) {
  Q_ASSERT(column >= 0 && column < columnCount());
  QByteArray& stored = d_->rows[row];
  const QByteArray utf8 = text.toUtf8();
  std::string bytes;
  std::vector<size_t> ends;
  ends.reserve(size_t(columnCount()));
  for (int c = 0; c < columnCount(); ++c) {
    if (c == column) {
      bytes.append(utf8.constData(), size_t(utf8.size()));
    } else {
      const auto [begin, end] = d_->cell(stored, c);
      bytes.append(begin, size_t(end - begin));
    }
    ends.push_back(bytes.size());
  }
  stored = d_->packRow(bytes.data(), ends.data(), ends.size());
}

bool SpreadsheetGrid::setText(CellId cell, const QString& text) {
  const std::optional<int> r = rowIndex(cell.row);
  const std::optional<int> c = columnIndex(cell.column);
  if (!r || !c) return false;
  setText(*r, *c, text);
  return true;
}

void SpreadsheetGrid::insertRow(int row) {
  d_->rowIds.insert(row, d_->nextId++);
  d_->rows.insert(row, d_->blankRow);
}

bool SpreadsheetGrid::removeRow(int row) {
  if (d_->rows.size() < 2) return false;
  d_->rowIds.removeAt(row);
  d_->rows.removeAt(row);
  return true;
}

void SpreadsheetGrid::insertColumn(int column, const ColumnConfig& config) {
  const int oldWidth = columnCount();
  QList<ColumnConfig> oldColumns = d_->columns;
  d_->columns.insert(column, config);
  d_->columnIds.insert(column, d_->nextId++);
  // Cells are read with the old layout while the new one is built.
  Data old;
  old.columns = std::move(oldColumns);
  d_->repack([&old, column, oldWidth](const QByteArray& row, std::string& bytes,
                                      std::vector<size_t>& ends) {
    for (int c = 0; c <= oldWidth; ++c) {
      if (c == column) ends.push_back(bytes.size());
      if (c == oldWidth) break;
      const auto [begin, end] = old.cell(row, c);
      bytes.append(begin, size_t(end - begin));
      ends.push_back(bytes.size());
    }
  });
}

bool SpreadsheetGrid::removeColumn(int column) {
  if (d_->columns.size() < 2) return false;
  Data old;
  old.columns = d_->columns;
  const int oldWidth = columnCount();
  d_->columns.removeAt(column);
  d_->columnIds.removeAt(column);
  d_->repack([&old, column, oldWidth](const QByteArray& row, std::string& bytes,
                                      std::vector<size_t>& ends) {
    for (int c = 0; c < oldWidth; ++c) {
      if (c == column) continue;
      const auto [begin, end] = old.cell(row, c);
      bytes.append(begin, size_t(end - begin));
      ends.push_back(bytes.size());
    }
  });
  return true;
}

void SpreadsheetGrid::setColumn(int column, const ColumnConfig& config) {
  d_->columns[column] = config;
}

bool SpreadsheetGrid::load(QByteArrayView utf8) {
  RecordReader reader(utf8);
  if (!reader.next()) return false;

  auto fresh = std::make_unique<Data>();
  fresh->nextId = d_->nextId;
  for (int f = 0; f < reader.fieldCount(); ++f) {
    // The name is the text before the first "|"; the kind is image only
    // when the second part is exactly "image".
    const QByteArrayView field(reader.fieldBegin(f), reader.fieldEnd(f) - reader.fieldBegin(f));
    const qsizetype bar = field.indexOf('|');
    ColumnConfig column;
    column.name = QString::fromUtf8(bar < 0 ? field : field.first(bar));
    if (bar >= 0) {
      QByteArrayView rest = field.sliced(bar + 1);
      const qsizetype next = rest.indexOf('|');
      if (next >= 0) rest = rest.first(next);
      if (rest == QByteArrayView("image")) column.type = ColumnType::image;
    }
    fresh->columns.append(column);
    fresh->columnIds.append(fresh->nextId++);
  }
  fresh->makeBlankRow();

  const size_t width = size_t(fresh->width());
  while (reader.next()) {
    const size_t count = std::min(width, reader.ends().size());
    fresh->rows.append(fresh->packRow(reader.buffer().data(), reader.ends().data(), count));
  }
  while (fresh->rows.size() < rowCount()) fresh->rows.append(fresh->blankRow);
  fresh->rowIds.reserve(fresh->rows.size());
  for (qsizetype r = 0; r < fresh->rows.size(); ++r) fresh->rowIds.append(fresh->nextId++);
  d_ = std::move(fresh);
  return true;
}

QByteArray SpreadsheetGrid::toCsv() const { return toCsv(rowCount()); }

QByteArray SpreadsheetGrid::toCsv(int rows) const {
  rows = std::clamp(rows, 0, rowCount());
  qsizetype size = 0;
  for (int r = 0; r < rows; ++r) size += d_->rows.at(r).size() - d_->headerBytes() + columnCount();
  QByteArray out;
  // Room for the cells, their commas and line feeds, and a little quoting.
  out.reserve(size + size / 16 + 1024);
  for (int c = 0; c < columnCount(); ++c) {
    if (c > 0) out.append(kComma);
    const QByteArray field =
        d_->columns.at(c).name.toUtf8() + '|' + kindWord(d_->columns.at(c).type);
    appendEscaped(out, field.constData(), field.constData() + field.size());
  }
  out.append(kLineFeed);
  for (int r = 0; r < rows; ++r) {
    const QByteArray& row = d_->rows.at(r);
    if (row.isSharedWith(d_->blankRow)) {
      // Empty cells: their commas alone.
      out.append(qsizetype(columnCount() - 1), kComma);
    } else {
      for (int c = 0; c < columnCount(); ++c) {
        if (c > 0) out.append(kComma);
        const auto [begin, end] = d_->cell(row, c);
        appendEscaped(out, begin, end);
      }
    }
    out.append(kLineFeed);
  }
  return out;
}

bool SpreadsheetGrid::isBlankRow(int row) const {
  const QByteArray& stored = d_->rows.at(row);
  for (int c = 0; c < columnCount(); ++c) {
    const auto [begin, end] = d_->cell(stored, c);
    const auto [trimmedBegin, trimmedEnd] = trimmedSpan(begin, end);
    if (trimmedBegin != trimmedEnd) return false;
  }
  return true;
}

QList<QStringList> SpreadsheetGrid::rowTexts() const {
  QList<QStringList> texts;
  texts.reserve(rowCount());
  for (int r = 0; r < rowCount(); ++r) {
    QStringList row;
    row.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c) row.append(text(r, c));
    texts.append(row);
  }
  return texts;
}

bool isValidUtf8(QByteArrayView bytes) { return bytes.isValidUtf8(); }

}  // namespace vexo::spreadsheet
