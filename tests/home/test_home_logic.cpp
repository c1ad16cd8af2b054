// The main view's and the home pages' rules that need no screen: the page
// table, the layout widths, the record list's sort, search and filter, the
// storage figures, and the read of the desktop sync folder.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "controls/home_layout.h"
#include "controls/record_card_painter.h"
#include "model/json.h"
#include "services/storage/sync_folder_reader.h"
#include "support/test_support.h"
#include "utils/exception.h"
#include "utils/record_rules.h"
#include "view/home/home/home_records.h"
#include "view/home/home/offline_folder_grid_card.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"
#include "view/home/shell/modern_header.h"
#include "view/home/shell/upload_queue_card.h"
#include "view/routes.h"

using namespace vexo;
using Record = ListPatientsResponseDatum;

// Registers MainPage with Qt's meta-type system so that QTest::addColumn<MainPage> and QFETCH can
// carry it through the data table; without it the page-table rows cannot hold the enum.
Q_DECLARE_METATYPE(vexo::MainPage)

namespace {

// Builds a record with only the fields a test sets. An empty useCase, phone or disease leaves that
// optional unset rather than holding an empty string, so the rules under test see a missing value.
// A disease given here always gets id 1 and the title passed.
Record record(std::optional<qint64> id, const QString& name, const QString& useCase = {},
              const QString& phone = {}, const QString& disease = {}) {
  Record r;
  r.id = id;
  r.nameOfPatient = name;
  if (!useCase.isEmpty()) r.useCase = useCase;
  if (!phone.isEmpty()) r.phoneOfPatient = phone;
  if (!disease.isEmpty()) {
    Disease d;
    d.id = 1;
    d.title = disease;
    r.disease = d;
  }
  return r;
}

QStringList names(const QList<Record>& records) {
  QStringList out;
  for (const Record& r : records) out << r.nameOfPatient.value_or(QStringLiteral("<none>"));
  return out;
}

// Writes the bytes in one go; if the open fails, QVERIFY records the failure and returns from this
// helper only, so the calling test goes on and fails later at its own checks.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a comparison against "[]" or the
// written text fails instead of throwing.
QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace

// Exercises the rules the home screens rely on as plain functions: the number-to-page table, width
// breakpoints, record sorting, searching and kind filtering, card and storage texts, and the
// reading of a sync folder on disk. Each test that touches the disk works in its own
// QTemporaryDir, which is removed when the test ends.
class HomeLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- Page table -------------------------------------------------------------

  void pageNumbers_data() {
    // Each row gives a page number, the page it must map to and the class name of that page's
    // screen.
    QTest::addColumn<int>("number");
    QTest::addColumn<MainPage>("page");
    QTest::addColumn<QString>("screen");
    // Row "1" and the numbers with no page of their own (0, -1, 7, 10, 15, 50, 52) all fold to the
    // home page.
    QTest::newRow("1") << 1 << MainPage::home << "DesktopHome";
    QTest::newRow("0") << 0 << MainPage::home << "DesktopHome";
    QTest::newRow("-1") << -1 << MainPage::home << "DesktopHome";
    QTest::newRow("7") << 7 << MainPage::home << "DesktopHome";
    QTest::newRow("10") << 10 << MainPage::home << "DesktopHome";
    QTest::newRow("15") << 15 << MainPage::home << "DesktopHome";
    QTest::newRow("50") << 50 << MainPage::home << "DesktopHome";
    QTest::newRow("52") << 52 << MainPage::home << "DesktopHome";
    // The numbers that do name a page, each checked both ways by pageNumbers.
    QTest::newRow("2") << 2 << MainPage::patientsList << "DesktopPatientsList";
    QTest::newRow("3") << 3 << MainPage::syncCentre << "DesktopSyncScreen";
    QTest::newRow("4") << 4 << MainPage::diseases << "DesktopManageDiseases";
    QTest::newRow("5") << 5 << MainPage::categories << "DesktopManageCategory";
    QTest::newRow("6") << 6 << MainPage::settings << "DesktopSettingsPage";
    QTest::newRow("11") << 11 << MainPage::recordFolders << "DesktopPatientsDetailsFolder";
    QTest::newRow("12") << 12 << MainPage::folderFiles << "DesktopPatientsDetailsFiles";
    QTest::newRow("13") << 13 << MainPage::offlineSubFolders << "PatientsSubFolderListDesktop";
    QTest::newRow("14") << 14 << MainPage::offlineFolderFiles << "DesktopSubFolderFilesList";
    QTest::newRow("51") << 51 << MainPage::categoryFields << "DesktopManageFields";
  }
  // Maps the number to a page and the page to its screen class name.
  void pageNumbers() {
    QFETCH(int, number);
    QFETCH(MainPage, page);
    QFETCH(QString, screen);
    QCOMPARE(main_page::fromNumber(number), page);
    QCOMPARE(routes::pageClassName(page), screen);
    // The reverse lookup is checked only for pages other than home, because many numbers fold to
    // home and numberOf(home) can give back just one of them.
    if (page != MainPage::home) QCOMPARE(main_page::numberOf(page), number);
    // Checked in every row; the home page must always be built.
    QVERIFY(routes::isPageBuilt(MainPage::home));
  }

  // ---- Widths -----------------------------------------------------------------

  // One table of widths: the grid (page width), the home header (its own
  // width), the shell and the sidebar (window width), the page's padding.
  void widths_data() {
    // "what" picks the layout function, "width" is the width passed to it, and "expected" is the
    // result as an int, with booleans written as 1 or 0.
    QTest::addColumn<QString>("what");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("expected");
    // Grid columns and card heights.
    QTest::newRow("columns 799") << "columns" << 799.0 << 1;
    // Each breakpoint is tested just below and at its value: 799 gives 1 column and 800 gives 2,
    // 1150 gives 3, and 1500 gives 4.
    QTest::newRow("columns 800") << "columns" << 800.0 << 2;
    QTest::newRow("columns 1149") << "columns" << 1149.0 << 2;
    QTest::newRow("columns 1150") << "columns" << 1150.0 << 3;
    QTest::newRow("columns 1499") << "columns" << 1499.0 << 3;
    QTest::newRow("columns 1500") << "columns" << 1500.0 << 4;
    // Card height stays 140 up to 1149, then steps to 145 at 1150 and 150 at 1500.
    QTest::newRow("height 799") << "height" << 799.0 << 140;
    QTest::newRow("height 1149") << "height" << 1149.0 << 140;
    QTest::newRow("height 1150") << "height" << 1150.0 << 145;
    QTest::newRow("height 1500") << "height" << 1500.0 << 150;
    // The offline grid keeps its card height at 200 at both ends of the range tested.
    QTest::newRow("offline height 799") << "offlineHeight" << 799.0 << 200;
    QTest::newRow("offline height 1600") << "offlineHeight" << 1600.0 << 200;
    // At 1499 the offline grid gives 3 columns, the same as the online grid at that width.
    QTest::newRow("offline columns 1499") << "offlineColumns" << 1499.0 << 3;
    // Home header: one row from 950.
    QTest::newRow("header 949") << "singleRowHeader" << 949.0 << 0;
    // The home header fits on one row from 950 on; it is judged by the header's own width.
    QTest::newRow("header 950") << "singleRowHeader" << 950.0 << 1;
    // Page padding.
    QTest::newRow("padding 899") << "padding" << 899.0 << 16;
    // Page side padding is 16 below 900, 20 from 900 to 1199, and 24 from 1200 on.
    QTest::newRow("padding 900") << "padding" << 900.0 << 20;
    QTest::newRow("padding 1199") << "padding" << 1199.0 << 20;
    QTest::newRow("padding 1200") << "padding" << 1200.0 << 24;
    // Shell: compact below 1280.
    QTest::newRow("compact 1279") << "compact" << 1279.0 << 1;
    // The shell is compact below 1280, so 1280 itself is not compact; the inset and header gap
    // rows step at the same point.
    QTest::newRow("compact 1280") << "compact" << 1280.0 << 0;
    QTest::newRow("inset 1279") << "rightInset" << 1279.0 << 16;
    QTest::newRow("inset 1280") << "rightInset" << 1280.0 << 24;
    QTest::newRow("gap 1279") << "headerGap" << 1279.0 << 16;
    QTest::newRow("gap 1280") << "headerGap" << 1280.0 << 20;
    // Sidebar: steps at 1320.
    QTest::newRow("collapsed 1319") << "collapsedSidebar" << 1319.0 << 76;
    // The collapsed sidebar widens from 76 to 88 at 1320, while the expanded one stays 260 at
    // every width tested.
    QTest::newRow("collapsed 1320") << "collapsedSidebar" << 1320.0 << 88;
    QTest::newRow("expanded 1319") << "expandedSidebar" << 1319.0 << 260;
    QTest::newRow("expanded 1920") << "expandedSidebar" << 1920.0 << 260;
    QTest::newRow("margin 1319") << "sidebarMargin" << 1319.0 << 12;
    QTest::newRow("margin 1320") << "sidebarMargin" << 1320.0 << 16;
    QTest::newRow("brand 1319") << "brand" << 1319.0 << 44;
    QTest::newRow("brand 1320") << "brand" << 1320.0 << 48;
  }
  // Dispatches on "what" to one layout function and compares its result.
  void widths() {
    QFETCH(QString, what);
    QFETCH(qreal, width);
    QFETCH(int, expected);
    using namespace home_layout;
    // Starts at -1 so that a misspelt "what" matches no branch and fails the comparison instead of
    // passing by chance.
    int actual = -1;
    if (what == "columns") actual = _gridConfigForWidth(width).columns;
    if (what == "height") actual = _gridConfigForWidth(width).cardHeight;
    if (what == "offlineHeight") actual = offlineGridConfigForWidth(width).cardHeight;
    if (what == "offlineColumns") actual = offlineGridConfigForWidth(width).columns;
    if (what == "singleRowHeader") actual = isSingleRowHeader(width) ? 1 : 0;
    if (what == "padding") actual = pageSidePadding(width);
    if (what == "compact") actual = isCompactShell(width) ? 1 : 0;
    if (what == "rightInset") actual = shellRightInset(width);
    if (what == "headerGap") actual = shellHeaderGap(width);
    // sidebarWidth takes the expanded flag first and the window width second.
    if (what == "collapsedSidebar") actual = sidebarWidth(false, width);
    if (what == "expandedSidebar") actual = sidebarWidth(true, width);
    if (what == "sidebarMargin") actual = sidebarMargin(width);
    if (what == "brand") actual = brandSize(width);
    QCOMPARE(actual, expected);
  }

  // ---- Record list --------------------------------------------------------------

  void sortComparesCodeUnits() {
    // Names are chosen to tell a code-unit order apart from a locale order: mixed case, lower-case
    // names, and one name starting with a non-ASCII letter.
    QList<Record> records{record(1, "bob"),  record(2, "Alice"),
                          record(3, "Carl"), record(4, "Zed"),
                          record(5, "adam"), record(6, QString::fromUtf8("Émile"))};
    // A record with an id but no name, to show where an unnamed record sorts.
    Record unnamed;
    unnamed.id = 7;
    records.append(unnamed);
    home_records::sortByName(records);
    // The unnamed record sorts first, upper-case names come before lower-case ones, and "Émile"
    // comes last because its first code unit is above 'z'; a locale-aware sort would put "adam"
    // next to "Alice".
    QCOMPARE(names(records), (QStringList{"<none>", "Alice", "Carl", "Zed", "adam", "bob",
                                          QString::fromUtf8("Émile")}));
  }

  // "text" is the search string, "filter" is -1 for no kind filter or else a UseCaseType value,
  // and "expected" is the names kept, in input order.
  void searchAndKindFilter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("filter");  // -1 none, else UseCaseType
    QTest::addColumn<QStringList>("expected");
    // "jo" keeps John through his name and Mary through her disease title "Joint pain"; the JO row
    // shows that matching ignores case.
    QTest::newRow("jo: name and disease") << "jo" << -1 << QStringList{"John", "Mary"};
    QTest::newRow("JO upper case") << "JO" << -1 << QStringList{"John", "Mary"};
    // "0100" reaches Mary only through her phone.
    QTest::newRow("phone digits") << "0100" << -1 << QStringList{"Mary"};
    // "beach" finds Trip through its phone field, where the record helper stored "Beach weekend"
    // as its fourth argument.
    QTest::newRow("photo description") << "beach" << -1 << QStringList{"Trip"};
    QTest::newRow("empty text: all")
        << "" << -1 << QStringList{"John", "Mary", "Trip", "Study x", "Sheet", "Odd"};
    QTest::newRow("research + x") << "x" << int(UseCaseType::research) << QStringList{"Study x"};
    QTest::newRow("research, no text")
        << "" << int(UseCaseType::research) << QStringList{"Study x"};
    // "Odd" carries "EXCEL", which neither the doctor filter nor the excel filter keeps, so it
    // shows only when no filter is set.
    QTest::newRow("doctor: exact name only")
        << "" << int(UseCaseType::doctor) << QStringList{"John", "Mary"};
    QTest::newRow("excel") << "" << int(UseCaseType::excel) << QStringList{"Sheet"};
    QTest::newRow("no match") << "zzz" << -1 << QStringList{};
  }
  // Searches first, then filters the result by kind; a filter of -1 becomes a default KindFilter,
  // which keeps every kind.
  void searchAndKindFilter() {
    QFETCH(QString, text);
    QFETCH(int, filter);
    QFETCH(QStringList, expected);
    const QList<Record> all{record(1, "John", "doctor"),
                            record(2, "Mary", "doctor", "555-0100", "Joint pain"),
                            record(3, "Trip", "personalPhotos", "Beach weekend"),
                            record(4, "Study x", "research"),
                            record(5, "Sheet", "excel"),
                            record(6, "Odd", "EXCEL")};
    const home_records::KindFilter kind =
        filter < 0 ? home_records::KindFilter() : home_records::KindFilter(UseCaseType(filter));
    QCOMPARE(names(home_records::filterByKind(home_records::search(all, text), kind)), expected);
  }

  // Only the exact lower-camel names pick their kind. Upper-case, snake_case and empty values all
  // fall back to the doctor kind.
  void kindOfARecordIsItsExactName_data() {
    QTest::addColumn<QString>("useCase");
    QTest::addColumn<int>("kind");
    QTest::newRow("excel") << "excel" << int(UseCaseType::excel);
    QTest::newRow("personalPhotos") << "personalPhotos" << int(UseCaseType::personalPhotos);
    QTest::newRow("EXCEL") << "EXCEL" << int(UseCaseType::doctor);
    QTest::newRow("personal_photos") << "personal_photos" << int(UseCaseType::doctor);
    QTest::newRow("missing") << "" << int(UseCaseType::doctor);
  }
  void kindOfARecordIsItsExactName() {
    QFETCH(QString, useCase);
    QFETCH(int, kind);
    QCOMPARE(int(home_records::_getUseCaseFromPatient(record(1, "A", useCase))), kind);
  }

  // Checks the search hint, the filter chip text and the empty-state texts for "no filter"
  // (std::nullopt) and for each kind.
  void textsFollowTheFilter() {
    QCOMPARE(home_records::searchHint(std::nullopt), QStringLiteral("Search All"));
    QCOMPARE(home_records::searchHint(UseCaseType::personalPhotos),
             QStringLiteral("Search Events"));
    QCOMPARE(home_records::searchHint(UseCaseType::research), QStringLiteral("Search Research"));
    QCOMPARE(home_records::searchHint(UseCaseType::excel), QStringLiteral("Search Spreadsheets"));
    QCOMPARE(home_records::searchHint(UseCaseType::doctor), QStringLiteral("Search Patients"));
    QCOMPARE(home_records::chipText(UseCaseType::doctor), QStringLiteral("Showing: Patients"));
    QCOMPARE(home_records::chipText(UseCaseType::personalPhotos),
             QStringLiteral("Showing: Events"));
    QCOMPARE(home_records::chipText(UseCaseType::excel), QStringLiteral("Showing: Spreadsheets"));
    QCOMPARE(home_records::emptyStateFor(std::nullopt).title, QStringLiteral("No Items Found"));
    QCOMPARE(home_records::emptyStateFor(std::nullopt).line,
             QStringLiteral("Click the Add button to create a new item"));
    QCOMPARE(home_records::emptyStateFor(UseCaseType::doctor).line,
             QStringLiteral("Click Add to add a new Patient"));
    QCOMPARE(home_records::emptyStateFor(UseCaseType::research).title,
             QStringLiteral("No Research Found"));
    QCOMPARE(home_records::emptyStateFor(UseCaseType::excel).line,
             QStringLiteral("Click Add to create a new Spreadsheet"));
    QStringList labels;
    // The filter options come in a fixed order, with "All Items" first.
    for (const auto& option : home_records::filterOptions()) labels << option.label;
    QCOMPARE(labels, (QStringList{"All Items", "Patients", "Events", "Research", "Spreadsheets"}));
  }

  // Initials come from the first and last words, with extra blanks ignored: "  ana   maria lopez "
  // gives "AL". A single word gives one letter, and an all-blank name gives "NA".
  void recordCardTexts() {
    QCOMPARE(record_rules::initials(QStringLiteral("  ana   maria lopez ")), QStringLiteral("AL"));
    QCOMPARE(record_rules::initials(QStringLiteral("bob")), QStringLiteral("B"));
    QCOMPARE(record_rules::initials(QStringLiteral("   ")), QStringLiteral("NA"));
    QCOMPARE(RecordCardPainter::nameLine(std::nullopt), QStringLiteral("Untitled record"));
    // Unlike the kind reader, the badge accepts the upper-case "PERSONAL_PHOTOS" and shows
    // "Event"; any use case it does not know shows "Patient".
    QCOMPARE(RecordCardPainter::badgeLabel(record(1, "a", "PERSONAL_PHOTOS")),
             QStringLiteral("Event"));
    QCOMPARE(RecordCardPainter::badgeLabel(record(1, "a", "research")), QStringLiteral("Research"));
    QCOMPARE(RecordCardPainter::badgeLabel(record(1, "a", "whatever")), QStringLiteral("Patient"));
    QCOMPARE(RecordCardPainter::subtitle(record(1, "a", "doctor")),
             QStringLiteral("Patient record."));
    // The subtitle mentions contact details only when a phone is set.
    QCOMPARE(RecordCardPainter::subtitle(record(1, "a", "doctor", "123")),
             QStringLiteral("Patient record with contact details."));
  }

  // ---- Header and upload card -------------------------------------------------

  void storageCard_data() {
    // The used and total figures go in as text, the way the header receives them; share is a
    // fraction from 0 to 1, and percent is an int.
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("percent");
    // 1.25 / 15 is about 0.083, which shows as 8%.
    QTest::newRow("1.25 of 15") << "1.25"
                                << "15"
                                << "1.25/15 GB" << 1.25 / 15 << 8;
    // A zero total gives share 0 rather than a division by zero.
    QTest::newRow("0 of 0") << "0"
                            << "0"
                            << "0/0 GB" << 0.0 << 0;
    // Use above the total is capped at a share of 1 and 100%, while the text still shows the raw
    // "20/15 GB".
    QTest::newRow("over the total") << "20"
                                    << "15"
                                    << "20/15 GB" << 1.0 << 100;
    // Text that is not a number counts as no use but is still echoed in the text.
    QTest::newRow("not a number") << "abc"
                                  << "15"
                                  << "abc/15 GB" << 0.0 << 0;
    // 7.575 / 15 is 0.505, so 50.5% rounds up to 51.
    QTest::newRow("half, rounded") << "7.575"
                                   << "15"
                                   << "7.575/15 GB" << 7.575 / 15 << 51;
    // A negative total gives share 0 and 0%.
    QTest::newRow("negative total") << "1"
                                    << "-5"
                                    << "1/-5 GB" << 0.0 << 0;
  }
  void storageCard() {
    QFETCH(QString, used);
    QFETCH(QString, total);
    QFETCH(QString, text);
    QFETCH(double, share);
    QFETCH(int, percent);
    const StorageFigures figures = storageFigures(used, total);
    QCOMPARE(figures.text, text);
    // Compared within 1e-9 because the expected share is computed as a double.
    QVERIFY(qAbs(figures.share - share) < 1e-9);
    QCOMPARE(figures.percent, percent);
  }

  void uploadCardTexts() {
    // The title switches between "file" and "files" at a count of 1.
    QCOMPARE(UploadQueueCard::titleFor(1), QStringLiteral("Uploading 1 file..."));
    QCOMPARE(UploadQueueCard::titleFor(2), QStringLiteral("Uploading 2 files..."));
    QCOMPARE(UploadQueueRow::percentFor(0.5), QStringLiteral("50%"));
    // 0.999 shows as 99%, so the percent is cut off rather than rounded; only a full 1.0 reads
    // 100%.
    QCOMPARE(UploadQueueRow::percentFor(0.999), QStringLiteral("99%"));
    QCOMPARE(UploadQueueRow::percentFor(1.0), QStringLiteral("100%"));
  }

  // ---- Offline: folder names and summaries ------------------------------------

  void folderNames_data() {
    // "id" is the numeric id expected from the folder name, or "" when none is parsed; "folderId"
    // is the text kept as the folder id.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");  // "" for none
    QTest::addColumn<QString>("folderId");
    // "John-12" splits at the dash into the name John and the id 12.
    QTest::newRow("name-id") << "John-12"
                             << "John"
                             << "12"
                             << "12";
    // With nothing before the dash, the whole text stays the name and no id is parsed.
    QTest::newRow("only an id") << "-7"
                                << "-7"
                                << ""
                                << "-7";
    // A trailing dash with nothing after it also leaves the whole text as the name.
    QTest::newRow("dash at the end") << "John-"
                                     << "John-"
                                     << ""
                                     << "John-";
    QTest::newRow("no dash") << "Research notes"
                             << "Research notes"
                             << ""
                             << "Research notes";
    // A non-numeric part after the dash still splits the name off ("Mary") and becomes the folder
    // id ("Jane"), but gives no id.
    QTest::newRow("word after dash") << "Mary-Jane"
                                     << "Mary"
                                     << ""
                                     << "Jane";
    // "007" parses to the id 7, while the folder id keeps the text as written.
    QTest::newRow("leading zeros") << "John-007"
                                   << "John"
                                   << "7"
                                   << "007";
    // Blanks around the dash are trimmed from both parts.
    QTest::newRow("blanks around") << "John - 12"
                                   << "John"
                                   << "12"
                                   << "12";
    // The split happens at the last dash, so a dashed name stays whole.
    QTest::newRow("last dash") << "Anne-Marie-3"
                               << "Anne-Marie"
                               << "3"
                               << "3";
  }
  // The summary's kind, file count and date are copied into the record, so every row checks they
  // come through unchanged.
  void folderNames() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, folderId);
    const sync_folder::FolderSummary summary{"DOCTOR", "5/3/2024", "2 files"};
    const Record r = sync_folder::recordFromFolderName(folder, summary);
    QCOMPARE(r.nameOfPatient.value_or(QString()), name);
    // Prints the parsed id, or an empty string when none was parsed, to match the "" rows.
    QCOMPARE(r.id ? QString::number(*r.id) : QString(), id);
    QCOMPARE(r.folderId.value_or(QString()), folderId);
    QCOMPARE(r.phoneOfPatient.value_or(QString()), QStringLiteral("2 files"));
    QCOMPARE(r.dateOfRegistration.value_or(QString()), QStringLiteral("5/3/2024"));
    QCOMPARE(r.useCase.value_or(QString()), QStringLiteral("DOCTOR"));
  }

  // "kind" is the use case the summary guesses and "count" is the file-count text.
  void folderSummaries_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("count");
    // File extensions match regardless of case, and every file counts, including the jpg.
    QTest::newRow("csv in capitals") << "Anything" << QStringList{"scan.CSV", "a.jpg"} << "EXCEL"
                                     << "2 files";
    // A spreadsheet file decides the kind even though the folder name says "Research".
    QTest::newRow("xls beats the name") << "Research x" << QStringList{"t.xls"} << "EXCEL"
                                        << "1 file";
    // Names containing "Wedding", "Photos" or "Event" give the photo kind; an empty folder reads
    // "0 files".
    QTest::newRow("wedding") << "Wedding 2023" << QStringList{"a.jpg", "b.jpg"} << "PERSONAL_PHOTOS"
                             << "2 files";
    QTest::newRow("photo") << "Photos" << QStringList{} << "PERSONAL_PHOTOS"
                           << "0 files";
    QTest::newRow("event") << "My Event" << QStringList{"x.png"} << "PERSONAL_PHOTOS"
                           << "1 file";
    QTest::newRow("research") << "Research notes" << QStringList{"n.txt"} << "RESEARCH"
                              << "1 file";
    // A lone ".keep" file is not counted.
    QTest::newRow("only .keep") << "John-1" << QStringList{".keep"} << "DOCTOR"
                                << "0 files";
    // A doctor's file counts whatever its name; only the app's own records
    // do not.
    QTest::newRow("dot-named csv")
        << "John-2" << QStringList{".data.csv", "a.txt", ".meta.json"} << "EXCEL"
        << "2 files";
    // Twelve files with no telling names or extensions give the default doctor kind and a plural
    // count.
    QTest::newRow("twelve") << "Many" << QStringList{"1", "2", "3", "4",  "5",  "6",
                                                     "7", "8", "9", "10", "11", "12"}
                            << "DOCTOR"
                            << "12 files";
  }
  // Creates the folder under a temporary root, writes each listed file, and adds a sub-folder
  // before inspecting the folder.
  void folderSummaries() {
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QFETCH(QString, kind);
    QFETCH(QString, count);
    QTemporaryDir root;
    const QString path = root.filePath(folder);
    QVERIFY(QDir().mkpath(path));
    for (const QString& file : files) writeFile(path + "/" + file, "x");
    // The sub-folder's ".csv" name neither raises the count nor makes the folder a spreadsheet;
    // the "Many" and "Photos" rows show this.
    QVERIFY(QDir().mkpath(path + "/sub.csv"));  // a sub-folder counts for nothing
    const sync_folder::FolderSummary summary = sync_folder::_inspectFolder(path, folder);
    QCOMPARE(summary.useCase, kind);
    QCOMPARE(summary.phoneOfPatient, count);
    // The summary's date is today's date in the dateText form.
    QCOMPARE(summary.dateOfRegistration,
             sync_folder::dateText(QDateTime::currentDateTime().date()));
  }

  void summaryOfAMissingFolder() {
    // A folder that does not exist gives the default summary: doctor kind, "No date" and "0
    // files".
    const sync_folder::FolderSummary summary = sync_folder::_inspectFolder("/nonexistent/x", "x");
    QCOMPARE(summary, (sync_folder::FolderSummary{"DOCTOR", "No date", "0 files"}));
    // dateText writes day/month/year without zero padding, so March 5 gives "5/3/2024".
    QCOMPARE(sync_folder::dateText(QDate(2024, 3, 5)), QStringLiteral("5/3/2024"));
  }

  void offlineCardKinds() {
    // Maps each kind text to a badge; an unknown kind such as "FOO" still gets a color.
    QCOMPARE(OfflineFolderGridCard::kindOf("EXCEL").badge, QStringLiteral("Spreadsheet"));
    QCOMPARE(OfflineFolderGridCard::kindOf("RESEARCH").badge, QStringLiteral("Research"));
    QCOMPARE(OfflineFolderGridCard::kindOf("PERSONAL_PHOTOS").badge,
             QStringLiteral("Event Photos"));
    QCOMPARE(OfflineFolderGridCard::kindOf("DOCTOR").badge, QStringLiteral("Patient Record"));
    QCOMPARE(OfflineFolderGridCard::kindOf("FOO").color, QColor("#3B82F6"));
    // A record with no use case reads as "DOCTOR".
    QCOMPARE(sync_folder::cardKindText(Record()), QStringLiteral("DOCTOR"));
  }

  // ---- Offline: the record file -------------------------------------------------

  void missingRecordFileIsCreated() {
    // Two record folders plus a loose file at the root, and no record file at all.
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("John-12")));
    QVERIFY(QDir().mkpath(root.filePath("Wedding 2023")));
    // A plain file at the root is not a record.
    writeFile(root.filePath("stray.txt"), "ignored");
    const auto data = sync_folder::readFolders(root.path());
    QVERIFY(data);
    // A missing record file is created holding an empty JSON array.
    QCOMPARE(readFile(root.filePath("patients_data.json")), QByteArray("[]"));
    QCOMPARE(names(data->records), (QStringList{"John", "Wedding 2023"}));
    QCOMPARE(data->folderPaths.size(), 2);
    // The id comes from the "John-12" folder name; the Wedding folder's kind comes from its name.
    QCOMPARE(data->records[0].id, std::optional<qint64>(12));
    QCOMPARE(data->records[1].useCase.value_or(QString()), QStringLiteral("PERSONAL_PHOTOS"));
  }

  // Texts that give no records and leave the file as it is.
  void recordFileLeftAlone_data() {
    // An empty file and a JSON object (not an array) both give no records from the file.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("object") << QByteArray(R"({"id": 1, "name_of_patient": "A"})");
  }
  void recordFileLeftAlone() {
    QFETCH(QByteArray, text);
    QTemporaryDir root;
    writeFile(root.filePath("patients_data.json"), text);
    QVERIFY(QDir().mkpath(root.filePath("Folder")));
    const auto data = sync_folder::readFolders(root.path());
    QVERIFY(data);
    // Only the folder is listed, the file keeps its exact bytes, and no backup copy is made.
    QCOMPARE(names(data->records), QStringList{"Folder"});
    QCOMPARE(readFile(root.filePath("patients_data.json")), text);
    QCOMPARE(QDir(root.path()).entryList({"*.bak-*"}, QDir::Files).size(), 0);
  }

  void byteOrderMarkBeforeJsonIsRead() {
    QTemporaryDir root;
    // The bytes EF BB BF are the UTF-8 byte order mark, placed before the JSON array.
    const QByteArray text =
        "\xEF\xBB\xBF"
        R"([{"id": 12, "name_of_patient": "John", "useCase": "research"}])";
    writeFile(root.filePath("patients_data.json"), text);
    const auto data = sync_folder::readFolders(root.path());
    QVERIFY(data);
    // John is listed from the file even though no folder exists for him, and "research" reads as
    // "RESEARCH".
    QCOMPARE(names(data->records), QStringList{"John"});
    QCOMPARE(data->records[0].useCase.value_or(QString()), QStringLiteral("RESEARCH"));
    // Reading past the mark does not rewrite the file.
    QCOMPARE(readFile(root.filePath("patients_data.json")), text);  // untouched
  }

  // A file that is not UTF-8 JSON is moved aside before "[]" replaces it.
  void unreadableRecordFileIsMovedAsideThenReplaced_data() {
    // Each row is text that cannot be read as UTF-8 JSON: plain words, a cut-off array, an invalid
    // UTF-8 sequence, and UTF-16 with its mark.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not json") << QByteArray("this is not json");
    QTest::newRow("half written") << QByteArray("[{\"id\": 1, \"name_of_pat");
    QTest::newRow("not utf-8") << QByteArray("[\"\xC3\x28\"]");
    // The length 6 is given explicitly because the UTF-16 bytes contain zero bytes, which would
    // end a C string early.
    QTest::newRow("utf-16") << QByteArray("\xFF\xFE[\0]\0", 6);
  }
  // The bad file is copied aside to a "patients_data.json.bak-" name with its original bytes, the
  // record file becomes "[]", and the records still come from the folders.
  void unreadableRecordFileIsMovedAsideThenReplaced() {
    QFETCH(QByteArray, text);
    QTemporaryDir root;
    writeFile(root.filePath("patients_data.json"), text);
    QVERIFY(QDir().mkpath(root.filePath("Ann-3")));
    QStringList log;
    // Passing a log list collects the messages readFolders writes, so the test can count them.
    const auto data = sync_folder::readFolders(root.path(), &log);
    QVERIFY(data);
    QCOMPARE(names(data->records), QStringList{"Ann"});
    QCOMPARE(readFile(root.filePath("patients_data.json")), QByteArray("[]"));
    const QStringList aside =
        QDir(root.path()).entryList({"patients_data.json.bak-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(root.filePath(aside.first())), text);
    // The recovery is logged exactly once.
    QVERIFY(
        log.filter("Error decoding patients_data.json, auto-healing with empty list: ").size() ==
        1);
  }

  // A record file that cannot be opened is no corrupt file: it is left as it
  // is (not moved aside, not replaced) and the records come from the folders.
  void recordFileThatCannotBeOpenedIsLeftAlone() {
    QTemporaryDir root;
    const QString file = root.filePath("patients_data.json");
    // A directory takes the record file's name, so the path exists but cannot be opened as a file.
    QVERIFY(QDir().mkpath(file));  // opening it for reading fails
    writeFile(file + "/inside.txt", "kept");
    QVERIFY(QDir().mkpath(root.filePath("Ann-3")));
    QStringList log;
    const auto data = sync_folder::readFolders(root.path(), &log);
    QVERIFY(data);
    // That directory is listed as a record folder like any other, after "Ann".
    QCOMPARE(names(data->records), (QStringList{"Ann", "patients_data.json"}));
    QVERIFY(QFileInfo(file).isDir());
    QCOMPARE(readFile(file + "/inside.txt"), QByteArray("kept"));
    // Nothing is moved aside, and the directory and its contents stay as they were.
    QCOMPARE(QDir(root.path()).entryList({"*.bak-*"}, QDir::AllEntries).size(), 0);
    QVERIFY(log.filter("auto-healing").isEmpty());
    // The failure is logged once, with the path, and no recovery message is written.
    QCOMPARE(log.filter("Error in _readFolders: Exception: Cannot read " + file).size(), 1);
  }

  // A link in the record file's place, whatever it points to, is neither
  // read, written nor replaced, and nothing outside the folder changes.
  void recordFileBehindALinkIsLeftAlone_data() {
    // "target" is what the link in the record file's place points to, inside a second temporary
    // directory; "records" is the names expected from the read.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("records");
    // Both a link to a real JSON file holding a record and a dangling link yield only the folder's
    // record, so the linked file is never read.
    QTest::newRow("file outside") << "records.json" << QStringList{"Ann"};
    QTest::newRow("dangling") << "missing.json" << QStringList{"Ann"};
    // (Links to folders count as record folders.)
    QTest::newRow("folder outside") << "folder" << QStringList{"Ann", "patients_data.json"};
  }
  void recordFileBehindALinkIsLeftAlone() {
    QFETCH(QString, target);
    QFETCH(QStringList, records);
    QTemporaryDir root;
    QTemporaryDir outside;
    writeFile(outside.filePath("records.json"), R"([{"id": 7, "name_of_patient": "Outsider"}])");
    QVERIFY(QDir().mkpath(outside.filePath("folder")));
    const QString link = root.filePath("patients_data.json");
    QVERIFY(QFile::link(outside.filePath(target), link));
    QVERIFY(QDir().mkpath(root.filePath("Ann-3")));
    // Lists the outside directory before the read, including System entries so that links count
    // too, to prove afterwards that nothing was added there.
    const QStringList outsideBefore =
        QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QStringList log;
    const auto data = sync_folder::readFolders(root.path(), &log);
    QVERIFY(data);
    QCOMPARE(names(data->records), records);
    // The link still points where it did, so it was not replaced by a new file.
    QCOMPARE(QFileInfo(link).symLinkTarget(), outside.filePath(target));
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             outsideBefore);
    QCOMPARE(readFile(outside.filePath("records.json")),
             QByteArray(R"([{"id": 7, "name_of_patient": "Outsider"}])"));
    // The linked folder stays empty, so no record file was written through the link.
    QVERIFY(QDir(outside.filePath("folder")).isEmpty());
    QCOMPARE(QDir(root.path()).entryList({"*.bak-*"}, QDir::AllEntries | QDir::System).size(), 0);
    // The refused path is logged exactly once.
    QCOMPARE(log.filter("Error in _readFolders: Exception: Invalid path: ").size(), 1);
  }

  void recordsOfTheFileMeetTheirFolders() {
    QTemporaryDir root;
    writeFile(root.filePath("patients_data.json"), R"([
      {"id": 12, "name_of_patient": "John", "useCase": "excel", "phone_of_patient": "file phone"},
      {"id": 13, "name_of_patient": "Ann", "useCase": "DOCTOR", "date_of_registration": "1/1/2020"},
      {"id": 14, "name_of_patient": "Eve", "useCase": "doctor"},
      {"id": 15, "name_of_patient": "Lost", "useCase": "personalPhotos", "phone_of_patient": "3 files"},
      "not an object",
      {"id": "wrong type", "name_of_patient": "Bad"}
    ])");
    // Folder "john-12" differs from John's record only in case; it holds one file.
    QVERIFY(QDir().mkpath(root.filePath("john-12")));
    writeFile(root.filePath("john-12/a.txt"), "x");
    // Ann's folder holds a csv file, which marks it as a spreadsheet.
    QVERIFY(QDir().mkpath(root.filePath("Ann")));
    writeFile(root.filePath("Ann/sheet.csv"), "x");
    QVERIFY(QDir().mkpath(root.filePath("Eve-14 wedding")));  // matches no record
    QStringList log;
    const auto data = sync_folder::readFolders(root.path(), &log);
    QVERIFY(data);
    // The file's records come in file order, then the folder that matched no record as a new "Eve"
    // record. The string entry and the entry whose id has the wrong type are dropped.
    QCOMPARE(names(data->records), (QStringList{"John", "Ann", "Eve", "Lost", "Eve"}));
    const QString today = sync_folder::dateText(QDate::currentDate());
    // John: kind of the file, count and date of the folder.
    QCOMPARE(data->records[0].useCase.value_or(QString()), QStringLiteral("EXCEL"));
    // The folder's count replaces the phone written in the file, and its date replaces the file's.
    QCOMPARE(data->records[0].phoneOfPatient.value_or(QString()), QStringLiteral("1 file"));
    QCOMPARE(data->records[0].dateOfRegistration.value_or(QString()), today);
    // Ann: "DOCTOR" takes the folder's kind.
    QCOMPARE(data->records[1].useCase.value_or(QString()), QStringLiteral("EXCEL"));
    // Eve has no folder: her own values, her kind read leniently.
    QCOMPARE(data->records[2].useCase.value_or(QString()), QStringLiteral("DOCTOR"));
    // A record with no folder keeps its own values, with its kind written in the upper-case form.
    QCOMPARE(data->records[3].useCase.value_or(QString()), QStringLiteral("PERSONAL_PHOTOS"));
    QCOMPARE(data->records[3].phoneOfPatient.value_or(QString()), QStringLiteral("3 files"));
    // The unmatched folder's record gets the photo kind from "wedding" in its name.
    QCOMPARE(data->records[4].useCase.value_or(QString()), QStringLiteral("PERSONAL_PHOTOS"));
    // One log line each for the two entries that could not be read.
    QCOMPARE(log.filter("Error parsing individual patient: ").size(), 2);

    // The folder a tap opens.
    QCOMPARE(
        sync_folder::folderForRecord(data->records[0], data->folderPaths, data->recordFolders[0]),
        std::optional<QString>(root.filePath("john-12")));
    // A record whose folder was not found opens nothing; recordFolders runs parallel to records,
    // index for index.
    QCOMPARE(
        sync_folder::folderForRecord(data->records[3], data->folderPaths, data->recordFolders[3]),
        std::optional<QString>());
  }

  // A folder whose name does not rebuild from its record still opens.
  void folderOfANameThatDoesNotRebuild() {
    // "Mary-Jane" reads as the name "Mary" with the folder id "Jane" (see the folderNames rows),
    // which do not give back the folder name, yet the path noted while reading still leads to the
    // folder.
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("Mary-Jane")));
    const auto data = sync_folder::readFolders(root.path());
    QVERIFY(data);
    QCOMPARE(
        sync_folder::folderForRecord(data->records[0], data->folderPaths, data->recordFolders[0]),
        std::optional<QString>(root.filePath("Mary-Jane")));
  }

  void missingRootChangesNothing() {
    QStringList log;
    // A missing root gives no result at all rather than an empty list.
    QVERIFY(!sync_folder::readFolders("/nonexistent/sync/root", &log));
    // The log holds just two lines, a label and the path, with no error text.
    QCOMPARE(log, (QStringList{"Read Folders", "/nonexistent/sync/root"}));
    // An empty root path throws rather than producing a file path.
    QVERIFY_THROWS_EXCEPTION(Exception, sync_folder::_localPatientsFile(QString()));
  }

  void gridFileOfASpreadsheetFolder() {
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("S")));
    // With no csv file in the folder, the grid file is the default "data.csv" path, whether or not
    // that file exists.
    QCOMPARE(sync_folder::gridFileFor(root.filePath("S")), root.filePath("S/data.csv"));
    writeFile(root.filePath("S/b.CSV"), "x");
    writeFile(root.filePath("S/c.csv"), "x");
    // Once csv files exist, "b.CSV" is chosen over "c.csv" and over the default, with the
    // extension matched regardless of case.
    QCOMPARE(sync_folder::gridFileFor(root.filePath("S")), root.filePath("S/b.CSV"));
    // A folder that does not exist still gives the default path inside it.
    QCOMPARE(sync_folder::gridFileFor(root.filePath("missing")), root.filePath("missing/data.csv"));
  }
};

// Generates main(), which creates the application object and runs each private slot as a test,
// feeding each test the rows of its same-named _data slot.
QTEST_MAIN(HomeLogicTest)
#include "test_home_logic.moc"
