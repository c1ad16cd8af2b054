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
// (UTF-8). The buffer starts with the number n of cells it holds (32 bits),
// then one 32-bit end offset per held cell, counted from the first cell
// byte, then the cells' bytes one after the other; the cell of column c < n
// spans [end(c - 1), end(c)). The cells after the last one that holds text
// are not kept: every column from n on is empty. A row thus costs what its
// own cells hold, however wide the grid is. A text is decoded only when it
// is asked for. Rows whose cells are all empty share one buffer.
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

// Whether one written field makes a line that the reader skips as blank:
// no quote and nothing left once trimmed.
bool readsBlank(const char* begin, const char* end) {
  if (std::memchr(begin, kQuote, size_t(end - begin))) return false;
  const auto [b, e] = trimmedSpan(begin, end);
  return b == e;
}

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
  QByteArray blankRow = QByteArray(qsizetype(sizeof(Offset)), '\0');  // shared by every empty row
  quint64 nextId = 1;
  quint64 revision = 0;

  int width() const { return int(columns.size()); }

  static Offset word(const QByteArray& row, size_t i) {
    Offset value;
    std::memcpy(&value, row.constData() + sizeof(Offset) * i, sizeof value);
    return value;
  }
  // The number of cells a row keeps; the columns from there on are empty.
  static int heldCells(const QByteArray& row) { return int(word(row, 0)); }
  // The bytes of a cell.
  static std::pair<const char*, const char*> cell(const QByteArray& row, int column) {
    const int held = heldCells(row);
    const char* base = row.constData() + sizeof(Offset) * size_t(held + 1);
    if (column >= held) return {base, base};
    const Offset begin = column == 0 ? 0 : word(row, size_t(column));
    return {base + begin, base + word(row, size_t(column) + 1)};
  }

  // A row of `count` cells (their bytes and ends), without the empty cells
  // at its end; the shared blank row when every cell is empty.
  QByteArray packRow(const char* bytes, const size_t* ends, size_t count) const {
    while (count > 0 && ends[count - 1] == (count > 1 ? ends[count - 2] : 0)) --count;
    if (count == 0) return blankRow;
    const size_t total = ends[count - 1];
    const size_t header = sizeof(Offset) * (count + 1);
    QByteArray row(qsizetype(header + total), Qt::Uninitialized);
    char* out = row.data();
    const Offset held = checkedOffset(count);
    std::memcpy(out, &held, sizeof held);
    for (size_t c = 0; c < count; ++c) {
      const Offset end = checkedOffset(ends[c]);
      std::memcpy(out + sizeof(Offset) * (c + 1), &end, sizeof end);
    }
    std::memcpy(out + header, bytes, total);
    return row;
  }

  // The grid file's header and first `rows` rows appended to `out`, with
  // `rowDone(out)` called after each line.
  template <class RowDone>
  void writeRows(int rows, QByteArray& out, RowDone rowDone) const {
    const int w = width();
    for (int c = 0; c < w; ++c) {
      if (c > 0) out.append(kComma);
      const QByteArray field = columns.at(c).name.toUtf8() + '|' + kindWord(columns.at(c).type);
      appendEscaped(out, field.constData(), field.constData() + field.size());
    }
    out.append(kLineFeed);
    rowDone(out);
    for (int r = 0; r < rows; ++r) {
      const QByteArray& row = this->rows.at(r);
      const int held = heldCells(row);
      const qsizetype lineStart = out.size();
      for (int c = 0; c < held; ++c) {
        if (c > 0) out.append(kComma);
        const auto [begin, end] = cell(row, c);
        appendEscaped(out, begin, end);
      }
      // The empty cells after the last kept one are not written: the reader
      // fills a short row with empty cells. A line that would read as blank
      // (and be skipped, moving the rows below it up) gets a second, empty
      // field instead, when the grid has room for one.
      if (w > 1 && held <= 1 &&
          readsBlank(out.constData() + lineStart, out.constData() + out.size()))
        out.append(kComma);
      out.append(kLineFeed);
      rowDone(out);
    }
  }

  // Every row that holds text re-packed through `cellsOf`, which appends
  // the new row's cells to the bytes and ends given.
  template <class CellsOf>
  void repack(CellsOf cellsOf) {
    std::string bytes;
    std::vector<size_t> ends;
    for (QByteArray& row : rows) {
      if (row.isSharedWith(blankRow)) continue;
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
quint64 SpreadsheetGrid::revision() const { return d_->revision; }

qsizetype SpreadsheetGrid::heldBytes() const {
  qsizetype total = 0;
  for (const QByteArray& row : d_->rows)
    if (!row.isSharedWith(d_->blankRow)) total += row.size();
  total += d_->rows.size() * qsizetype(sizeof(QByteArray) + sizeof(RowId));
  total += d_->columns.size() * qsizetype(sizeof(ColumnConfig) + sizeof(ColumnId));
  for (const ColumnConfig& column : d_->columns) total += column.name.size() * 2;
  return total;
}

QString SpreadsheetGrid::text(int row, int column) const {
  Q_ASSERT(column >= 0 && column < columnCount());
  const auto [begin, end] = Data::cell(d_->rows.at(row), column);
  return QString::fromUtf8(begin, end - begin);
}

qsizetype SpreadsheetGrid::textBytes(int row, int column) const {
  Q_ASSERT(column >= 0 && column < columnCount());
  const auto [begin, end] = Data::cell(d_->rows.at(row), column);
  return end - begin;
}

QString SpreadsheetGrid::textStart(int row, int column, qsizetype maxBytes, bool* cut) const {
  Q_ASSERT(column >= 0 && column < columnCount());
  const auto [begin, end] = Data::cell(d_->rows.at(row), column);
  const char* stop = end;
  if (end - begin > maxBytes) {
    stop = begin + std::max<qsizetype>(maxBytes, 0);
    // Back to the start of the character the bound falls in (at most three
    // continuation bytes before its lead byte).
    const char* lead = stop;
    while (lead > begin && stop - lead < 3 && (uchar(*lead) & 0xC0) == 0x80) --lead;
    if ((uchar(*lead) & 0xC0) == 0x80) lead = stop;  // not UTF-8 here: cut where asked
    stop = lead;
  }
  if (cut) *cut = stop != end;
  return QString::fromUtf8(begin, stop - begin);
}

void SpreadsheetGrid::setText(int row, int column, const QString& text) {
  Q_ASSERT(column >= 0 && column < columnCount());
  QByteArray& stored = d_->rows[row];
  const QByteArray utf8 = text.toUtf8();
  {
    const auto [begin, end] = Data::cell(stored, column);
    if (QByteArrayView(begin, end - begin) == QByteArrayView(utf8)) return;
  }
  const int count = std::max(Data::heldCells(stored), column + 1);
  std::string bytes;
  std::vector<size_t> ends;
  ends.reserve(size_t(count));
  for (int c = 0; c < count; ++c) {
    if (c == column) {
      bytes.append(utf8.constData(), size_t(utf8.size()));
    } else {
      const auto [begin, end] = Data::cell(stored, c);
      bytes.append(begin, size_t(end - begin));
    }
    ends.push_back(bytes.size());
  }
  stored = d_->packRow(bytes.data(), ends.data(), ends.size());
  ++d_->revision;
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
  ++d_->revision;
}

bool SpreadsheetGrid::removeRow(int row) {
  if (d_->rows.size() < 2) return false;
  d_->rowIds.removeAt(row);
  d_->rows.removeAt(row);
  ++d_->revision;
  return true;
}

void SpreadsheetGrid::insertColumn(int column, const ColumnConfig& config) {
  d_->columns.insert(column, config);
  d_->columnIds.insert(column, d_->nextId++);
  ++d_->revision;
  // Only rows that keep a cell at or after the new column change.
  d_->repack([column](const QByteArray& row, std::string& bytes, std::vector<size_t>& ends) {
    const int held = Data::heldCells(row);
    for (int c = 0; c < held; ++c) {
      if (c == column) ends.push_back(bytes.size());
      const auto [begin, end] = Data::cell(row, c);
      bytes.append(begin, size_t(end - begin));
      ends.push_back(bytes.size());
    }
  });
}

bool SpreadsheetGrid::removeColumn(int column) {
  if (d_->columns.size() < 2) return false;
  d_->columns.removeAt(column);
  d_->columnIds.removeAt(column);
  ++d_->revision;
  d_->repack([column](const QByteArray& row, std::string& bytes, std::vector<size_t>& ends) {
    const int held = Data::heldCells(row);
    for (int c = 0; c < held; ++c) {
      if (c == column) continue;
      const auto [begin, end] = Data::cell(row, c);
      bytes.append(begin, size_t(end - begin));
      ends.push_back(bytes.size());
    }
  });
  return true;
}

void SpreadsheetGrid::setColumn(int column, const ColumnConfig& config) {
  if (d_->columns.at(column) == config) return;
  d_->columns[column] = config;
  ++d_->revision;
}

bool SpreadsheetGrid::load(QByteArrayView utf8) {
  std::optional<SpreadsheetGrid> grid = read(utf8);
  if (!grid) return false;
  take(std::move(*grid));
  return true;
}

std::optional<SpreadsheetGrid> SpreadsheetGrid::read(QByteArrayView utf8) {
  RecordReader reader(utf8);
  if (!reader.next()) return std::nullopt;

  SpreadsheetGrid grid({}, 0);
  Data& d = *grid.d_;
  d.columns.clear();
  d.columnIds.clear();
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
    d.columns.append(column);
    d.columnIds.append(d.nextId++);
  }

  const size_t width = size_t(d.width());
  while (reader.next()) {
    const size_t count = std::min(width, reader.ends().size());
    d.rows.append(d.packRow(reader.buffer().data(), reader.ends().data(), count));
  }
  d.rowIds.reserve(d.rows.size());
  for (qsizetype r = 0; r < d.rows.size(); ++r) d.rowIds.append(d.nextId++);
  return grid;
}

void SpreadsheetGrid::take(SpreadsheetGrid&& other) {
  std::unique_ptr<Data> fresh = std::move(other.d_);
  // Identities continue this grid's, so that none is ever given twice.
  fresh->nextId = d_->nextId;
  fresh->revision = d_->revision + 1;
  for (ColumnId& id : fresh->columnIds) id = fresh->nextId++;
  while (fresh->rows.size() < rowCount()) fresh->rows.append(fresh->blankRow);
  fresh->rowIds.resize(fresh->rows.size());
  for (RowId& id : fresh->rowIds) id = fresh->nextId++;
  d_ = std::move(fresh);
}

QByteArray SpreadsheetGrid::toCsv() const { return toCsv(rowCount()); }

QByteArray SpreadsheetGrid::toCsv(int rows) const {
  rows = std::clamp(rows, 0, rowCount());
  qsizetype size = 0;
  // A row's line takes about what the row holds (its cells up to the last
  // one that holds text), whatever the grid's width.
  for (int r = 0; r < rows; ++r) size += d_->rows.at(r).size() + 2;
  QByteArray out;
  // Room for the cells, their commas and line feeds, and a little quoting.
  out.reserve(size + size / 16 + 1024);
  d_->writeRows(rows, out, [](QByteArray&) {});
  return out;
}

void SpreadsheetGrid::writeCsv(const std::function<void(QByteArrayView)>& put,
                               qsizetype pieceBytes) const {
  writeCsv(rowCount(), put, pieceBytes);
}

void SpreadsheetGrid::writeCsv(int rows, const std::function<void(QByteArrayView)>& put,
                               qsizetype pieceBytes) const {
  rows = std::clamp(rows, 0, rowCount());
  QByteArray piece;
  piece.reserve(pieceBytes + 4096);
  d_->writeRows(rows, piece, [&](QByteArray& out) {
    if (out.size() < pieceBytes) return;
    put(out);
    out.resize(0);  // keeps its room
  });
  if (!piece.isEmpty()) put(piece);
}

bool SpreadsheetGrid::isBlankRow(int row) const {
  const QByteArray& stored = d_->rows.at(row);
  for (int c = 0; c < Data::heldCells(stored); ++c) {
    const auto [begin, end] = Data::cell(stored, c);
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
