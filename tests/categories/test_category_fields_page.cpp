// A category's fields page (page 51) against the backend stand-in: the three
// loads on opening, the sort and search, the field dialogs with their
// requests byte for byte, "Add Filed" (which cannot add and says so), the
// delete confirmation, the way back, and the outcome of "Import Data".
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "controller/category_export.h"
#include "controller/main_page.h"
#include "controls/no_page_found.h"
#include "controls/table_header.h"
#include "controls/text_montserrat.h"
#include "home_fixture.h"
#include "support/in_view.h"
#include "view/catalog_delete.h"
#include "view/categories/add_category_field_pop_up.h"
#include "view/categories/desktop_category_field_card.h"
#include "view/categories/desktop_manage_fields.h"
#include "view/routes.h"

using namespace vexo;

namespace {

// Paths of the fields page's calls. kPatients is requested on opening, and the export relies on
// its reply.
const QString kFields = QStringLiteral("/v1/doctor/list-category-field/");
const QString kEditField = QStringLiteral("/v1/doctor/edit-category-field/");
const QString kDeleteField = QStringLiteral("/v1/doctor/delete-category-field/");
const QString kPatients = QStringLiteral("/v1/doctor/list-patient-of-category/");

// In the reply's order; newest first is Weight, Blood Group, (none), Height.
const QByteArray kFour = R"({"meta":{"code":200,"success":true,"message":"Fields"},"data":[
  {"id":11,"category_id":7,"title":"Height","updatedAt":"2023-02-01T00:00:00.000Z","createdAt":"2023-01-01T00:00:00.000Z"},
  {"id":12,"category_id":7,"title":"Weight","updatedAt":"2024-06-30T23:59:00.000Z","createdAt":"2024-05-01T00:00:00.000Z"},
  {"id":13,"category_id":7,"title":null,"updatedAt":"2023-03-01T00:00:00.000Z","createdAt":"2023-03-01T00:00:00.000Z"},
  {"id":14,"category_id":7,"title":"Blood Group","updatedAt":"2024-02-01T00:00:00.000Z","createdAt":"2024-02-01T00:00:00.000Z"}]})";

}  // namespace

class CategoryFieldsPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<ui::Navigator> nav;
  QPointer<DesktopManageFields> page;
  // Reset to zero in init. A test may set it before openPage so that records can be tied to the
  // category first.
  qint64 categoryId = 0;

  // Page 51 as the main view opens it: the category stored by page 5.
  void openPage(const QString& title = QStringLiteral("Renal")) {
    // A new category is added only when no id is set yet, so tests that created theirs earlier
    // keep it.
    if (!categoryId) categoryId = env->backend.addCategory(env->doctorId, title);
    CategoryData category;
    category.id = categoryId;
    category.doctorId = env->doctorId;
    category.title = title;
    env->drive().updateCategoryData(category);
    env->drive().updatePage(main_page::numberOf(MainPage::categoryFields));
    page = qobject_cast<DesktopManageFields*>(
        routes::makePage(MainPage::categoryFields, PageState::shared().arguments()));
    QVERIFY(page);
    QCOMPARE(page->category().id, std::optional<qint64>(categoryId));
    nav = test::showOnNavigator(page);
  }
  bool waitForList(int loads = 1) {
    return QTest::qWaitFor(
        [&] { return page && env->repliesFrom(kFields) >= loads && page->fieldReply(); }, 10000);
  }
  test::RecordedRequest lastTo(const QString& path) { return env->lastTo(path); }
  template <class T>
  T* topDialog() {
    return test::topOf<T>(*nav);
  }
  QByteArray id(qint64 value) { return QByteArray::number(value); }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    // A short close delay so that waits for a closed field dialog end quickly.
    AddCategoryFieldPopUp::closeDelayMs() = 50;
  }

  void init() {
    env = std::make_unique<test::HomeEnv>();
    // Cleared so that one test's category never leaks into the next test's openPage.
    categoryId = 0;
  }

  void cleanup() {
    nav.reset();
    env.reset();
  }

  void opensWithItsLoadsNewestFirst() {
    env->backend.script(kFields, test::ScriptedReply::json(kFour));
    openPage();
    QVERIFY(waitForList());
    // The patients reply may come after the fields reply, so it is polled separately.
    QTRY_VERIFY(page->categoryPatients());
    QCOMPARE(lastTo(kFields).method, QStringLiteral("PUT"));
    // The fields call carries only the category id.
    QCOMPARE(lastTo(kFields).body, "{\"category_id\":" + id(categoryId) + "}");
    QCOMPARE(lastTo(kPatients).method, QStringLiteral("PUT"));
    // The patients call carries both the doctor id and the category id.
    QCOMPARE(lastTo(kPatients).body,
             "{\"doctor_id\":" + id(env->doctorId) + ",\"category_id\":" + id(categoryId) + "}");
    // Sorting by createdAt or by updatedAt gives the same order here. The check proves newest
    // first, but not which of the two dates is the key.
    QCOMPARE(test::cardTitles(page->cards()), (QStringList{"Weight", "Blood Group", "", "Height"}));
    // "Registration Date" holds the last update, as written (no local time).
    QCOMPARE(page->cards()[0]->createdShown(), QStringLiteral("May 01, 2024"));
    // At 23:59 UTC, any zone east of UTC would turn this into Jul 01. "Jun 30" only holds if the
    // date is shown as written.
    QCOMPARE(page->cards()[0]->updatedShown(), QStringLiteral("Jun 30, 2024"));
    QStringList headers;
    for (TableHeader* h : page->findChildren<TableHeader*>()) headers << h->title();
    QCOMPARE(headers, (QStringList{"Name", "Date Created", "Registration Date", "Action"}));
    // In a window of 1280 the page is about 970 wide beside the side bar, and
    // "Registration Date" is wider than its share: it wraps, whole, and the
    // header row is as tall as it needs.
    nav->resize(970, 720);
    TableHeader* registration = page->findChildren<TableHeader*>()[2];
    // At its real width the header needs more height than at a width of 10000, so its title has
    // wrapped onto more lines.
    QTRY_VERIFY(registration->heightForWidth(registration->width()) >
                registration->heightForWidth(10000));
    // Every header is at least as tall as its wrapped text needs, so no title is cut off.
    for (TableHeader* h : page->findChildren<TableHeader*>())
      QVERIFY2(h->height() >= h->heightForWidth(h->width()), qPrintable(h->title()));
  }

  void searchTable_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // "EIG" is lowered to "eig", which occurs in Height and Weight. They come in the reply's
    // order, Height first, unlike the newest-first load.
    QTest::newRow("capitals, reply order") << "EIG" << QStringList{"Height", "Weight"};
    QTest::newRow("a space literally") << " " << QStringList{"Blood Group"};
    // The trailing space would need a character after "weight", and Weight has none.
    QTest::newRow("untrimmed") << "weight " << QStringList{};
    // An empty search shows all four fields in the reply's order, with the null title as empty
    // text.
    QTest::newRow("emptied") << "" << QStringList{"Height", "Weight", "", "Blood Group"};
  }
  void searchTable() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    env->backend.script(kFields, test::ScriptedReply::json(kFour));
    openPage();
    QVERIFY(waitForList());
    QTest::keyClicks(page->searchBox(), "x");
    // Typing "x" and deleting it runs the filter once. The "emptied" row then checks the list the
    // filter gives, not the sorted first load.
    QTest::keyClick(page->searchBox(), Qt::Key_Backspace);
    QTest::keyClicks(page->searchBox(), typed);
    QCOMPARE(test::cardTitles(page->cards()), shown);
    QCOMPARE(page->bodyState(), shown.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list"));
  }

  void noFieldsShowsTheEmptyBlock() {
    openPage();
    QVERIFY(waitForList());
    QCOMPARE(page->bodyState(), QStringLiteral("empty"));
    QStringList texts;
    for (TextMontserrat* l :
         page->findChild<QWidget*>("emptyBlock")->findChildren<TextMontserrat*>())
      texts << l->fullText();
    QVERIFY(texts.contains("Opps, No Fields Found"));
    QVERIFY(texts.contains("Please click on add button to add new Field"));
  }

  // The page's share of a laptop's window (beside the side bar, under the
  // header): the empty block's texts are in view without scrolling, the
  // picture smaller where the height is short and whole where there is room.
  void noFieldsTextsAreInView_data() {
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("largestSide");
    // Each area is the page's share of a laptop window of the named size. largestSide caps the
    // picture's width for that area.
    QTest::newRow("1280x720") << QSize(970, 648) << 399;
    QTest::newRow("1366x768") << QSize(1056, 696) << 399;
    QTest::newRow("1920x1080") << QSize(1610, 1008) << 400;
  }
  void noFieldsTextsAreInView() {
    QFETCH(QSize, area);
    QFETCH(int, largestSide);
    openPage();
    nav->resize(area);
    QVERIFY(waitForList());
    QCOMPARE(page->bodyState(), QStringLiteral("empty"));
    auto* block = page->findChild<NoPageFound*>(QStringLiteral("emptyBlock"));
    QVERIFY(block);
    // Polled because layout only settles after the resize.
    QTRY_VERIFY(test::wholeInView(block->findChild<QWidget*>(QStringLiteral("noPageSubtitle"))));
    QVERIFY(test::wholeInView(block->findChild<QWidget*>(QStringLiteral("noPageTitle"))));
    QVERIFY(block->imageLabel()->width() <= largestSide);
    // The picture may shrink on a short area, but never below 120 wide.
    QVERIFY(block->imageLabel()->width() >= 120);
    QVERIFY(test::wholeInView(block->imageLabel()));
  }

  // A row does nothing; only its icons act. Back leads to page 5.
  void rowDoesNothingBackLeadsToCategories() {
    openPage();
    // The field is added after opening, so listDiseases fetches again; the second reply is the one
    // that holds it.
    env->backend.addCategoryField(categoryId, "Height");
    page->listDiseases();
    QVERIFY(waitForList(2));
    test::click(page->cards().first());
    // The row click leaves the page on top and keeps the page number: nothing opened.
    QCOMPARE(nav->top(), static_cast<QWidget*>(page));
    QCOMPARE(env->drive().page(), main_page::numberOf(MainPage::categoryFields));
    test::click(page->backButton());
    // Back sets the drive's page number to the categories page.
    QCOMPARE(env->drive().page(), main_page::numberOf(MainPage::categories));
  }

  void updateIsPrefilledAndNamesItsErrors() {
    openPage();
    const qint64 field = env->backend.addCategoryField(categoryId, "Height");
    page->listDiseases();
    QVERIFY(waitForList(2));
    QTest::keyClicks(page->searchBox(), "zz");
    // search(QString()) shows every row again without touching the box, which still reads "zz" at
    // the end of the test.
    page->search(QString());  // the row to edit
    test::click(page->cards().first()->editButton());
    auto* dialog = topDialog<AddCategoryFieldPopUp>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Update Category Field"));
    QCOMPARE(dialog->titleInput()->placeholderText(), QStringLiteral("Enter Field Name"));
    // The update dialog is prefilled with the field's title, unlike the category update dialog,
    // which starts empty.
    QCOMPARE(dialog->titleInput()->text(), QStringLiteral("Height"));
    QCOMPARE(dialog->noticeShown(), QString());
    QVERIFY(!nav->dismissTop());
    dialog->titleInput()->selectAll();
    QTest::keyClick(dialog->titleInput(), Qt::Key_Backspace);
    QCOMPARE(dialog->errorShown(), QStringLiteral("Please enter Field Name"));
    test::click(dialog->submitButton());
    QCOMPARE(dialog->errorShown(), QStringLiteral("Please enter field title"));
    QCOMPARE(env->requestsTo(kEditField), 0);
    QTest::keyClicks(dialog->titleInput(), " Height (cm) ");
    test::click(dialog->submitButton());
    QTRY_VERIFY(!topDialog<AddCategoryFieldPopUp>());
    QCOMPARE(lastTo(kEditField).method, QStringLiteral("PUT"));
    QCOMPARE(lastTo(kEditField).body,
             "{\"category_field_id\":" + id(field) + ",\"title\":\" Height (cm) \"}");
    // The whole list again while the search field keeps its text.
    QVERIFY(waitForList(3));
    // After the reload the card shows the title with its spaces.
    QCOMPARE(test::cardTitles(page->cards()), QStringList{" Height (cm) "});
    QCOMPARE(page->searchBox()->text(), QStringLiteral("zz"));
  }

  void refusedEditBlocksSubmitUntilEdited() {
    env->backend.script(
        kEditField, test::ScriptedReply::json(R"({"meta":{"success":false,"message":"Taken"}})"),
        1);
    openPage();
    env->backend.addCategoryField(categoryId, "Height");
    page->listDiseases();
    QVERIFY(waitForList(2));
    test::click(page->cards().first()->editButton());
    auto* dialog = topDialog<AddCategoryFieldPopUp>();
    QSignalSpy ended(dialog, &AddCategoryFieldPopUp::saveEnded);
    // The prefilled "Height" becomes "Height2".
    QTest::keyClicks(dialog->titleInput(), "2");
    test::click(dialog->submitButton());
    QVERIFY(ended.wait());
    QCOMPARE(dialog->serverError(), std::optional<QString>("Taken"));
    QCOMPARE(dialog->errorShown(), QString());
    test::click(dialog->submitButton());
    // Resubmitting the refused text sends nothing.
    QCOMPARE(env->requestsTo(kEditField), 1);
    QTest::keyClicks(dialog->titleInput(), "3");
    test::click(dialog->submitButton());
    QTRY_VERIFY(!topDialog<AddCategoryFieldPopUp>());
    // "Height23" is the second request. The scripted refusal is used up, so the store accepts it.
    QCOMPARE(env->requestsTo(kEditField), 2);
  }

  // No request creates a field: "Add Filed" says so and sends nothing, and
  // nothing tells of a success.
  void addFiledSaysItCannotAddAndSendsNothing() {
    openPage();
    QVERIFY(waitForList());
    // Waiting for both opening loads means that every request counted after the baseline comes
    // from the dialog or from what follows it.
    QTRY_VERIFY(page->categoryPatients());
    const int before = env->backend.http().requests().size();
    test::click(page->addButton());
    auto* dialog = topDialog<AddCategoryFieldPopUp>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Add Category Field"));
    QCOMPARE(dialog->titleInput()->text(), QString());
    QCOMPARE(dialog->noticeShown(), QStringLiteral("Adding a field is not available yet."));
    // The submit button is disabled in add mode.
    QVERIFY(!dialog->submitButton()->isEnabled());
    QTest::keyClicks(dialog->titleInput(), "Height");
    QTest::keyClick(dialog->titleInput(), Qt::Key_Return);
    // Return and a direct submit() are both tried. Neither sends a request, opens a toast or makes
    // the dialog busy.
    dialog->submit();
    QCOMPARE(topDialog<AddCategoryFieldPopUp>(), dialog);
    QVERIFY(!dialog->isBusy());
    QCOMPARE(dialog->noticeShown(), QStringLiteral("Adding a field is not available yet."));
    QCOMPARE(test::toastText(nav.get()), QString());
    QCOMPARE(env->backend.http().requests().size(), before);
    // Cancel closes it and the fields reload: the only request after it.
    test::click(dialog->cancelButton());
    QVERIFY(waitForList(2));
    // Exactly one request follows the cancel, and it goes to the fields path.
    QCOMPARE(env->backend.http().requests().size(), before + 1);
    QCOMPARE(env->backend.http().requests().last().path, kFields);
  }

  void refusedDeleteClosesAndReloads() {
    env->backend.script(kDeleteField, test::ScriptedReply::json(R"({"meta":{"success":false}})"),
                        1);
    openPage();
    const qint64 field = env->backend.addCategoryField(categoryId, "Height");
    page->listDiseases();
    QVERIFY(waitForList(2));
    test::click(page->cards().first()->deleteButton());
    auto* confirm = topDialog<AppConfirmDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->findChild<QLabel*>("confirmTitle")->text(), QStringLiteral("Delete field?"));
    QVERIFY(confirm->findChild<QLabel*>("confirmMessage")
                ->text()
                .contains("This will permanently delete the field <b>Height.</b>"));
    test::click(confirm->findChild<QPushButton*>("confirmDelete"));
    QTRY_VERIFY(!topDialog<AppConfirmDialog>());
    QCOMPARE(lastTo(kDeleteField).method, QStringLiteral("DELETE"));
    QCOMPARE(lastTo(kDeleteField).body, "{\"category_field_id\":" + id(field) + "}");
    // With no message in the reply, the field's fallback text is shown.
    QTRY_COMPARE(test::toastText(nav.get()),
                 QStringLiteral("Something went wrong: Could not delete field"));
    // The refusal still closes the confirmation and reloads the list, which is the third fields
    // reply.
    QVERIFY(waitForList(3));
    QCOMPARE(test::cardTitles(page->cards()), QStringList{"Height"});
    // Confirmed this time.
    test::click(page->cards().first()->deleteButton());
    test::click(topDialog<AppConfirmDialog>()->findChild<QPushButton*>("confirmDelete"));
    // This second delete is not scripted, so the store removes the field and the reload finds
    // none.
    QVERIFY(waitForList(4));
    QCOMPARE(page->bodyState(), QStringLiteral("empty"));
  }

  // The patients never arrived: the export writes nothing and says why.
  void importWithoutPatientsShowsTheReason() {
    // With no count, every patients request fails, so the page never holds patients.
    env->backend.failPath(kPatients, 500);
    QTemporaryDir downloads;
    openPage("Renal");
    // The export writes into a temporary directory instead of the real downloads folder.
    page->setDownloadsDirectoryForTest(downloads.path());
    QTRY_COMPARE(env->repliesFrom(kPatients), 1);
    QVERIFY(!page->categoryPatients());
    QSignalSpy ended(page.data(), &DesktopManageFields::exportEnded);
    test::click(page->importButton());
    // exportEnded may already have fired during the click, so the test accepts one recorded
    // emission or waits for one.
    QVERIFY(ended.count() == 1 || ended.wait());
    // The first argument of exportEnded is false when nothing was written.
    QCOMPARE(ended.first().first().toBool(), false);
    const QString toast = test::toastText(nav.get());
    QVERIFY2(toast.startsWith("Something went wrong: ") &&
                 toast.size() > QStringLiteral("Something went wrong: ").size(),
             qPrintable(toast));
    // No file was written under the name the export would have used for Renal.
    QVERIFY(!QFile::exists(category_export::targetPath(downloads.path(), "Renal")));
  }

  // With the patients: the toast names the file written; a second export
  // goes beside the first, and its toast names the new file.
  void importToastNamesTheFileWritten() {
    QTemporaryDir downloads;
    // Creating the category first sets categoryId, so openPage does not add a second one, and
    // Ann's record can point at this id.
    categoryId = env->backend.addCategory(env->doctorId, "Renal");
    env->addRecord("Ann", "doctor", {{"category_id", categoryId}, {"age", 41}});
    openPage("Renal");
    page->setDownloadsDirectoryForTest(downloads.path());
    QTRY_VERIFY(page->categoryPatients());
    QSignalSpy ended(page.data(), &DesktopManageFields::exportEnded);
    test::click(page->importButton());
    QVERIFY(ended.count() == 1 || ended.wait());
    // takeFirst removes the first emission, so the next wait and check see only the second export.
    QCOMPARE(ended.takeFirst().first().toBool(), true);
    QCOMPARE(test::toastText(nav.get()),
             QStringLiteral("Success: File saved in Downloads: Renal.xlsx"));
    test::click(page->importButton());
    QVERIFY(ended.count() == 1 || ended.wait());
    QCOMPARE(ended.takeFirst().first().toBool(), true);
    QCOMPARE(test::toastText(nav.get()),
             QStringLiteral("Success: File saved in Downloads: Renal (2).xlsx"));
    QVERIFY(QFile::exists(downloads.filePath("Renal.xlsx")));
    QVERIFY(QFile::exists(downloads.filePath("Renal (2).xlsx")));
  }

  // A category without records has nothing to export: said as information,
  // not as something that went wrong.
  void importOfAnEmptyCategoryIsInformation() {
    QTemporaryDir downloads;
    categoryId = env->backend.addCategory(env->doctorId, "Empty");
    openPage("Empty");
    page->setDownloadsDirectoryForTest(downloads.path());
    QTRY_VERIFY(page->categoryPatients());
    QSignalSpy ended(page.data(), &DesktopManageFields::exportEnded);
    test::click(page->importButton());
    QVERIFY(ended.count() == 1 || ended.wait());
    // Nothing was exported, so exportEnded reports false even though the toast is informational.
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(test::toastText(nav.get()),
             QStringLiteral("Info: This category has no records to export."));
    // The directory is still empty, so no file was created, not even an empty one.
    QVERIFY(QDir(downloads.path()).isEmpty());
  }
};

QTEST_MAIN(CategoryFieldsPageTest)
#include "test_category_fields_page.moc"
