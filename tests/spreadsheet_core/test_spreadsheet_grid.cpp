// The grid store: reading and writing the grid file's bytes, the cells and
// the identities of rows and columns while they are inserted and removed.
// The text reader and writer of spreadsheet_csv are the reference the byte
// walk must agree with.
#include <QRandomGenerator>
#include <QTest>

#include "model/spreadsheet_csv.h"
#include "model/spreadsheet_grid.h"

using namespace vexo;
using spreadsheet::ColumnConfig;
using spreadsheet::ColumnType;
using spreadsheet::SpreadsheetGrid;
namespace csv = vexo::spreadsheet_csv;

namespace {

QList<QStringList> cells(const SpreadsheetGrid& grid) { return grid.rowTexts(); }

// What a grid of `startRows` rows holds after loading `text`, as the text
// reader and the fill rules say: the header's columns, max(start, data)
// rows, each data row cut or padded to the columns.
struct Expected {
  QList<ColumnConfig> columns;
  QList<QStringList> rows;
};
std::optional<Expected> expectedLoad(const QString& text, int startRows) {
  const std::optional<csv::Grid> grid = csv::read(text);
  if (!grid) return std::nullopt;
  Expected expected;
  expected.columns = grid->columns;
  const qsizetype rows = std::max<qsizetype>(startRows, grid->rows.size());
  for (qsizetype r = 0; r < rows; ++r) {
    QStringList row;
    for (qsizetype c = 0; c < grid->columns.size(); ++c)
      row.append(r < grid->rows.size() && c < grid->rows[r].size() ? grid->rows[r][c] : QString());
    expected.rows.append(row);
  }
  return expected;
}

// Loads `bytes` into a fresh ten-row grid and checks it against the text
// reader; returns the grid.
SpreadsheetGrid loadAndCompare(const QByteArray& bytes) {
  SpreadsheetGrid grid;
  const bool loaded = grid.load(bytes);
  const std::optional<Expected> expected = expectedLoad(QString::fromUtf8(bytes), 10);
  if (loaded != expected.has_value())
    qFatal("load() said %d for %s", int(loaded), bytes.toPercentEncoding().constData());
  if (expected) {
    if (grid.columns() != expected->columns || cells(grid) != expected->rows) {
      qWarning() << "input" << bytes << "\ncolumns" << grid.columnCount() << "rows" << cells(grid)
                 << "\nexpected" << expected->rows;
      qFatal("The grid differs from the text reader");
    }
  }
  return grid;
}

}  // namespace

class SpreadsheetGridTest : public QObject {
  Q_OBJECT

 private slots:
  // The reader's quirks, each checked against what it must give.
  void reads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("header");       // "name|kind" per column
    QTest::addColumn<QList<QStringList>>("rows");  // the data rows, padded

    using Rows = QList<QStringList>;
    QTest::newRow("plain") << QByteArray("A|text,B|image\n1,2\n")
                           << QStringList{"A|text", "B|image"} << Rows{{"1", "2"}};
    QTest::newRow("quoted comma and doubled quotes")
        << QByteArray("A|text,B|text\n\"x,y\",\"say \"\"hi\"\"\"\n")
        << QStringList{"A|text", "B|text"} << Rows{{"x,y", "say \"hi\""}};
    QTest::newRow("CRLF") << QByteArray("A|text,B|text\r\n1,2\r\n3,4\r\n")
                          << QStringList{"A|text", "B|text"} << Rows{{"1", "2"}, {"3", "4"}};
    QTest::newRow("BOM") << QByteArray(
                                "\xEF\xBB\xBF"
                                "A|image\nx\n")
                         << QStringList{"A|image"} << Rows{{"x"}};
    QTest::newRow("blank lines dropped") << QByteArray("\n  \nA|text\n\n1\n \t\r\n2\n\n")
                                         << QStringList{"A|text"} << Rows{{"1"}, {"2"}};
    QTest::newRow("quoted line feed continues the record")
        << QByteArray("A|text,B|text\n\"one\ntwo\",3\n4,5\n") << QStringList{"A|text", "B|text"}
        << Rows{{"one\ntwo", "3"}, {"4", "5"}};
    QTest::newRow("stray quote flips mid-field")
        << QByteArray("A|text,B|text\nab\"c,d\"e,f\n") << QStringList{"A|text", "B|text"}
        << Rows{{"abc,de", "f"}};
    QTest::newRow("trailing comma gives an empty field")
        << QByteArray("A|text,B|text,C|text\n1,\n") << QStringList{"A|text", "B|text", "C|text"}
        << Rows{{"1", "", ""}};
    QTest::newRow("fields trimmed, quoted ones too")
        << QByteArray("A|text,B|text\n  a b  ,\" c \"\n") << QStringList{"A|text", "B|text"}
        << Rows{{"a b", "c"}};
    QTest::newRow("non-ASCII spaces and BOM trimmed")
        << QByteArray("A|text\n\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8\xEF\xBB\xBF\n")
        << QStringList{"A|text"} << Rows{{"x"}};
    QTest::newRow("zero-width space is no space")
        << QByteArray("A|text\n\xE2\x80\x8Bx\n") << QStringList{"A|text"}
        << Rows{{QString::fromUtf8("\xE2\x80\x8Bx")}};
    QTest::newRow("longer rows cut, shorter padded")
        << QByteArray("A|text,B|text\n1,2,3,4\n5\n") << QStringList{"A|text", "B|text"}
        << Rows{{"1", "2"}, {"5", ""}};
    QTest::newRow("a quoted empty record is a row")
        << QByteArray("A|text\n\"\"\nx\n") << QStringList{"A|text"} << Rows{{""}, {"x"}};
    QTest::newRow("no line feed at the end")
        << QByteArray("A|text\nlast") << QStringList{"A|text"} << Rows{{"last"}};
    QTest::newRow("unclosed quote runs to the end")
        << QByteArray("A|text\n\"a\nb,c") << QStringList{"A|text"} << Rows{{"a\nb,c"}};
    // Header kinds.
    QTest::newRow("x|image") << QByteArray("x|image\n") << QStringList{"x|image"} << Rows{};
    QTest::newRow("x|Image") << QByteArray("x|Image\n") << QStringList{"x|text"} << Rows{};
    QTest::newRow("x|") << QByteArray("x|\n") << QStringList{"x|text"} << Rows{};
    QTest::newRow("x") << QByteArray("x\n") << QStringList{"x|text"} << Rows{};
    QTest::newRow("x | image") << QByteArray("x | image\n") << QStringList{"x |text"} << Rows{};
    QTest::newRow("x|image|more") << QByteArray("x|image|more\n") << QStringList{"x|image"}
                                  << Rows{};
    QTest::newRow("quoted header with comma") << QByteArray("\"Na,me|image\", y|text \n")
                                              << QStringList{"Na,me|image", "y|text"} << Rows{};
  }
  void reads() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    const SpreadsheetGrid grid = loadAndCompare(bytes);
    QStringList columns;
    for (const ColumnConfig& column : grid.columns())
      columns.append(column.name + '|' + (column.type == ColumnType::image ? "image" : "text"));
    QCOMPARE(columns, header);
    QCOMPARE(grid.rowCount(), std::max<int>(10, int(rows.size())));
    QCOMPARE(cells(grid).mid(0, rows.size()), rows);
    for (int r = int(rows.size()); r < grid.rowCount(); ++r) QVERIFY(grid.isBlankRow(r));
  }

  void noRecordKeepsTheGrid() {
    SpreadsheetGrid grid({{QStringLiteral("Keep"), ColumnType::image}}, 3);
    grid.setText(1, 0, QStringLiteral("x"));
    const auto row = grid.rowId(1);
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("\n \r\n\t\n"), QByteArray("\xEF\xBB\xBF\n")}) {
      QVERIFY(!grid.load(bytes));
      QCOMPARE(grid.columns(), (QList<ColumnConfig>{{QStringLiteral("Keep"), ColumnType::image}}));
      QCOMPARE(grid.text(1, 0), QStringLiteral("x"));
      QCOMPARE(grid.rowId(1), row);
    }
  }

  // The grid fills to its row count; more data rows than that stay.
  void fillsToItsRowCount() {
    SpreadsheetGrid grid;
    QVERIFY(grid.load("A|text,B|text\n1,2\n3,4\n5,6\n"));
    QCOMPARE(grid.rowCount(), 10);
    QCOMPARE(grid.toCsv(),
             QByteArray("A|text,B|text\n1,2\n3,4\n5,6\n") + QByteArray(",\n").repeated(7));
    QByteArray twelve("A|text\n");
    for (int i = 0; i < 12; ++i) twelve += QByteArray::number(i) + '\n';
    QVERIFY(grid.load(twelve));
    QCOMPARE(grid.rowCount(), 12);
    SpreadsheetGrid headerOnly;
    QVERIFY(headerOnly.load("Only|image\n"));
    QCOMPARE(headerOnly.rowCount(), 10);
    QCOMPARE(headerOnly.toCsv(), QByteArray("Only|image\n") + QByteArray("\n").repeated(10));
  }

  // The writer, byte for byte.
  void writes() {
    SpreadsheetGrid grid({{QStringLiteral("Na,me"), ColumnType::text},
                          {QStringLiteral("Scan"), ColumnType::image},
                          {QStringLiteral("Ünit"), ColumnType::text}},
                         3);
    grid.setText(0, 0, QStringLiteral("a,b"));
    grid.setText(0, 1, QStringLiteral("say \"hi\""));
    grid.setText(0, 2, QStringLiteral("  padded\r "));
    grid.setText(2, 0, QStringLiteral("line\nfeed"));
    grid.setText(2, 2, QStringLiteral("ÄÖ€😀"));
    QCOMPARE(grid.toCsv(), QByteArray("\"Na,me|text\",Scan|image,Ünit|text\n"
                                      "\"a,b\",\"say \"\"hi\"\"\",  padded\r \n"
                                      ",\n"
                                      "\"line\nfeed\",,ÄÖ€😀\n"));
    QCOMPARE(grid.toCsv(1), QByteArray("\"Na,me|text\",Scan|image,Ünit|text\n"
                                       "\"a,b\",\"say \"\"hi\"\"\",  padded\r \n"));
    QCOMPARE(grid.toCsv(), csv::generate(grid.columns(), cells(grid)).toUtf8());
  }

  // Written in pieces, the file is the same bytes, whatever the piece size.
  void writesInPieces() {
    SpreadsheetGrid grid;
    QVERIFY(grid.load("A|text,\"B,\"\"x\"\"\"|image\n1,\"two\nlines\"\n,Ü\n\"a,b\",\n"));
    for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(1 << 20)}) {
      QByteArray joined;
      int pieces = 0;
      grid.writeCsv(
          [&](QByteArrayView bytes) {
            QVERIFY(!bytes.isEmpty());
            joined += bytes;
            ++pieces;
          },
          piece);
      QCOMPARE(joined, grid.toCsv());
      QVERIFY(piece > 100 ? pieces == 1 : pieces > 3);
    }
  }

  // Read apart (as on a worker) and then taken, a file gives what load()
  // gives: the row count the larger one, fresh identities, one revision.
  void readThenTakeIsLoad() {
    const QByteArray file("A|text,B|image\n1,2\n3,4\n");
    SpreadsheetGrid loaded;
    QVERIFY(loaded.load(file));
    SpreadsheetGrid taken;
    const spreadsheet::RowId before = taken.rowId(0);
    const quint64 revision = taken.revision();
    std::optional<SpreadsheetGrid> read = SpreadsheetGrid::read(file);
    QVERIFY(read);
    QCOMPARE(read->rowCount(), 2);
    taken.take(std::move(*read));
    QCOMPARE(taken.toCsv(), loaded.toCsv());
    QCOMPARE(taken.rowCount(), 10);
    QCOMPARE(taken.revision(), revision + 1);
    QVERIFY(!taken.rowIndex(before));
    QVERIFY(taken.rowId(0) > before && taken.columnId(0) > before);
    QVERIFY(!SpreadsheetGrid::read("\n \n"));
  }

  // A file made by another program (CRLF, a byte-order mark, a quoted line
  // feed, padded fields) is written back in the layout with every cell kept,
  // and that file reads back to the same grid.
  void foreignFileRoundTrip() {
    const QByteArray foreign =
        "\xEF\xBB\xBF"
        "Name|text, Scan |image,Notes\r\n"
        "Ann , file:///x/img_1.jpg,\"two\r\nlines\"\r\n"
        "\r\n"
        "\"Lee, Bo\",,\"a \"\"b\"\"\"\r\n";
    SpreadsheetGrid grid = loadAndCompare(foreign);
    const QByteArray written = grid.toCsv();
    QCOMPARE(written, QByteArray("Name|text,Scan |image,Notes|text\n"
                                 "Ann,file:///x/img_1.jpg,\"two\r\nlines\"\n"
                                 "\"Lee, Bo\",,\"a \"\"b\"\"\"\n") +
                          QByteArray(",\n").repeated(8));
    SpreadsheetGrid again;
    QVERIFY(again.load(written));
    QCOMPARE(again.columns(), grid.columns());
    QCOMPARE(cells(again), cells(grid));
    QCOMPARE(again.toCsv(), written);
  }

  // Every code point of the Basic Multilingual Plane and a few beyond it,
  // around a field: trimmed exactly when the text reader trims it.
  void trimsWhatTheTextReaderTrims() {
    QString text = QStringLiteral("C|text\n");
    QList<char32_t> points;
    for (char32_t c = 1; c < 0x10000; ++c)
      if (!QChar::isSurrogate(c) && c != '\n' && c != '"' && c != ',') points.append(c);
    points << 0x1F600 << 0x10FFFF << 0x20000;
    for (const char32_t c : points) {
      const QString one = QString::fromUcs4(&c, 1);
      text += one + QStringLiteral("x") + one + QStringLiteral(" ") + one + QLatin1Char('\n');
    }
    loadAndCompare(text.toUtf8());
  }

  // Random files of the layout's awkward characters read as the text reader
  // reads them; what the grid writes is what the text writer writes.
  void agreesWithTheTextReaderOnRandomFiles() {
    const QList<QString> alphabet = {"a",      "é",      ",",      "\"",     "\n",     "\r",
                                     " ",      "\t",     "|",      "image",  "\u00A0", "\u0085",
                                     "\u2028", "\u3000", "\uFEFF", "\u180E", "\u200B", "😀",
                                     "\uFFFD", "\"\"",   "\r\n"};
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
      QString text;
      const int length = int(random.bounded(40));
      for (int i = 0; i < length; ++i) text += alphabet.at(random.bounded(alphabet.size()));
      SpreadsheetGrid grid = loadAndCompare(text.toUtf8());
      const QByteArray written = grid.toCsv();
      QCOMPARE(written, csv::generate(grid.columns(), cells(grid)).toUtf8());
      // Read back, the written file is the same grid (with one column a
      // blank row is a blank line, which the reader skips).
      if (grid.columnCount() > 1) {
        SpreadsheetGrid again;
        QVERIFY(again.load(written));
        QCOMPARE(cells(again), cells(grid));
      }
    }
  }

  void invalidBytesDecodeAsReplacement() {
    SpreadsheetGrid grid;
    QVERIFY(grid.load("A|text\n\xff\xfe x \xC3\n"));
    QCOMPARE(grid.text(0, 0), QString::fromUtf8("\xff\xfe x \xC3"));
    // The bytes are written back as they came.
    QVERIFY(grid.toCsv().startsWith("A|text\n\xff\xfe x \xC3\n"));
  }

  // Rows and columns keep their identities while others come and go; a cell
  // set by identity lands where its row and column are now.
  void identitiesFollowTheirRowsAndColumns() {
    SpreadsheetGrid grid(
        {{QStringLiteral("A"), ColumnType::text}, {QStringLiteral("B"), ColumnType::image}}, 3);
    grid.setText(1, 1, QStringLiteral("b1"));
    const spreadsheet::CellId target = grid.cellId(1, 1);
    const spreadsheet::RowId lastRow = grid.rowId(2);

    grid.insertRow(0);
    grid.insertColumn(0, {QStringLiteral("New"), ColumnType::text});
    QCOMPARE(grid.rowIndex(target.row), std::optional<int>(2));
    QCOMPARE(grid.columnIndex(target.column), std::optional<int>(2));
    QCOMPARE(grid.text(2, 2), QStringLiteral("b1"));
    QVERIFY(grid.setText(target, QStringLiteral("moved")));
    QCOMPARE(grid.text(2, 2), QStringLiteral("moved"));
    QCOMPARE(grid.rowIndex(lastRow), std::optional<int>(3));

    // Every identity made is new.
    QSet<quint64> ids;
    for (int r = 0; r < grid.rowCount(); ++r) ids.insert(grid.rowId(r));
    for (int c = 0; c < grid.columnCount(); ++c) ids.insert(grid.columnId(c));
    QCOMPARE(ids.size(), grid.rowCount() + grid.columnCount());

    QVERIFY(grid.removeRow(2));
    QCOMPARE(grid.rowIndex(target.row), std::nullopt);
    QVERIFY(!grid.setText(target, QStringLiteral("lost")));
    QCOMPARE(grid.rowIndex(lastRow), std::optional<int>(2));

    const spreadsheet::CellId other = grid.cellId(0, 2);
    QVERIFY(grid.removeColumn(2));
    QVERIFY(!grid.setText(other, QStringLiteral("lost")));
    QCOMPARE(grid.toCsv(), QByteArray("New|text,A|text\n,\n,\n,\n"));

    // Loading gives every row and column a new identity.
    const spreadsheet::RowId before = grid.rowId(0);
    QVERIFY(grid.load("A|text\n1\n"));
    QCOMPARE(grid.rowIndex(before), std::nullopt);
    QVERIFY(grid.rowId(0) > lastRow);
  }

  // The cells stay with their columns through inserts and removals at
  // every position; the last row and column are never removed.
  void rowAndColumnOperations() {
    SpreadsheetGrid grid;
    QVERIFY(grid.load("A|text,B|text,C|text\na1,b1,c1\na2,,c2\n"));
    grid.insertColumn(3, {QStringLiteral("D"), ColumnType::image});
    grid.insertColumn(1, {QStringLiteral("AB"), ColumnType::text});
    grid.setText(1, 1, QStringLiteral("ab2"));
    QCOMPARE(cells(grid).mid(0, 2),
             (QList<QStringList>{{"a1", "", "b1", "c1", ""}, {"a2", "ab2", "", "c2", ""}}));
    QVERIFY(grid.removeColumn(0));
    QVERIFY(grid.removeColumn(3));
    QCOMPARE(cells(grid).mid(0, 2), (QList<QStringList>{{"", "b1", "c1"}, {"ab2", "", "c2"}}));
    grid.setText(0, 1, QString());
    grid.setText(0, 2, QString());
    QVERIFY(grid.isBlankRow(0));
    grid.setText(0, 0, QStringLiteral(" \u3000 "));
    QVERIFY(grid.isBlankRow(0));
    QVERIFY(!grid.isBlankRow(1));

    SpreadsheetGrid small({}, 1);
    QCOMPARE(small.column(0).name, QStringLiteral("Column 1"));
    QVERIFY(!small.removeRow(0));
    QVERIFY(!small.removeColumn(0));
    QCOMPARE(small.rowCount(), 1);
    QCOMPARE(small.columnCount(), 1);
  }

  // A file whose header is very wide and whose rows are short: the grid
  // holds what the file holds, not rows x widest row (100,000 columns and
  // 10,000 one-cell rows used to need 4 GB), and writes it back as small as
  // it came (it used to be padded to 1 GB), each row ending with its last
  // filled cell, which reads back as the same grid. A cell set far to the
  // right, and columns inserted and removed, keep every other cell.
  void wideSparseFileIsHeldByItsCells() {
    constexpr int kColumns = 100000;
    constexpr int kRows = 10000;
    QByteArray file;
    file.reserve(7 * kColumns + 3 * kRows);
    for (int c = 0; c < kColumns; ++c) file += c == 0 ? "a|text" : ",a|text";
    file += '\n';
    const qsizetype headerSize = file.size();
    for (int r = 0; r < kRows; ++r) file += r % 2 ? "x\n" : "y,,\n";
    SpreadsheetGrid grid;
    QVERIFY(grid.load(file));
    QCOMPARE(grid.columnCount(), kColumns);
    QCOMPARE(grid.rowCount(), kRows);
    QCOMPARE(grid.text(1, 0), QStringLiteral("x"));
    QCOMPARE(grid.text(kRows - 2, 0), QStringLiteral("y"));
    QCOMPARE(grid.text(kRows - 1, kColumns - 1), QString());
    QVERIFY2(grid.heldBytes() < 40 * file.size(), qPrintable(QString::number(grid.heldBytes())));
    grid.setText(2, 1, QStringLiteral("edited"));
    const QByteArray written = grid.toCsv();
    QVERIFY2(written.size() < file.size() + 64, qPrintable(QString::number(written.size())));
    QVERIFY(written.startsWith(file.first(headerSize) + "y\nx\ny,edited\nx\n"));
    SpreadsheetGrid again;
    QVERIFY(again.load(written));
    QCOMPARE(again.columnCount(), kColumns);
    QCOMPARE(again.rowCount(), kRows);
    QCOMPARE(again.text(2, 1), QStringLiteral("edited"));
    QCOMPARE(again.text(3, 0), QStringLiteral("x"));
    QCOMPARE(again.text(3, kColumns - 1), QString());
    QCOMPARE(again.toCsv(), written);

    SpreadsheetGrid small;
    QVERIFY(small.load("A|text,B|text,C|text,D|text\n1\n,2\n,,,4\n\n"));
    small.setText(0, 3, QStringLiteral("far"));
    QCOMPARE(small.toCsv(), QByteArray("A|text,B|text,C|text,D|text\n1,,,far\n,2\n,,,4\n") +
                                QByteArray(",\n").repeated(7));
    small.insertColumn(1, {QStringLiteral("N"), ColumnType::text});
    small.removeColumn(4);
    small.setText(0, 2, QString());
    QCOMPARE(small.toCsv(3), QByteArray("A|text,N|text,B|text,C|text\n1\n,,2\n,\n"));
    QVERIFY(small.isBlankRow(2));
    QVERIFY(!small.isBlankRow(1));
  }

  // Rows written up to their last filled cell read back as the same grid,
  // whoever wrote them: trailing empty fields that another program wrote
  // are not written again, and a row that would make a blank line (which
  // the reader skips) keeps its place with one empty field more.
  void rowsWrittenShortReadBackTheSame_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");  // the data lines of the first rows
    QTest::newRow("trailing empty fields of another program")
        << QByteArray("A,B,C\r\nx,,\r\n,y,\r\n,,z\r\n") << QByteArray("x\n,y\n,,z\n");
    QTest::newRow("blank rows between filled ones")
        << QByteArray("A|text,B|text,C|text\nx,,\n,,\n\"\"\n,,y\n") << QByteArray("x\n,\n,\n,,y\n");
    QTest::newRow("cells that need quotes")
        << QByteArray("A|text,B|text\n\"a,b\"\n\"\"\"\"\n") << QByteArray("\"a,b\"\n\"\"\"\"\n");
  }
  void rowsWrittenShortReadBackTheSame() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    SpreadsheetGrid grid;
    QVERIFY(grid.load(file));
    const QByteArray bytes = grid.toCsv();
    const qsizetype headerEnd = bytes.indexOf('\n') + 1;
    QVERIFY2(bytes.sliced(headerEnd).startsWith(written), bytes.constData());
    SpreadsheetGrid again;
    QVERIFY(again.load(bytes));
    QCOMPARE(cells(again), cells(grid));
    QCOMPARE(again.toCsv(), bytes);
  }

  // A cell's size and beginning come without decoding all of it; the
  // beginning is cut only between whole characters.
  void textStartIsBounded_data() {
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("cut");
    QTest::newRow("fits") << QByteArray("abc") << 3 << QStringLiteral("abc") << false;
    QTest::newRow("ASCII cut") << QByteArray("abcdef") << 4 << QStringLiteral("abcd") << true;
    QTest::newRow("inside a two-byte character")
        << QByteArray("a\xC3\xA9z") << 2 << QStringLiteral("a") << true;
    QTest::newRow("after a two-byte character")
        << QByteArray("a\xC3\xA9z") << 3 << QString::fromUtf8("a\xC3\xA9") << true;
    QTest::newRow("inside an emoji")
        << QByteArray("x\xF0\x9F\x98\x80y") << 4 << QStringLiteral("x") << true;
    QTest::newRow("bytes that are not UTF-8") << QByteArray("\x80\x80\x80\x80\x80z") << 4
                                              << QString::fromUtf8("\x80\x80\x80\x80") << true;
  }
  void textStartIsBounded() {
    QFETCH(QByteArray, cell);
    QFETCH(int, maxBytes);
    QFETCH(QString, start);
    QFETCH(bool, cut);
    SpreadsheetGrid grid(
        {{QStringLiteral("A"), ColumnType::text}, {QStringLiteral("B"), ColumnType::text}}, 1);
    QVERIFY(grid.load("A|text,B|text\n," + cell + "\n"));
    QCOMPARE(grid.textBytes(0, 1), cell.size());
    QCOMPARE(grid.textBytes(0, 0), 0);
    bool wasCut = !cut;
    QCOMPARE(grid.textStart(0, 1, maxBytes, &wasCut), start);
    QCOMPARE(wasCut, cut);
  }

  // The revision tells a changed grid from one that is as it was read:
  // every change of cells, rows or columns counts, setting a text or a
  // column to what it already is does not.
  void revisionCountsChanges_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("changes");
    QTest::newRow("same text") << 0 << false;
    QTest::newRow("other text") << 1 << true;
    QTest::newRow("same column") << 2 << false;
    QTest::newRow("renamed column") << 3 << true;
    QTest::newRow("other kind") << 4 << true;
    QTest::newRow("insert row") << 5 << true;
    QTest::newRow("remove row") << 6 << true;
    QTest::newRow("insert column") << 7 << true;
    QTest::newRow("remove column") << 8 << true;
    QTest::newRow("refused removal") << 9 << false;
    QTest::newRow("cell of a removed row") << 10 << false;
  }
  void revisionCountsChanges() {
    QFETCH(int, operation);
    QFETCH(bool, changes);
    SpreadsheetGrid grid;
    QVERIFY(grid.load("A|text,B|image\nx,y\n"));
    SpreadsheetGrid single({{QStringLiteral("Only"), ColumnType::text}}, 1);
    SpreadsheetGrid& target = operation == 9 ? single : grid;
    const spreadsheet::CellId gone = grid.cellId(5, 0);
    if (operation == 10) grid.removeRow(5);
    const quint64 before = target.revision();
    switch (operation) {
      case 0:
        grid.setText(0, 0, QStringLiteral("x"));
        break;
      case 1:
        grid.setText(0, 0, QStringLiteral("z"));
        break;
      case 2:
        grid.setColumn(1, {QStringLiteral("B"), ColumnType::image});
        break;
      case 3:
        grid.setColumn(1, {QStringLiteral("C"), ColumnType::image});
        break;
      case 4:
        grid.setColumn(1, {QStringLiteral("B"), ColumnType::text});
        break;
      case 5:
        grid.insertRow(0);
        break;
      case 6:
        grid.removeRow(0);
        break;
      case 7:
        grid.insertColumn(0, {QStringLiteral("N"), ColumnType::text});
        break;
      case 8:
        grid.removeColumn(0);
        break;
      case 9:
        single.removeRow(0);
        single.removeColumn(0);
        break;
      case 10:
        QVERIFY(!grid.setText(gone, QStringLiteral("late")));
        break;
    }
    QCOMPARE(target.revision() != before, changes);
  }

  // A copy is a snapshot: changing one leaves the other as it was.
  void copiesAreIndependent() {
    SpreadsheetGrid grid;
    QVERIFY(grid.load("A|text\nx\n"));
    const SpreadsheetGrid copy = grid;
    grid.setText(0, 0, QStringLiteral("changed"));
    grid.insertColumn(0, {QStringLiteral("B"), ColumnType::text});
    QCOMPARE(copy.text(0, 0), QStringLiteral("x"));
    QCOMPARE(copy.columnCount(), 1);
  }
};

QTEST_GUILESS_MAIN(SpreadsheetGridTest)
#include "test_spreadsheet_grid.moc"
