// The rules every record form shares (date text, folder names, avatar
// address, whole numbers, column entries) and the spreadsheet grid file.
#include <QTest>

#include "model/json.h"
#include "model/spreadsheet_csv.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/record_rules.h"

using namespace vexo;
namespace csv = vexo::spreadsheet_csv;
namespace rules = vexo::record_rules;

using OptText = std::optional<QString>;
using OptNumber = std::optional<qint64>;
// Registers the optional types so they can be data-table columns and QFETCH targets.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(OptNumber)

namespace {

// Serialises a JSON value to text, so category data can be compared as a single string.
QString jsonText(const json::Value& value) { return QString::fromUtf8(json::write(value)); }

// Shared by every forbidden-character row, including control characters such as tab and DEL.
const QString kForbidden =
    QStringLiteral("A name cannot contain : * ? \" < > | or control characters.");
// Also expected for "...", which is neither "." nor "..", so the trailing-dot rule catches it.
const QString kTrailing = QStringLiteral("A name cannot end with a dot or a space.");

}  // namespace

class RecordRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { test::isolateUserFiles(); }

  void dateText() {
    // The day comes first, then the month, with no leading zeros, separated by slashes.
    QCOMPARE(rules::dateText(QDate(2024, 3, 5)), QStringLiteral("5/3/2024"));
    QCOMPARE(rules::dateText(QDate(2024, 12, 31)), QStringLiteral("31/12/2024"));
  }

  // reportsError separates two kinds of non-date. Text shaped like day/month/year with a part that
  // is not a number fills the error. A wrong shape, an impossible day or month, or an oversized
  // year only gives no date.
  void parseDateText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");  // invalid: none
    QTest::addColumn<bool>("reportsError");
    QTest::newRow("plain") << "5/3/2024" << QDate(2024, 3, 5) << false;
    QTest::newRow("leading zeros") << "05/03/2024" << QDate(2024, 3, 5) << false;
    // Only slashes separate the parts, so dashes give no date and no error.
    QTest::newRow("dashes") << "5-3-2024" << QDate() << false;
    QTest::newRow("four parts") << "1/2/3/4" << QDate() << false;
    QTest::newRow("no slash") << "today" << QDate() << false;
    QTest::newRow("not a number") << "5/x/2024" << QDate() << true;
    QTest::newRow("empty part") << "5//2024" << QDate() << true;
    // Three numeric parts that make no real date give nothing, but they raise no error either.
    QTest::newRow("31 February") << "31/2/2024" << QDate() << false;
    QTest::newRow("month 13") << "1/13/2024" << QDate() << false;
    // A year too large to read gives no date rather than an error.
    QTest::newRow("huge year") << "1/1/99999999999" << QDate() << false;
  }
  void parseDateText() {
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(bool, reportsError);
    QString error;
    const std::optional<QDate> read = rules::parseDateText(text, &error);
    // value_or(QDate()) turns "no date" into an invalid QDate, so it compares equal to the rows
    // whose expected date is QDate().
    QCOMPARE(read.value_or(QDate()), date);
    QCOMPARE(!error.isEmpty(), reportsError);
  }

  // nameRefusal returns no value for an acceptable name and the exact refusal text otherwise.
  void nameRefusal_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<OptText>("refusal");
    QTest::newRow("plain") << "Ann Lee" << OptText();
    // A slash is not refused by this rule, and neither are the surrounding blanks.
    QTest::newRow("slashes become _") << " Ann/Lee " << OptText();
    QTest::newRow("dots inside") << "v1.2 notes" << OptText();
    QTest::newRow("leading dot") << ".hidden" << OptText();
    QTest::newRow("unicode") << "Zoë 李" << OptText();
    // Reserved words must match exactly, ignoring case, in the part before the first dot. CONSOLE,
    // COM0 and COM10 therefore pass, while con.txt, Com1 and LPT9.tar.gz are refused.
    QTest::newRow("CONSOLE is a name") << "CONSOLE" << OptText();
    QTest::newRow("COM0 is a name") << "COM0" << OptText();
    QTest::newRow("COM10 is a name") << "COM10" << OptText();
    QTest::newRow("empty") << "" << OptText("A name cannot be blank.");
    QTest::newRow("blanks") << "   \t " << OptText("A name cannot be blank.");
    // Blanks are trimmed before the dot check, so " . " is refused as ".".
    QTest::newRow("dot") << " . " << OptText("A name cannot be \".\" or \"..\".");
    QTest::newRow("dot dot") << ".." << OptText("A name cannot be \".\" or \"..\".");
    QTest::newRow("colon") << "a:b" << OptText(kForbidden);
    QTest::newRow("star") << "a*" << OptText(kForbidden);
    QTest::newRow("question") << "why?" << OptText(kForbidden);
    QTest::newRow("quote") << "say \"hi\"" << OptText(kForbidden);
    QTest::newRow("less") << "a<b" << OptText(kForbidden);
    QTest::newRow("greater") << "a>b" << OptText(kForbidden);
    QTest::newRow("pipe") << "a|b" << OptText(kForbidden);
    QTest::newRow("tab inside") << "a\tb" << OptText(kForbidden);
    // The literal is split after \x7f because a hex escape swallows every following hex digit, and
    // b is one.
    QTest::newRow("DEL") << QStringLiteral(
                                "a\x7f"
                                "b")
                         << OptText(kForbidden);
    QTest::newRow("trailing dot") << "Ann." << OptText(kTrailing);
    QTest::newRow("dots only") << "..." << OptText(kTrailing);
    QTest::newRow("CON") << "CON"
                         << OptText("\"CON\" is reserved by Windows and cannot be used as a name.");
    QTest::newRow("con.txt") << "con.txt"
                             << OptText(
                                    "\"CON\" is reserved by Windows and cannot be used as a name.");
    // " nul " is trimmed first, and the refusal names the word in capitals whatever case it was
    // typed in.
    QTest::newRow("nul") << " nul "
                         << OptText("\"NUL\" is reserved by Windows and cannot be used as a name.");
    QTest::newRow("Com1") << "Com1"
                          << OptText(
                                 "\"COM1\" is reserved by Windows and cannot be used as a name.");
    QTest::newRow("LPT9.tar.gz")
        << "LPT9.tar.gz"
        << OptText("\"LPT9\" is reserved by Windows and cannot be used as a name.");
    // The blank before the dot is dropped before the word is matched, so "AUX " still counts as
    // AUX.
    QTest::newRow("AUX .txt")
        << "AUX .txt" << OptText("\"AUX\" is reserved by Windows and cannot be used as a name.");
    QTest::newRow("PRN") << "prn"
                         << OptText("\"PRN\" is reserved by Windows and cannot be used as a name.");
  }
  void nameRefusal() {
    QFETCH(QString, name);
    QFETCH(OptText, refusal);
    QCOMPARE(rules::nameRefusal(name), refusal);
  }

  // A column's or a folder's or file's own name: the record rule, with "|"
  // refused first for columns (the grid file's separator) and a path
  // separator refused for folders and files; a blank column is left to the
  // form.
  void columnAndEntryNames_data() {
    // Column and entry names are checked against the same expected texts, fixed below and reused
    // across rows.
    QTest::addColumn<bool>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<OptText>("refusal");
    const OptText pipe("A column name cannot contain \"|\"");
    const OptText separator("A name cannot contain / or \\.");
    const OptText con("\"CON\" is reserved by Windows and cannot be used as a name.");
    QTest::newRow("column plain") << true << "Blood pressure" << OptText();
    QTest::newRow("column blank") << true << "  " << OptText();
    // A slash is allowed in a column name; the entry rows refuse it.
    QTest::newRow("column slash") << true << "Dose/day" << OptText();
    QTest::newRow("column kind") << true << "Scan|image" << pipe;
    // "|" alone gets the pipe refusal and not the forbidden-character one, which shows the pipe
    // check runs first.
    QTest::newRow("column bar only") << true << "|" << pipe;
    QTest::newRow("column CON") << true << "con" << con;
    QTest::newRow("column star") << true << "a*b" << OptText(kForbidden);
    QTest::newRow("column trailing dot") << true << "Notes." << OptText(kTrailing);
    QTest::newRow("entry plain") << false << "scan 2024.jpg" << OptText();
    QTest::newRow("entry slash") << false << "a/b" << separator;
    QTest::newRow("entry backslash") << false << "a\\b" << separator;
    QTest::newRow("entry CON with extension") << false << "CON.pdf" << con;
    QTest::newRow("entry trailing dot") << false << "x." << OptText(kTrailing);
    // A blank entry name takes the record rule's blank refusal, unlike the blank column above.
    QTest::newRow("entry blank") << false << "" << OptText("A name cannot be blank.");
  }
  void columnAndEntryNames() {
    QFETCH(bool, column);
    QFETCH(QString, name);
    QFETCH(OptText, refusal);
    QCOMPARE(column ? rules::columnNameRefusal(name) : rules::entryNameRefusal(name), refusal);
  }

  void sameFolderIgnoresCase() {
    // Case folding covers non-ASCII letters too. Any other difference, in the name or in the
    // doctor part, keeps the folders apart.
    QVERIFY(rules::sameFolder("12/Ann_Lee", "12/ann_lee"));
    QVERIFY(rules::sameFolder("12/ÄRZTE", "12/ärzte"));
    QVERIFY(!rules::sameFolder("12/Ann", "12/Anne"));
    QVERIFY(!rules::sameFolder("12/Ann", "13/Ann"));
  }

  // Only an optional sign followed by ASCII digits parses. Blanks, exponents, fractions, a hex
  // prefix and other scripts' digits are refused, and so is any value outside qint64.
  void wholeNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptNumber>("number");
    QTest::newRow("5") << "5" << OptNumber(5);
    QTest::newRow("-5") << "-5" << OptNumber(-5);
    QTest::newRow("+7") << "+7" << OptNumber(7);
    QTest::newRow("leading zeros") << "007" << OptNumber(7);
    // Both qint64 limits are accepted exactly; one past the maximum gives no value rather than
    // wrapping.
    QTest::newRow("largest") << "9223372036854775807" << OptNumber(9223372036854775807LL);
    QTest::newRow("smallest") << "-9223372036854775808"
                              << OptNumber(std::numeric_limits<qint64>::min());
    QTest::newRow("too large") << "9223372036854775808" << OptNumber();
    QTest::newRow("blank before") << " 5" << OptNumber();
    QTest::newRow("blank after") << "5 " << OptNumber();
    QTest::newRow("exponent") << "1e2" << OptNumber();
    QTest::newRow("fraction") << "5.0" << OptNumber();
    QTest::newRow("empty") << "" << OptNumber();
    QTest::newRow("sign only") << "-" << OptNumber();
    QTest::newRow("hex") << "0x10" << OptNumber();
    QTest::newRow("arabic digits") << "٥" << OptNumber();
  }
  void wholeNumber() {
    QFETCH(QString, text);
    QFETCH(OptNumber, number);
    QCOMPARE(rules::wholeNumber(text), number);
  }

  void avatarAddresses() {
    // The origin is read from the environment through AppSettings, which must be reloaded after
    // each change; the trailing slash is dropped.
    qputenv("VEXO_AVATAR_ORIGIN", "https://avatars.example.test/");
    AppSettings::instance().reload();
    QCOMPARE(rules::avatarOrigin(), QStringLiteral("https://avatars.example.test"));
    // Unencoded, the name is appended as typed, & and blank included. Encoded, "&" becomes %26 and
    // a blank becomes %20.
    QCOMPARE(rules::avatarFallback("A&B Lee", false),
             QStringLiteral("https://avatars.example.test/api/?name=A&B Lee"));
    QCOMPARE(rules::avatarFallback("A&B", true),
             QStringLiteral("https://avatars.example.test/api/?name=A%26B"));
    QCOMPARE(rules::avatarFallback("Q 1", true),
             QStringLiteral("https://avatars.example.test/api/?name=Q%201"));
    QVERIFY(rules::isAvatarServiceUrl("https://avatars.example.test/api/?name=Ann"));
    // The unencoded fallback of a name with blanks or a "#" is the service's too.
    QVERIFY(rules::isAvatarServiceUrl(rules::avatarFallback("Ann Lee", false)));
    QVERIFY(rules::isAvatarServiceUrl(rules::avatarFallback("Ann #2 <x>", false)));
    // The host is matched ignoring case, and the default https port is accepted. Plain http, a
    // longer host, user info before the host, another path and a bare path are all refused.
    QVERIFY(rules::isAvatarServiceUrl("https://AVATARS.example.test:443/api/?name=Ann"));
    QVERIFY(!rules::isAvatarServiceUrl("http://avatars.example.test/api/?name=Ann"));
    QVERIFY(!rules::isAvatarServiceUrl("https://avatars.example.test.evil.test/api/?name=Ann"));
    QVERIFY(!rules::isAvatarServiceUrl("https://avatars.example.test@evil.test/api/?name=A"));
    QVERIFY(!rules::isAvatarServiceUrl("https://avatars.example.test/pictures/ann.png"));
    QVERIFY(!rules::isAvatarServiceUrl("/api/?name=Ann"));

    // No setting: no origin of our own, and nothing is taken for the service.
    qunsetenv("VEXO_AVATAR_ORIGIN");
    AppSettings::instance().reload();
    QCOMPARE(rules::avatarOrigin(), QString());
    // Without an origin the fallback is a bare path.
    QCOMPARE(rules::avatarFallback("Ann", false), QStringLiteral("/api/?name=Ann"));
    QVERIFY(!rules::isAvatarServiceUrl("/api/?name=Ann"));
    // The host configured above no longer counts once the setting is gone.
    QVERIFY(!rules::isAvatarServiceUrl("https://avatars.example.test/api/?name=Ann"));
  }

  void uriComponentAsTheWebEncodesIt() {
    // Unreserved marks stay as they are. Every other character is percent-encoded by its UTF-8
    // bytes, so é becomes two escapes and € becomes three.
    QCOMPARE(rules::uriComponent("aZ09-_.!~*'()"), QStringLiteral("aZ09-_.!~*'()"));
    QCOMPARE(rules::uriComponent("a b&c=d/e?f#g+h"),
             QStringLiteral("a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh"));
    QCOMPARE(rules::uriComponent("é€"), QStringLiteral("%C3%A9%E2%82%AC"));
  }

  void categoryData() {
    // Ids are input positions, so a skipped blank input leaves a gap: "Age" keeps id 2. Texts are
    // trimmed, and inputs that are blank after trimming are dropped.
    QCOMPARE(jsonText(rules::categoryDataFromInputs({"Name", "", " Age "})),
             QStringLiteral(R"([{"id":0,"text":"Name"},{"id":2,"text":"Age"}])"));
    QCOMPARE(jsonText(rules::categoryDataFromInputs({"Name", "Age"})),
             QStringLiteral(R"([{"id":0,"text":"Name"},{"id":1,"text":"Age"}])"));
    QCOMPARE(jsonText(rules::categoryDataFromInputs({" ", ""})), QStringLiteral("[]"));

    const auto inputs = [](const char* text) {
      return rules::inputsFromCategoryData(json::parse(QByteArray(text)));
    };
    QCOMPARE(inputs(R"([{"id":0,"text":"Name","type":"image"},{"id":2,"text":"Age"}])"),
             (QStringList{"Name", "Age"}));
    // Non-objects, objects without text and objects whose text is not a string are dropped. An
    // object with string text is kept even without an id, and any extra "type" key is ignored.
    QCOMPARE(inputs(R"([1,"x",{"id":3},{"text":5},{"text":"Kept"}])"), QStringList{"Kept"});
    // Input that yields nothing (a non-array, an empty array, a null value) gives a single empty
    // input, not an empty list.
    QCOMPARE(inputs(R"({"text":"x"})"), QStringList{QString()});
    QCOMPARE(inputs(R"([])"), QStringList{QString()});
    QCOMPARE(rules::inputsFromCategoryData(json::Value()), QStringList{QString()});
  }

  // ---- The grid file ----------------------------------------------------------

  void escape_data() {
    // A value is quoted only when it holds a comma, a quote or a line feed, and inner quotes are
    // doubled; blanks, tabs and CR stay bare.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "Ann"
                           << "Ann";
    QTest::newRow("blanks kept bare") << "  Ann\t\r"
                                      << "  Ann\t\r";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quotes") << "say \"hi\""
                            << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "a\nb"
                               << "\"a\nb\"";
    QTest::newRow("empty") << ""
                           << "";
  }
  void escape() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(csv::escape(value), written);
  }

  void generateWritesHeaderAndEveryRow() {
    // Each header field is name|type, escaped as one field, so the column "a,b" is written as
    // "a,b|text" in quotes.
    const QList<csv::ColumnConfig> columns = {{"Name", csv::ColumnType::text},
                                              {"Photo", csv::ColumnType::image},
                                              {"a,b", csv::ColumnType::text}};
    // Cells past the column count are dropped ("extra"), and a short row is written with only its
    // own cells.
    const QList<QStringList> rows = {{"Ann", "file:///x/images/img_1.jpg", "1"},
                                     {"", "", ""},
                                     {"only one"},
                                     {"q\"", "x", "y", "extra"}};
    QCOMPARE(csv::generate(columns, rows), QStringLiteral("Name|text,Photo|image,\"a,b|text\"\n"
                                                          "Ann,file:///x/images/img_1.jpg,1\n"
                                                          ",\n"
                                                          "only one\n"
                                                          "\"q\"\"\",x,y\n"));
  }

  // Every cell survives the round trip except padding. The padding is written bare and read back
  // trimmed, so "  padded  " returns as "padded".
  void roundTripsAwkwardCells() {
    const QList<csv::ColumnConfig> columns = {{"Text", csv::ColumnType::text},
                                              {"Pic", csv::ColumnType::image}};
    const QList<QStringList> rows = {
        {"a,b", "say \"hi\""}, {"line\nbreak", "\"\""}, {"  padded  ", ""}, {"tab\tinside", ",,,"}};
    const std::optional<csv::Grid> grid = csv::read(csv::generate(columns, rows));
    QVERIFY(grid);
    QCOMPARE(grid->columns, columns);
    const QList<QStringList> expected = {
        {"a,b", "say \"hi\""}, {"line\nbreak", "\"\""}, {"padded", ""}, {"tab\tinside", ",,,"}};
    QCOMPARE(grid->rows, expected);
  }

  // Records split on LF, with a CR before an LF dropped, and lines of only blanks vanish. A quote
  // toggles quoting anywhere in a field, and each field is trimmed of Unicode blanks and a leading
  // BOM.
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("records");
    using Rows = QList<QStringList>;
    QTest::newRow("empty") << "" << Rows{};
    QTest::newRow("blank lines") << "\n  \n\t\n" << Rows{};
    QTest::newRow("two lines") << "a,b\nc,d\n" << Rows{{"a", "b"}, {"c", "d"}};
    QTest::newRow("CRLF reads like LF") << "a,b\r\nc,d\r\n" << Rows{{"a", "b"}, {"c", "d"}};
    QTest::newRow("lone CR does not split") << "a\rb" << Rows{{"a\rb"}};
    QTest::newRow("last line without LF") << "a\nb" << Rows{{"a"}, {"b"}};
    QTest::newRow("quoted LF continues the record")
        << "\"x\ny\",z\nw" << Rows{{"x\ny", "z"}, {"w"}};
    QTest::newRow("trailing comma") << "a," << Rows{{"a", ""}};
    // The comma sits between the two quotes, so it is kept: the text reads as "abc,de", then "f".
    QTest::newRow("quote flips mid-field") << "ab\"c,d\"e,f" << Rows{{"abc,de", "f"}};
    QTest::newRow("doubled quote") << "\"a\"\"b\"" << Rows{{"a\"b"}};
    QTest::newRow("BOM and blanks trimmed")
        << QStringLiteral("\uFEFFName|text , \u00A0x\u2003\n") << Rows{{"Name|text", "x"}};
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, records);
    QCOMPARE(csv::parse(text), records);
  }

  // The kind is image only when the part after the first bar is exactly "image". Other case, a
  // leading blank or a missing kind all mean text, a third part is ignored, and the whole field is
  // trimmed first.
  void readHeader_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("image");
    QTest::newRow("image") << "Photo|image"
                           << "Photo" << true;
    QTest::newRow("text") << "Name|text"
                          << "Name" << false;
    QTest::newRow("Image capitalised") << "Photo|Image"
                                       << "Photo" << false;
    QTest::newRow("no bar") << "Photo"
                            << "Photo" << false;
    QTest::newRow("nothing after bar") << "Photo|"
                                       << "Photo" << false;
    QTest::newRow("third part ignored") << "Photo|image|extra"
                                        << "Photo" << true;
    QTest::newRow("blank before kind") << "Photo| image"
                                       << "Photo" << false;
    QTest::newRow("padded field") << "  Photo|image  "
                                  << "Photo" << true;
  }
  void readHeader() {
    QFETCH(QString, header);
    QFETCH(QString, name);
    QFETCH(bool, image);
    // A header line alone yields a grid with one column and no rows.
    const std::optional<csv::Grid> grid = csv::read(header + QStringLiteral("\n"));
    QVERIFY(grid);
    QCOMPARE(grid->columns.size(), 1);
    QCOMPARE(grid->columns.first().name, name);
    QCOMPARE(grid->columns.first().type == csv::ColumnType::image, image);
    QVERIFY(grid->rows.isEmpty());
  }

  void readWithoutRecordsGivesNoGrid() {
    // When no records remain once blanks and the BOM are dropped, read returns no grid at all, not
    // an empty one.
    QVERIFY(!csv::read(QString()));
    QVERIFY(!csv::read(QStringLiteral("\n \r\n\uFEFF\n")));
  }

  // A path ending in .csv, .xlsx or .xls, in any case, is already the file. Any other path is a
  // record folder and gets data.csv appended, even when ".csv" appears inside the name.
  void gridFilePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::newRow("record folder") << "12/Sheet"
                                   << "12/Sheet/data.csv";
    QTest::newRow("csv") << "/home/u/sync/S/b.CSV"
                         << "/home/u/sync/S/b.CSV";
    QTest::newRow("xlsx") << "12/Book.Xlsx"
                          << "12/Book.Xlsx";
    QTest::newRow("xls") << "12/old.xls"
                         << "12/old.xls";
    QTest::newRow("csv inside the name") << "12/a.csv.bak"
                                         << "12/a.csv.bak/data.csv";
  }
  void gridFilePath() {
    QFETCH(QString, path);
    QFETCH(QString, file);
    QCOMPARE(csv::gridFilePath(path), file);
  }
};

// Builds the runner that executes every private slot, with each _data slot feeding its test.
QTEST_MAIN(RecordRulesTest)
#include "test_record_rules.moc"
