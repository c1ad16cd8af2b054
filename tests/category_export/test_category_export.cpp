// The export of a category's records into an XLSX workbook, read back the way
// a spreadsheet program would (openpyxl) and checked cell by cell.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "controller/category_export.h"
#include "services/documents/xlsx_workbook.h"
#include "support/test_files.h"
#include "support/test_support.h"
#include "utils/log.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace vexo;
using namespace vexo::category_export;

namespace {

ListPatientsResponse responseOf(const char* data) {
  const QByteArray text = QByteArray(R"({"meta":{"success":true},"data":)") + data + "}";
  return ListPatientsResponse::fromJson(json::parse(text).toObject());
}

// What a reader sees in the workbook at `path` (see read_workbook.py).
QJsonObject readBack(const QString& path) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VEXO_WORKBOOK_READER), path});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    qWarning().noquote() << python.readAllStandardError();
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QList<uint> units(const char* text) {
  QList<uint> out;
  for (const char* c = text; *c; ++c) out.append(uint(static_cast<unsigned char>(*c)));
  return out;
}

Outcome runExport(const QString& dir, const QString& title, const ListPatientsResponse& patients) {
  return test::await(exportPatients(dir, title, patients));
}

// Two records whose column lists differ in length and ids, with the values
// a spreadsheet program could misread: a leading zero, a formula-like text,
// a line feed, a missing disease, age and date.
const char* kRecords = R"([
  {"id":1,"name_of_patient":"Ana","phone_of_patient":"0123","sex":"F",
   "disease":{"id":4,"title":"Flu"},"date_of_registration":"5/3/2024","age":42,
   "category_data":[{"id":3,"text":"x"},{"id":"k","text":5},{"id":7,"text":"=1+1"},
                    {"id":8,"text":"line one\nline two"},{"id":9,"text":null}]},
  {"id":2,"name_of_patient":"+44 Bo","phone_of_patient":"@home","age":null,
   "category_data":[{"id":9,"text":"y"}]},
  {"id":3,"name_of_patient":"-Cy","category_data":[{"id":1,"text":"a"},{"id":2,"text":"b"},
   {"id":3,"text":"c"},{"id":4,"text":"d"},{"id":5,"text":"e"},{"id":6,"text":"f"},{"id":7,"text":2.5}]}
])";

}  // namespace

class TestCategoryExport : public QObject {
  Q_OBJECT

 private slots:
  void rowsFollowTheFirstRecordsHeadersAndPositions() {
    const QList<Row> rows = buildRows(responseOf(kRecords).data);
    QCOMPARE(rows.size(), 3);
    const Row& first = rows[0];
    QCOMPARE(first.size(), 11);
    const QStringList fixed = {"Patient Name", "Mobile Number",        "Gender",
                               "Disease",      "Date Of Registration", "Age"};
    for (int c = 0; c < 6; ++c) QCOMPARE(first[c].header, fixed[c]);
    QCOMPARE(first[1].value, QVariant(QStringLiteral("0123")));
    QCOMPARE(first[3].value, QVariant(QStringLiteral("Flu")));
    QCOMPARE(first[5].value, QVariant(qint64(42)));
    QCOMPARE(first[6], (Cell{"3", QStringLiteral("x")}));
    QCOMPARE(first[7], (Cell{"k", qint64(5)}));
    QVERIFY(!first[10].value.isValid());  // a null text is no value

    // The second record's id 9 sits at position 0: header "3" (the first
    // record's), value "y"; its missing fields are no values.
    const Row& second = rows[1];
    QCOMPARE(second.size(), 7);
    QCOMPARE(second[6], (Cell{"3", QStringLiteral("y")}));
    for (int c : {2, 3, 4, 5}) QVERIFY2(!second[c].value.isValid(), qPrintable(fixed[c]));

    // More columns than the first record: the extra ones have no header.
    const Row& third = rows[2];
    QCOMPARE(third.size(), 13);
    QVERIFY(third[11].header.isNull());
    QCOMPARE(third[12].value, QVariant(2.5));
    QVERIFY(buildRows({}).isEmpty());
  }

  void targetNameIsSafeOnEverySystem_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    QTest::newRow("separators") << "A/B\\C"
                                << "A_B_C.xlsx";
    QTest::newRow("refused by Windows") << "a:b*c?d\"e<f>g|h"
                                        << "a_b_c_d_e_f_g_h.xlsx";
    QTest::newRow("control characters") << "x\ty\nz\x01"
                                        << "x_y_z_.xlsx";
    QTest::newRow("trailing dot and space") << "Notes. "
                                            << "Notes__.xlsx";
    QTest::newRow("inner dots kept") << "v1.2 list"
                                     << "v1.2 list.xlsx";
    QTest::newRow("device name") << "CON"
                                 << "_CON.xlsx";
    QTest::newRow("device name any case, with extension") << "nul.txt"
                                                          << "_nul.txt.xlsx";
    QTest::newRow("numbered device") << "com1"
                                     << "_com1.xlsx";
    QTest::newRow("device with spaces before the dot") << "lpt9 .a"
                                                       << "_lpt9 .a.xlsx";
    QTest::newRow("not a device") << "COM10"
                                  << "COM10.xlsx";
    QTest::newRow("device-like prefix") << "Consult"
                                        << "Consult.xlsx";
    QTest::newRow("empty title") << ""
                                 << "_.xlsx";
    QTest::newRow("unicode kept") << "Ärzte – Kardio"
                                  << "Ärzte – Kardio.xlsx";
  }
  void targetNameIsSafeOnEverySystem() {
    QFETCH(QString, title);
    QFETCH(QString, file);
    QCOMPARE(targetPath(QStringLiteral("/home/u/Downloads"), title), "/home/u/Downloads/" + file);
  }

  void workbookReadsBackAsBuilt() {
    QTemporaryDir dir;
    QStringList logged;
    setLogSink([&](const QString& line) { logged.append(line); });
    const Outcome outcome =
        runExport(dir.path(), QStringLiteral("Cardio/2024"), responseOf(kRecords));
    setLogSink({});
    QVERIFY2(outcome.written, qPrintable(outcome.error));
    const QString target = dir.path() + QStringLiteral("/Cardio_2024.xlsx");
    QCOMPARE(outcome.path, target);
    const int at = int(logged.indexOf(QStringLiteral("DOWNLOADING")));
    QVERIFY(at >= 0 && at + 1 < logged.size());
    QCOMPARE(logged[at + 1], target);

    const QJsonObject book = readBack(target);
    QCOMPARE(book["sheets"].toArray(), QJsonArray({"Sheet1"}));
    QVERIFY(book["shared_strings"].toBool());
    QVERIFY(!book["inline_strings"].toBool());
    QVERIFY(!book["has_formula"].toBool());
    const QJsonObject cells = book["cells"].toObject();
    auto cell = [&](const char* ref) { return cells[QLatin1String(ref)].toObject(); };
    auto check = [&](const char* ref, const QJsonValue& value, const char* type) {
      const QJsonObject c = cell(ref);
      QVERIFY2(c["value"] == value, ref);
      QVERIFY2(c["type"].toString() == QLatin1String(type), ref);
    };

    // Headers: the fixed six, then the first record's ids as texts.
    check("A1", "Patient Name", "s");
    check("E1", "Date Of Registration", "s");
    check("F1", "Age", "s");
    check("G1", "3", "s");
    check("H1", "k", "s");
    check("K1", "9", "s");
    // Values: texts stay texts (leading zero, formula-like), numbers are numbers.
    check("B2", "0123", "s");
    check("D2", "Flu", "s");
    check("E2", "5/3/2024", "s");
    check("F2", 42, "n");
    check("G2", "x", "s");
    check("H2", 5, "n");
    check("I2", "=1+1", "s");
    check("A3", "+44 Bo", "s");
    check("B3", "@home", "s");
    check("G3", "y", "s");
    check("A4", "-Cy", "s");
    check("M4", 2.5, "n");
    // No cell at all for a value that is none.
    const QJsonArray raw = book["raw_cells"].toArray();
    for (const char* none : {"K2", "C3", "D3", "E3", "F3", "H3", "B4"})
      QVERIFY2(!raw.contains(QLatin1String(none)), none);
    // Wrap on a text with a line feed, and on no other data cell.
    QVERIFY(cell("J2")["wrap"].toBool());
    QCOMPARE(cell("J2")["value"].toString(), QStringLiteral("line one\nline two"));
    QVERIFY(!cell("G2")["wrap"].toBool());

    // The heading style on A1:L1, and nowhere else (M1 holds the third
    // record's column without a header, so no cell; M4 is data).
    for (int col = 0; col < 12; ++col) {
      const QString ref = QChar('A' + col) + QStringLiteral("1");
      const QJsonObject c = cells[ref].toObject();
      QVERIFY2(c["bold"].toBool() && c["wrap"].toBool() && c["align"] == "left", qPrintable(ref));
      QCOMPARE(c["style"].toString(), QStringLiteral("HeadingStyle"));
    }
    QCOMPARE(book["named_styles"].toArray(), QJsonArray({"Normal", "HeadingStyle"}));
    for (auto it = cells.begin(); it != cells.end(); ++it)
      if (!it.key().endsWith(QLatin1Char('1')) || it.key().size() > 2)
        QVERIFY2(it.value().toObject()["style"] == "Normal", qPrintable(it.key()));
    QVERIFY(!raw.contains(QLatin1String("M1")));
    for (const char* plain : {"A2", "B2", "F2", "M4"})
      QVERIFY2(!cell(plain)["bold"].toBool(), plain);

    // Widths of A to E fitted to the headers, the rest default.
    const QJsonObject widths = book["widths"].toObject();
    QCOMPARE(widths.keys(), QStringList({"A", "B", "C", "D", "E"}));
    QVERIFY(widths["E"].toDouble() >= 20);  // "Date Of Registration"
    QVERIFY(widths["C"].toDouble() < widths["E"].toDouble());
  }

  // A record text reads back character for character, whatever it holds:
  // what XML cannot carry is stored in the format's "_xHHHH_" form, and a
  // text that merely looks like that form stays literal.
  void anyTextReadsBackAsWritten_data() {
    QTest::addColumn<QList<uint>>("sent");  // UTF-16 units, as the backend's JSON escapes them
    QTest::addColumn<QList<uint>>("read");  // code points, as a reader gives them back
    using L = QList<uint>;
    QTest::newRow("U+FFFE") << L{'a', 0xFFFE, 'b'} << L{'a', 0xFFFE, 'b'};
    QTest::newRow("U+FFFF") << L{0xFFFF} << L{0xFFFF};
    QTest::newRow("lone high surrogate") << L{'x', 0xD800, 'y'} << L{'x', 0xD800, 'y'};
    QTest::newRow("lone low surrogate") << L{0xDC00} << L{0xDC00};
    QTest::newRow("surrogate pair") << L{0xD83D, 0xDE00} << L{0x1F600};
    QTest::newRow("control characters") << L{0x0B, 0, 0x1F} << L{0x0B, 0, 0x1F};
    QTest::newRow("tab, carriage return, line feed")
        << L{'a', 9, 'b', 13, 10, 'c'} << L{'a', 9, 'b', 13, 10, 'c'};
    QTest::newRow("literal escape") << units("_x0041_") << units("_x0041_");
    QTest::newRow("literal escape, lower case") << units("_x00e9__x") << units("_x00e9__x");
    QTest::newRow("escape of the underscore itself")
        << units("_x005F_x0041_") << units("_x005F_x0041_");
    QTest::newRow("not an escape") << units("_x004_ _xZZZZ_") << units("_x004_ _xZZZZ_");
    // The stored form is cut at the most a cell holds, never inside an escape.
    QTest::newRow("escape past the cell's limit")
        << L(32765, uint('a')) + L{0xFFFE} << L(32765, uint('a'));
  }
  void anyTextReadsBackAsWritten() {
    QFETCH(QList<uint>, sent);
    QFETCH(QList<uint>, read);
    QByteArray text;
    for (uint unit : sent)
      text += QByteArray("\\u") + QByteArray::number(unit, 16).rightJustified(4, '0');
    QTemporaryDir dir;
    const QByteArray records =
        "[{\"name_of_patient\":\"A\",\"category_data\":[{\"id\":1,\"text\":\"" + text + "\"}]}]";
    const Outcome outcome = runExport(dir.path(), "Texts", responseOf(records.constData()));
    QVERIFY2(outcome.written, qPrintable(outcome.error));
    const QJsonObject book = readBack(outcome.path);
    QVERIFY2(!book.isEmpty(), "the workbook could not be read");
    QList<uint> got;
    for (const QJsonValue& point : book["cells"].toObject()["G2"].toObject()["points"].toArray())
      got.append(uint(point.toInteger()));
    QCOMPARE(got, read);
    QCOMPARE(book["cells"].toObject()["A2"].toObject()["value"].toString(), QStringLiteral("A"));
  }

  // A category too big to hold every cell is written a row at a time: its
  // texts stand inline in their cells, and a reader sees every cell as it
  // was built, special texts included.
  void bigExportHoldsTheSameCells() {
    const QStringList special = {"=1+1",       "0123",    "+44 7",      "line one\\nline two",
                                 "\\u0001ctl", "_x0041_", "  padded  ", "Überweisung 血液"};
    QByteArray records = "[";
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
      if (i > 0) records += ',';
      records += "{\"name_of_patient\":\"Patient " + QByteArray::number(i) +
                 "\",\"phone_of_patient\":\"0" + QByteArray::number(700000000 + i) +
                 "\",\"age\":" + (i % 7 ? QByteArray::number(20 + i % 60) : "null") +
                 ",\"category_data\":[";
      for (int k = 0; k < 30; ++k) {
        if (k > 0) records += ',';
        QByteArray text;
        if (k % 5 == 0)
          text = QByteArray::number(qint64(i) * 7 + k);
        else if (k % 5 == 4 && i % 3 == 0)
          text = "null";
        else if (k == 1 && i < special.size())
          text = '"' + special[i].toUtf8() + '"';
        else
          text = "\"value " + QByteArray::number(i % 500) + '-' + QByteArray::number(k) + '"';
        records += "{\"id\":" + QByteArray::number(k + 1) + ",\"text\":" + text + '}';
      }
      records += "]}";
    }
    records += ']';
    const ListPatientsResponse patients = responseOf(records.constData());
    QTemporaryDir dir;
    const Outcome outcome = runExport(dir.path(), "Big", patients);
    QVERIFY2(outcome.written, qPrintable(outcome.error));
    const QJsonObject book = readBack(outcome.path);
    QVERIFY2(!book.isEmpty(), "the workbook could not be read");
    QVERIFY(book["inline_strings"].toBool());
    QVERIFY(!book["shared_strings"].toBool());
    QVERIFY(!book["has_formula"].toBool());
    QCOMPARE(book["named_styles"].toArray(), QJsonArray({"Normal", "HeadingStyle"}));
    QCOMPARE(book["widths"].toObject().keys(), QStringList({"A", "B", "C", "D", "E"}));

    const QJsonObject cells = book["cells"].toObject();
    QSet<QString> raw;
    for (const QJsonValue& ref : book["raw_cells"].toArray()) raw.insert(ref.toString());
    auto column = [](int c) {
      QString letters;
      for (int n = c + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar('A' + (n - 1) % 26));
      return letters;
    };
    QCOMPARE(cells["A1"].toObject()["value"].toString(), QStringLiteral("Patient Name"));
    QCOMPARE(cells["G1"].toObject()["value"].toString(), QStringLiteral("1"));
    QCOMPARE(cells["L1"].toObject()["style"].toString(), QStringLiteral("HeadingStyle"));
    QCOMPARE(cells["M1"].toObject()["style"].toString(), QStringLiteral("Normal"));
    const QList<Row> rows = buildRows(patients.data);
    QCOMPARE(rows.size(), count);
    for (int r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < rows[r].size(); ++c) {
        const QString ref = column(c) + QString::number(r + 2);
        const QVariant& value = rows[r][c].value;
        if (!value.isValid()) {
          QVERIFY2(!raw.contains(ref), qPrintable(ref));
          continue;
        }
        const QJsonObject cell = cells[ref].toObject();
        if (value.typeId() == QMetaType::QString) {
          QVERIFY2(cell["type"] == "s", qPrintable(ref));
          QList<uint> points;
          for (const QJsonValue& p : cell["points"].toArray()) points.append(uint(p.toInteger()));
          QVERIFY2(points == value.toString().toUcs4(), qPrintable(ref));
          QCOMPARE(cell["wrap"].toBool(), value.toString().contains('\n'));
        } else {
          QVERIFY2(cell["type"] == "n", qPrintable(ref));
          QVERIFY2(cell["value"].toDouble() == value.toDouble(), qPrintable(ref));
        }
      }
    }
  }

  // Written a row at a time, a cell of a row already written out fails the
  // workbook rather than going missing.
  void rowByRowWorkbookRefusesAnEarlierRow() {
    QTemporaryDir dir;
    XlsxWorkbook book(dir.filePath("rows.xlsx"), XlsxWorkbook::Rows::inOrder);
    book.writeText(0, 0, QStringLiteral("a"));
    book.writeText(2, 1, QStringLiteral("c"));
    book.writeNumber(2, 0, 3);
    book.writeText(1, 0, QStringLiteral("b"));
    QVERIFY(!book.close().isEmpty());
  }

  void headingStyleCoversTwelveColumnsOnly() {
    QTemporaryDir dir;
    // Six columns: G1..L1 carry the style with no text; a thirteenth header does not.
    Outcome narrow = runExport(dir.path(), "narrow", responseOf(R"([{"name_of_patient":"A"}])"));
    QVERIFY2(narrow.written, qPrintable(narrow.error));
    QJsonObject cells = readBack(narrow.path)["cells"].toObject();
    QVERIFY(cells["L1"].toObject()["bold"].toBool());
    QVERIFY(cells["G1"].toObject()["value"].isNull());
    QVERIFY(!cells.contains("M1"));

    Outcome wide =
        runExport(dir.path(), "wide", responseOf(R"([{"name_of_patient":"A","category_data":[
        {"id":1,"text":"a"},{"id":2,"text":"b"},{"id":3,"text":"c"},{"id":4,"text":"d"},
        {"id":5,"text":"e"},{"id":6,"text":"f"},{"id":"m","text":"g"}]}])"));
    QVERIFY2(wide.written, qPrintable(wide.error));
    cells = readBack(wide.path)["cells"].toObject();
    QCOMPARE(cells["M1"].toObject()["value"].toString(), QStringLiteral("m"));
    QVERIFY(!cells["M1"].toObject()["bold"].toBool());
    QVERIFY(cells["L1"].toObject()["bold"].toBool());
  }

  // A second export goes beside the first under a new name, as a browser
  // names a second download; the first, with the doctor's edits, stays.
  void anotherExportGoesBesideTheFirst() {
    QTemporaryDir dir;
    const Outcome first = runExport(dir.path(), "Cat", responseOf(kRecords));
    QVERIFY2(first.written, qPrintable(first.error));
    QCOMPARE(first.path, dir.filePath("Cat.xlsx"));
    QFile edited(first.path);
    QVERIFY(edited.open(QIODevice::Append));
    edited.write("the doctor's edit");
    edited.close();
    const QByteArray firstBytes = test::readFile(first.path);

    const Outcome again =
        runExport(dir.path(), "Cat", responseOf(R"([{"name_of_patient":"Only"}])"));
    QVERIFY2(again.written, qPrintable(again.error));
    QCOMPARE(again.path, dir.filePath("Cat (2).xlsx"));
    QCOMPARE(test::readFile(first.path), firstBytes);
    const QJsonObject cells = readBack(again.path)["cells"].toObject();
    QCOMPARE(cells["A2"].toObject()["value"].toString(), QStringLiteral("Only"));
    QVERIFY(!cells.contains("A3"));

#ifndef Q_OS_WIN
    // Saved like any other file of the user's (umask 022: readable by all),
    // not with the private mode of the temporary file it was written as.
    const mode_t before = ::umask(022);
#endif
    const Outcome third = runExport(dir.path(), "Cat", responseOf(kRecords));
#ifndef Q_OS_WIN
    ::umask(before);
#endif
    QVERIFY(third.written);
    QCOMPARE(third.path, dir.filePath("Cat (3).xlsx"));
#ifndef Q_OS_WIN
    const QFileDevice::Permissions mode = QFileInfo(third.path).permissions();
    QVERIFY(mode.testFlag(QFileDevice::ReadGroup) && mode.testFlag(QFileDevice::ReadOther));
    QVERIFY(!mode.testFlag(QFileDevice::WriteOther));
#endif
    // No leftover of the writing beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"Cat (2).xlsx", "Cat (3).xlsx", "Cat.xlsx"}));
  }

  // Whatever stands at a name (a file, a folder, a link to nothing, a copy
  // already numbered) is left as it is, and the workbook takes the next
  // free name.
  void whatStandsAtTheNameIsKept_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("written");
    QTest::newRow("a file") << QStringList{"Cat.xlsx"} << QStringList{} << QStringList{}
                            << "Cat (2).xlsx";
    QTest::newRow("a folder") << QStringList{} << QStringList{"Cat.xlsx"} << QStringList{}
                              << "Cat (2).xlsx";
    QTest::newRow("a link to nothing")
        << QStringList{} << QStringList{} << QStringList{"Cat.xlsx"} << "Cat (2).xlsx";
    QTest::newRow("numbered copies")
        << QStringList{"Cat.xlsx", "Cat (2).xlsx", "Cat (4).xlsx"} << QStringList{}
        << QStringList{"Cat (3).xlsx"} << "Cat (5).xlsx";
    QTest::newRow("only a numbered copy")
        << QStringList{"Cat (2).xlsx"} << QStringList{} << QStringList{} << "Cat.xlsx";
  }
  void whatStandsAtTheNameIsKept() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, links);
    QFETCH(QString, written);
    QTemporaryDir dir;
    for (const QString& name : files) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("the doctor's " + name.toUtf8());
    }
    for (const QString& name : folders) {
      QVERIFY(QDir(dir.path()).mkdir(name));
      QVERIFY(QFile(dir.filePath(name + "/keep")).open(QIODevice::WriteOnly));
    }
    for (const QString& name : links)
      QVERIFY(QFile::link(dir.filePath("nowhere/" + name), dir.filePath(name)));

    const Outcome outcome = runExport(dir.path(), "Cat", responseOf(kRecords));
    QVERIFY2(outcome.written, qPrintable(outcome.error));
    QCOMPARE(outcome.path, dir.filePath(written));
    QCOMPARE(readBack(outcome.path)["cells"].toObject()["A2"].toObject()["value"].toString(),
             QStringLiteral("Ana"));
    for (const QString& name : files)
      QCOMPARE(test::readFile(dir.filePath(name)), "the doctor's " + name.toUtf8());
    for (const QString& name : folders) QVERIFY(QFileInfo::exists(dir.filePath(name + "/keep")));
    for (const QString& name : links)
      QCOMPARE(QFileInfo(dir.filePath(name)).symLinkTarget(), dir.filePath("nowhere/" + name));
    QStringList all = files + folders + links + QStringList{written};
    all.sort();
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             all);
  }

  // Exports that run at once each take a name of their own: none is
  // replaced by another, and each file holds its own records whole.
  void exportsAtOnceTakeNamesOfTheirOwn() {
    QTemporaryDir dir;
    constexpr int kExports = 6;
    std::vector<QCoro::Task<Outcome>> running;
    for (int i = 0; i < kExports; ++i)
      running.push_back(exportPatients(
          dir.path(), "Cat",
          responseOf(QByteArray(R"([{"name_of_patient":"P)" + QByteArray::number(i) + R"("}])")
                         .constData())));
    QStringList paths;
    QStringList names;
    for (auto& task : running) {
      const Outcome outcome = test::await(std::move(task));
      QVERIFY2(outcome.written, qPrintable(outcome.error));
      paths << outcome.path;
      names << readBack(outcome.path)["cells"].toObject()["A2"].toObject()["value"].toString();
    }
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), kExports);
    names.sort();
    QCOMPARE(names, QStringList({"P0", "P1", "P2", "P3", "P4", "P5"}));
    QStringList expected{"Cat.xlsx"};
    for (int copy = 2; copy <= kExports; ++copy)
      expected << QStringLiteral("Cat (%1).xlsx").arg(copy);
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected);
  }

  void refusalsWriteNothing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");
    // An empty category is an ordinary case, told as information.
    QTest::addColumn<bool>("empty");
    QTest::newRow("records not loaded")
        << 0 << "The category's records have not been loaded yet." << false;
    QTest::newRow("no records") << 1 << "This category has no records to export." << true;
    QTest::newRow("no Downloads folder")
        << 2 << "There is no Downloads folder to save the file in." << false;
    QTest::newRow("a file where the Downloads folder goes")
        << 3 << "There is no Downloads folder to save the file in." << false;
    QTest::newRow("a link to nothing where the Downloads folder goes")
        << 4 << "There is no Downloads folder to save the file in." << false;
  }
  void refusalsWriteNothing() {
    QFETCH(int, kind);
    QFETCH(QString, error);
    QFETCH(bool, empty);
    QTemporaryDir dir;
    std::optional<QString> downloads = dir.path();
    std::optional<ListPatientsResponse> patients = responseOf(kRecords);
    if (kind == 0) patients.reset();
    if (kind == 1) patients = responseOf("[]");
    if (kind == 2) downloads.reset();
    QStringList planted;
    if (kind == 3) {
      downloads = dir.path() + QStringLiteral("/Downloads");
      QFile file(*downloads);
      QVERIFY(file.open(QIODevice::WriteOnly));
      planted << QStringLiteral("Downloads");
    }
    if (kind == 4) {
      downloads = dir.path() + QStringLiteral("/Downloads");
      QVERIFY(QFile::link(dir.path() + QStringLiteral("/elsewhere"), *downloads));
      planted << QStringLiteral("Downloads");
    }
    const Outcome outcome = test::await(exportPatients(downloads, "Cat", patients));
    QVERIFY(!outcome.written);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.empty, empty);
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             planted);
  }

  // A user who has no Downloads folder yet gets one, as from any desktop
  // program, with the missing folders above it; the workbook goes in.
  void aMissingDownloadsFolderIsMade() {
    QTemporaryDir home;
    const QString downloads = home.path() + QStringLiteral("/Files/Downloads");
    const Outcome outcome = runExport(downloads, "Cat", responseOf(kRecords));
    QVERIFY2(outcome.written, qPrintable(outcome.error));
    QCOMPARE(outcome.path, downloads + QStringLiteral("/Cat.xlsx"));
    QVERIFY(QFileInfo(downloads).isDir());
    QCOMPARE(QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Cat.xlsx")});
    const QJsonObject cells = readBack(outcome.path)["cells"].toObject();
    QCOMPARE(cells["A1"].toObject()["value"].toString(), QStringLiteral("Patient Name"));
  }

  // A name the folder cannot take (too long for the file system): the export
  // fails with the reason and leaves nothing behind.
  void unwritableTargetFailsAndLeavesNothing() {
    QTemporaryDir dir;
    QVERIFY(QFile(dir.filePath("keep")).open(QIODevice::WriteOnly));
    const QString title(300, QLatin1Char('C'));
    const Outcome outcome = runExport(dir.path(), title, responseOf(kRecords));
    QVERIFY(!outcome.written);
    QVERIFY(!outcome.empty);
    QVERIFY2(outcome.error.startsWith(QStringLiteral("Could not save %1.xlsx: ").arg(title)),
             qPrintable(outcome.error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"keep"}));
  }
};

QTEST_MAIN(TestCategoryExport)
#include "test_category_export.moc"
