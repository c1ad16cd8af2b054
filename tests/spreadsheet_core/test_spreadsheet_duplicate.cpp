// The duplicate of a spreadsheet against the backend stand-in, with the
// drive on the storage stand-in (cloud) or a temporary sync folder (device):
// the request and the grid file on the wire, the title whose folder is in
// use refused before anything is written, and what a refusal leaves.
#include <QDir>
#include <QFile>
#include <QTest>

#include "controller/spreadsheet_duplicate.h"
#include "records_core/records_world.h"
#include "support/loop_lateness.h"
#include "utils/app_settings.h"
#include "utils/record_rules.h"
#include "utils/shared_preferences.h"

using namespace vexo;
using namespace vexo::test;
namespace sheetcopy = vexo::spreadsheet_duplicate;
using sheetcopy::Outcome;
using spreadsheet::ColumnType;
using spreadsheet::SpreadsheetGrid;

namespace {

const QString kAddPath = QStringLiteral("/v1/doctor/add-patient/");

// The backend stand-in behind the app's repository, a signed-in doctor 12
// and the drive on either storage (see RecordsWorld).
struct Env : RecordsWorld {
  using RecordsWorld::RecordsWorld;

  // The drive's files below `folder` as "path=content" (markers by name).
  QStringList tree(const QString& folder = QString()) const { return driveTree(folder); }
  QList<QByteArray> adds() {
    QList<QByteArray> bodies;
    for (const RecordedRequest& r : requestsTo(kAddPath)) bodies.append(r.body);
    return bodies;
  }
};

// A source sheet: a padded name, an image column, two filled rows with a
// blank one between them and blank rows (spaces count) after them.
SpreadsheetGrid sourceGrid() {
  SpreadsheetGrid grid({{QStringLiteral(" Test "), ColumnType::text},
                        {QStringLiteral("Scan"), ColumnType::image},
                        {QStringLiteral("Note, more"), ColumnType::text}},
                       7);
  grid.setText(0, 0, QStringLiteral("Hb"));
  grid.setText(0, 1, QStringLiteral("https://x.test/o/12%2FSheet%2Fimages%2Fimg_1.jpg"));
  grid.setText(0, 2, QStringLiteral("say \"low\", retest"));
  grid.setText(2, 0, QStringLiteral("WBC"));
  grid.setText(4, 2, QStringLiteral("   "));
  return grid;
}

const QByteArray kHeader = " Test |text,Scan|image,\"Note, more|text\"\n";
const QByteArray kRows =
    "Hb,https://x.test/o/12%2FSheet%2Fimages%2Fimg_1.jpg,\"say \"\"low\"\", retest\"\n"
    ",\n"
    "WBC\n";

// A refusal in the reply.
const char kRefusal[] =
    R"({"meta":{"code":422,"success":false,"message":"Quota reached"},"data":{"updatedAt":"2024-01-01T00:00:00.000Z","createdAt":"2024-01-01T00:00:00.000Z"}})";

// The add request on the wire (kept out of the test macros); %1: today.
const char kCopyAdd[] =
    R"({"doctor_id":12,"name_of_patient":"A/B\\C","date_of_registration":"%1","useCase":"excel","avatar_url":"https://avatars.example.test/api/?name=A%2FB%5CC","folder_id":"12/A_B_C","category_data":[{"id":0,"text":"Test","type":"text"},{"id":1,"text":"Scan","type":"image"},{"id":2,"text":"Note, more","type":"text"}]})";

sheetcopy::Config config(const QString& title, sheetcopy::Mode mode) {
  sheetcopy::Config c;
  c.title = title;
  c.mode = mode;
  return c;
}

}  // namespace

class SpreadsheetDuplicateTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("VEXO_AVATAR_ORIGIN", "https://avatars.example.test");
    AppSettings::instance().reload();
  }

  void titleRefusal_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("empty") << ""
                           << "Please enter a spreadsheet title";
    QTest::newRow("blanks") << "   "
                            << "Please enter a spreadsheet title";
    QTest::newRow("the source's, padded") << " Sheet "
                                          << "Please choose a different title";
    QTest::newRow("another case") << "sheet"
                                  << "";
    QTest::newRow("suggested") << "Sheet Copy"
                               << "";
    // The title names the copy's folder: the rule of every record name.
    QTest::newRow("device name") << "CON"
                                 << "\"CON\" is reserved by Windows and cannot be used as a name.";
    QTest::newRow("star") << "a*b"
                          << "A name cannot contain : * ? \" < > | or control characters.";
    QTest::newRow("trailing dot") << "Sheet 2."
                                  << "A name cannot end with a dot or a space.";
  }
  void titleRefusal() {
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QCOMPARE(sheetcopy::titleRefusal(typed, QStringLiteral(" Sheet")), refusal);
  }

  void collectRows() {
    const SpreadsheetGrid grid = sourceGrid();
    QCOMPARE(sheetcopy::collectRows(grid, false), QList<QStringList>());
    const QList<QStringList> rows = sheetcopy::collectRows(grid, true);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1), (QStringList{"", "", ""}));
    QCOMPARE(rows.at(2), (QStringList{"WBC", "", ""}));
    QCOMPARE(sheetcopy::collectRows(SpreadsheetGrid({}, 5), true), QList<QStringList>());
    QCOMPARE(sheetcopy::buildCsv(grid, true), kHeader + kRows);
    QCOMPARE(sheetcopy::buildCsv(grid, false), kHeader);
    QCOMPARE(sheetcopy::buildCsv(SpreadsheetGrid({}, 5), true), QByteArray("Column 1|text\n"));
  }

  // The request and the grid file, byte for byte; the folder is the one the
  // record names.
  void copiesTheSheet_data() { storageRows(); }
  void copiesTheSheet() {
    QFETCH(StorageBackend, mode);
    Env env(mode);
    const Outcome outcome = await(sheetcopy::duplicate(
        config(QStringLiteral("A/B\\C"), sheetcopy::Mode::structureAndData), sourceGrid()));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::done));
    QCOMPARE(outcome.message,
             QStringLiteral("The spreadsheet structure and data were duplicated."));
    QCOMPARE(env.adds().size(), 1);
    const QString expected =
        QString::fromLatin1(kCopyAdd).arg(record_rules::dateText(QDate::currentDate()));
    QCOMPARE(QString::fromUtf8(env.adds().first()), expected);
    QCOMPARE(env.fileBytes(QStringLiteral("12/A_B_C/data.csv")), kHeader + kRows);
    QVERIFY(env.tree(QStringLiteral("12/A_B_C")).contains(QStringLiteral(".keep")));

    // Structure only: the header line alone.
    const Outcome bare = await(sheetcopy::duplicate(
        config(QStringLiteral("Bare"), sheetcopy::Mode::structureOnly), sourceGrid()));
    QCOMPARE(bare.message, QStringLiteral("The spreadsheet structure was duplicated."));
    QCOMPARE(env.fileBytes(QStringLiteral("12/Bare/data.csv")), kHeader);
  }

  // A sheet 100,000 columns wide with few cells filled: the copy's grid
  // file holds what the sheet holds, each row up to its last filled cell
  // (padded to the widest row, 300 rows came to 30 MB), and reads back as
  // the same grid.
  void wideSparseSheetCopiesSmall() {
    Env env(StorageBackend::device);
    constexpr int kColumns = 100000;
    constexpr int kRows = 300;
    QByteArray file;
    for (int c = 0; c < kColumns; ++c)
      file += (c > 0 ? ",c" : "c") + QByteArray::number(c) + "|text";
    file += '\n';
    for (int r = 0; r < kRows - 1; ++r) {
      switch (r % 3) {
        case 0:
          file += "x" + QByteArray::number(r) + "\n";
          break;
        case 1:
          file += ",,\"a, b\"\n";
          break;
        default:
          file += ",,,,\n";  // blank, as another program writes it
      }
    }
    file += QByteArray(kColumns - 1, ',') + "last\n";
    SpreadsheetGrid grid;
    QVERIFY(grid.load(file));
    const Outcome outcome = await(sheetcopy::duplicate(
        config(QStringLiteral("Wide"), sheetcopy::Mode::structureAndData), grid));
    QVERIFY2(outcome.kind == Outcome::Kind::done, qPrintable(outcome.message));
    const QByteArray written = env.fileBytes(QStringLiteral("12/Wide/data.csv"));
    QVERIFY2(written.size() <= file.size(), qPrintable(QString::number(written.size())));
    SpreadsheetGrid again;
    QVERIFY(again.load(written));
    QCOMPARE(again.columnCount(), kColumns);
    QCOMPARE(again.rowCount(), kRows);
    QCOMPARE(again.toCsv(), grid.toCsv());
    QCOMPARE(again.text(1, 2), QStringLiteral("a, b"));
    QCOMPARE(again.text(2, 0), QString());
    QCOMPARE(again.text(kRows - 1, kColumns - 1), QStringLiteral("last"));
  }

  // The copy's file of a long sheet (20 MB) is made on a worker: the UI
  // keeps turning while it is built and written.
  void longSheetIsCopiedOffTheUiThread() {
    Env env(StorageBackend::device);
    QByteArray file = "A|text,B|text,C|text,D|text,E|text\n";
    for (int r = 0; r < 400000; ++r)
      file += "Hb " + QByteArray::number(r) + ",glucose 5.1,\"a, b\",x,Überweisung 血液\n";
    SpreadsheetGrid grid;
    QVERIFY(grid.load(file));
    test::LoopLateness lateness;
    lateness.start();
    const Outcome outcome = await(sheetcopy::duplicate(
        config(QStringLiteral("Long"), sheetcopy::Mode::structureAndData), grid));
    lateness.stop();
    QVERIFY2(outcome.kind == Outcome::Kind::done, qPrintable(outcome.message));
    QCOMPARE(env.fileBytes(QStringLiteral("12/Long/data.csv")), file);
    QVERIFY2(lateness.longestMs() < 1000, qPrintable(QString::number(lateness.longestMs())));
  }

  // A title whose folder another record uses (its case aside), or whose
  // folder already holds a grid file, or one that cannot be read, is
  // refused before anything is made or sent.
  void refusesAFolderInUse_data() {
    QTest::addColumn<StorageBackend>("mode");
    QTest::addColumn<QString>("clash");
    QTest::addColumn<int>("kind");
    for (const auto& [name, mode] :
         {std::pair{"device", StorageBackend::device}, std::pair{"cloud", StorageBackend::cloud}}) {
      QTest::addRow("%s: another record's folder", name)
          << mode << "record" << int(Outcome::Kind::taken);
      QTest::addRow("%s: a grid file there", name) << mode << "file" << int(Outcome::Kind::taken);
    }
    QTest::addRow("cloud: a grid file that cannot be read")
        << StorageBackend::cloud << "unreadable" << int(Outcome::Kind::failed);
    QTest::addRow("device: a folder in the grid file's place")
        << StorageBackend::device << "unreadable" << int(Outcome::Kind::failed);
  }
  void refusesAFolderInUse() {
    QFETCH(StorageBackend, mode);
    QFETCH(QString, clash);
    QFETCH(int, kind);
    Env env(mode);
    const QByteArray other = "Other|text\nkeep me\n";
    if (clash == "record") {
      QJsonObject fields;
      fields.insert(QStringLiteral("name_of_patient"), QStringLiteral("lab copy"));
      fields.insert(QStringLiteral("useCase"), QStringLiteral("excel"));
      fields.insert(QStringLiteral("folder_id"), QStringLiteral("12/lab copy"));
      env.backend.addPatient(env.doctorId, fields);
      env.putFile(QStringLiteral("12/lab copy/.keep"), QByteArray());
      env.putFile(QStringLiteral("12/lab copy/data.csv"), other);
    } else if (clash == "file") {
      env.putFile(QStringLiteral("12/Lab Copy/data.csv"), other);
    } else if (env.cloud()) {
      env.putFile(QStringLiteral("12/Lab Copy/data.csv"), other);
      env.files.storage.addFailure({StorageStandIn::kDownload, QString(), 403});
    } else {
      QDir().mkpath(env.files.root() + QStringLiteral("/12/Lab Copy/data.csv"));
    }
    const QStringList before = env.tree(QStringLiteral("12"));
    const Outcome outcome = await(sheetcopy::duplicate(
        config(QStringLiteral("Lab Copy"), sheetcopy::Mode::structureAndData), sourceGrid()));
    QCOMPARE(int(outcome.kind), kind);
    if (kind == int(Outcome::Kind::taken))
      QCOMPARE(outcome.message, QStringLiteral("A spreadsheet with this title already exists."));
    else
      QVERIFY2(outcome.message.startsWith(QStringLiteral("Error duplicating spreadsheet: ")),
               qPrintable(outcome.message));
    QVERIFY(env.adds().isEmpty());
    QCOMPARE(env.tree(QStringLiteral("12")), before);
  }

  // The backend refuses the record: the folder made stays, no grid file is
  // written, and the text says why.
  void backendRefusalLeavesTheFolder_data() { storageRows(); }
  void backendRefusalLeavesTheFolder() {
    QFETCH(StorageBackend, mode);
    Env env(mode);
    env.backend.script(kAddPath, ScriptedReply::json(kRefusal), 1);
    const Outcome outcome = await(sheetcopy::duplicate(
        config(QStringLiteral("Copy"), sheetcopy::Mode::structureAndData), sourceGrid()));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::refused));
    QCOMPARE(outcome.message,
             QStringLiteral("Error duplicating spreadsheet: Could not duplicate spreadsheet"));
    QCOMPARE(env.tree(QStringLiteral("12/Copy")), QStringList{QStringLiteral(".keep")});

    // A failing backend or no doctor: the error's text.
    env.backend.failPath(kAddPath, 500, 1);
    Outcome failed = await(sheetcopy::duplicate(
        config(QStringLiteral("Copy 2"), sheetcopy::Mode::structureOnly), sourceGrid()));
    QCOMPARE(int(failed.kind), int(Outcome::Kind::failed));
    QVERIFY2(
        failed.message.startsWith(QStringLiteral("Error duplicating spreadsheet: Exception: ")),
        qPrintable(failed.message));
    QVERIFY(!env.tree(QStringLiteral("12/Copy 2")).contains(QStringLiteral("data.csv")));
    SharedPreferences::instance().remove(QString::fromLatin1(prefs::kDoctorId));
    failed = await(sheetcopy::duplicate(
        config(QStringLiteral("Copy 3"), sheetcopy::Mode::structureOnly), sourceGrid()));
    QCOMPARE(failed.message,
             QStringLiteral("Error duplicating spreadsheet: Exception: No doctor is signed in "
                            "(\"doctorId\" is missing)"));
  }
};

QTEST_MAIN(SpreadsheetDuplicateTest)
#include "test_spreadsheet_duplicate.moc"
