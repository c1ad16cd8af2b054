// The categories page (page 5) against the backend stand-in: the sort, the
// search, the empty block, the add / update dialog and the delete
// confirmation with their requests byte for byte, their refusals, and the
// row that opens the category's fields.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <ctime>

#include "controller/main_page.h"
#include "controls/table_header.h"
#include "controls/text_montserrat.h"
#include "home_fixture.h"
#include "view/catalog_delete.h"
#include "view/categories/desktop_add_category.h"
#include "view/categories/desktop_category_card.h"
#include "view/categories/desktop_manage_category.h"
#include "view/routes.h"

using namespace vexo;

namespace {

// The four paths the page calls. The environment records each request and reply by path, so
// lastTo, requestsTo and repliesFrom below are all keyed by these strings.
const QString kList = QStringLiteral("/v1/doctor/list-category/");
const QString kAdd = QStringLiteral("/v1/doctor/add-category/");
const QString kEdit = QStringLiteral("/v1/doctor/edit-category/");
const QString kDelete = QStringLiteral("/v1/doctor/delete-category/");

// Wraps a JSON array in the success envelope that the list call answers with. For example,
// listReply("[]") yields meta code 200 with success true and an empty data array.
QByteArray listReply(const QByteArray& data) {
  return R"({"meta":{"code":200,"success":true,"message":"Categories"},"data":)" + data + "}";
}

// In the reply's order; newest first is Cardiology, Gout Clinic, ENT, (none), Diabetes.
const QByteArray kFive = R"([
  {"id":1,"doctor_id":1,"title":"Diabetes","createdAt":"2023-01-05T10:00:00.000Z","updatedAt":"2023-01-05T10:00:00.000Z"},
  {"id":2,"doctor_id":1,"title":"Cardiology","createdAt":"2024-03-01T23:30:00.000Z","updatedAt":"2024-04-02T08:00:00.000Z"},
  {"id":3,"doctor_id":1,"title":null,"createdAt":"2023-06-01T00:00:00.000Z","updatedAt":"2023-06-01T00:00:00.000Z"},
  {"id":4,"doctor_id":1,"title":"ENT","createdAt":"2023-09-01T00:00:00.000Z","updatedAt":"2023-09-01T00:00:00.000Z"},
  {"id":5,"doctor_id":1,"title":"Gout Clinic","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"}])";

}  // namespace

class CategoriesPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  // nav owns the window the page is shown in. page is a QPointer, so it reads as null once the
  // page object is destroyed, and waitForList checks it before use.
  std::unique_ptr<ui::Navigator> nav;
  QPointer<DesktopManageCategory> page;

  // Builds page 5 as the route table does, with empty arguments, and shows it on a fresh navigator
  // kept in nav.
  void openPage() {
    page = qobject_cast<DesktopManageCategory*>(routes::makePage(MainPage::categories, {}));
    QVERIFY(page);
    nav = test::showOnNavigator(page);
  }
  // Waits up to ten seconds until the list path has answered at least loads times and the page's
  // categoryReply is set. Every reload after a dialog adds one reply, so waitForList(2) means the
  // first reload after opening.
  bool waitForList(int loads = 1) {
    return QTest::qWaitFor(
        [&] { return page && env->repliesFrom(kList) >= loads && page->categoryReply(); }, 10000);
  }
  test::RecordedRequest lastTo(const QString& path) { return env->lastTo(path); }
  template <class T>
  T* topDialog() {
    // The dialog of type T on top of the navigator. Tests treat a null result as the dialog having
    // closed.
    return test::topOf<T>(*nav);
  }
  // Ids are compared as decimal text inside the expected JSON bodies; for example, id(42) gives
  // "42".
  QByteArray id(qint64 value) { return QByteArray::number(value); }

 private slots:
  void initTestCase() {
    // Far from UTC, so that a date shown in local time would differ.
    qputenv("TZ", "Pacific/Kiritimati");
    // tzset makes the C library re-read TZ after qputenv, so local-time conversion in this process
    // uses Kiritimati, which is fourteen hours ahead of UTC.
    tzset();
    test::setUpHomeTests();
    // closeDelayMs returns a reference, so this sets the dialog's close delay for the whole run.
    // Fifty milliseconds keeps the QTRY waits for a closed dialog short.
    DesktopAddCategory::closeDelayMs() = 50;
  }

  // A new environment per test, so scripted replies, failures and recorded requests never carry
  // over from one test to the next.
  void init() { env = std::make_unique<test::HomeEnv>(); }

  void cleanup() {
    // The navigator goes first, taking the page and its dialogs with it, before the environment
    // they were built against.
    nav.reset();
    env.reset();
  }

  // ---- Load, sort, rows ---------------------------------------------------------

  void loadsNewestFirstWithDatesAsWritten() {
    env->backend.script(kList, test::ScriptedReply::json(listReply(kFive)));
    openPage();
    // The reply is only delivered once the event loop runs inside waitForList, so right after
    // opening the body is still in its loading state.
    QCOMPARE(page->bodyState(), QStringLiteral("loading"));
    QVERIFY(waitForList());
    const test::RecordedRequest sent = lastTo(kList);
    QCOMPARE(sent.method, QStringLiteral("PUT"));
    // The list call carries only the doctor id and no search term. Searching happens on the page,
    // over the rows it already holds.
    QCOMPARE(sent.body, "{\"doctor_id\":" + id(env->doctorId) + "}");
    QCOMPARE(page->bodyState(), QStringLiteral("list"));
    const QList<DesktopCategoryCard*> cards = page->cards();
    // Ordered by createdAt, newest first: Cardiology 2024-03-01, Gout Clinic 2024-01-01, ENT
    // 2023-09-01, the null title 2023-06-01, Diabetes 2023-01-05. The null title shows as empty
    // text.
    QCOMPARE(test::cardTitles(cards),
             (QStringList{"Cardiology", "Gout Clinic", "ENT", "", "Diabetes"}));
    // Cardiology was created at 23:30 UTC on Mar 01, which is already Mar 02 in Kiritimati. "Mar
    // 01" therefore proves the date is shown as written and not converted.
    QCOMPARE(cards[0]->createdShown(), QStringLiteral("Mar 01, 2024"));
    QCOMPARE(cards[0]->updatedShown(), QStringLiteral("Apr 02, 2024"));

    // The header's titles; clicking one changes nothing.
    QStringList headers;
    for (TableHeader* h : page->findChildren<TableHeader*>()) headers << h->title();
    QCOMPARE(headers, (QStringList{"Name", "Date Created", "Last Modified", "Action"}));
    test::click(page->findChildren<TableHeader*>().first());
    QCOMPARE(test::cardTitles(page->cards()), test::cardTitles(cards));
    // Still one list request, so the header click neither re-sorted the rows nor reloaded them.
    QCOMPARE(env->requestsTo(kList), 1);
  }

  // Lower-cased substring of the text as typed (no trimming); the matches
  // keep the reply's order.
  void searchTable_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // "I" is lowered to "i", which occurs in Diabetes, Cardiology and Gout Clinic but not in ENT.
    // The null title never matches.
    QTest::newRow("capitals match") << "I" << QStringList{"Diabetes", "Cardiology", "Gout Clinic"};
    QTest::newRow("a space is matched literally") << " " << QStringList{"Gout Clinic"};
    // The leading space would need a character before "ent", and ENT has none, so nothing matches.
    QTest::newRow("spaces are not trimmed") << " ent" << QStringList{};
    QTest::newRow("inside a word") << "iab" << QStringList{"Diabetes"};
    QTest::newRow("no match") << "zzz" << QStringList{};
  }
  void searchTable() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    env->backend.script(kList, test::ScriptedReply::json(listReply(kFive)));
    openPage();
    QVERIFY(waitForList());
    // keyClicks sends one key per character, so the filter runs again on each keystroke.
    QTest::keyClicks(page->searchBox(), typed);
    QCOMPARE(test::cardTitles(page->cards()), shown);
    // A search with no matches switches the body to the empty block rather than showing an empty
    // list.
    QCOMPARE(page->bodyState(), shown.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list"));
    // Emptied: every category, in the reply's order (a missing title is empty text).
    page->searchBox()->clear();
    // The reply's order here differs from the newest-first order of the first load: clearing the
    // search does not sort again.
    QCOMPARE(test::cardTitles(page->cards()),
             (QStringList{"Diabetes", "Cardiology", "", "ENT", "Gout Clinic"}));
  }

  void emptyListShowsTheEmptyBlock() {
    openPage();
    QVERIFY(waitForList());
    QCOMPARE(page->bodyState(), QStringLiteral("empty"));
    QStringList texts;
    for (TextMontserrat* l :
         page->findChild<QWidget*>("emptyBlock")->findChildren<TextMontserrat*>())
      texts << l->fullText();
    QVERIFY(texts.contains("Opps, No Category Found"));
    QVERIFY(texts.contains("Please click on add button to add new Category"));
  }

  // A list call that fails shows the failure and a "Retry" in place of the
  // spinner; typing meanwhile changes nothing; "Retry" loads again.
  void failingListShowsTheFailureWithARetry() {
    // Only the first list request fails with 500, so the Retry below gets a normal reply from the
    // store.
    env->backend.failPath(kList, 500, 1);
    // Stored before opening, so it is what the retry finds.
    env->backend.addCategory(env->doctorId, "Renal");
    openPage();
    // The failure arrives through the event loop, so the state is polled until it turns to
    // failure.
    QTRY_COMPARE(page->bodyState(), QStringLiteral("failure"));
    const QString prefix = QStringLiteral("Could not load categories: ");
    QVERIFY(page->failureText());
    QVERIFY2(page->failureText()->startsWith(prefix), qPrintable(*page->failureText()));
    QVERIFY(page->failureText()->size() > prefix.size());  // with the failure's text
    auto* shown = page->findChild<QLabel*>(QStringLiteral("listFailureText"));
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->text(), *page->failureText());
    QVERIFY(!page->findChild<QWidget*>(QStringLiteral("listSpinner"))->isVisible());
    QCOMPARE(page->retryButton()->text(), QStringLiteral("Retry"));
    QTest::keyClicks(page->searchBox(), "a");
    QCOMPARE(page->bodyState(), QStringLiteral("failure"));
    // The search has nothing to filter while the page is in failure, and it creates no rows.
    QVERIFY(page->cards().isEmpty());

    test::click(page->retryButton());
    // The retry is the second list request, so two replies mean it has been answered.
    QVERIFY(waitForList(2));
    QCOMPARE(page->bodyState(), QStringLiteral("list"));
    QCOMPARE(test::cardTitles(page->cards()), QStringList{"Renal"});
    // A successful load clears the failure text back to an empty optional.
    QVERIFY(!page->failureText());
  }

  void rowOpensTheCategoryFields() {
    const qint64 cat = env->backend.addCategory(env->doctorId, "Renal");
    openPage();
    QVERIFY(waitForList());
    const int before = env->drive().page();
    // The icons do not open the fields.
    test::click(page->cards().first()->editButton());
    QVERIFY(topDialog<DesktopAddCategory>());
    test::click(topDialog<DesktopAddCategory>()->cancelButton());
    QVERIFY(waitForList(2));
    QCOMPARE(env->drive().page(), before);
    // Neither the page number nor the selected category changed, so the icon click did not count
    // as a row click.
    QVERIFY(!env->drive().selectedCategory());
    test::click(page->cards().first());
    // A row click moves the drive to the category-fields page and stores the clicked category's id
    // and title for that page to read.
    QCOMPARE(env->drive().page(), main_page::numberOf(MainPage::categoryFields));
    QVERIFY(env->drive().selectedCategory());
    QCOMPARE(env->drive().selectedCategory()->id, std::optional<qint64>(cat));
    QCOMPARE(env->drive().selectedCategory()->title, std::optional<QString>("Renal"));
  }

  // ---- Add and update -------------------------------------------------------------

  void addSendsTheTitleAsTypedAndReloads() {
    env->backend.addCategory(env->doctorId, "Old");
    openPage();
    QVERIFY(waitForList());
    // Neither Old nor Gout contains "zz". The two rows counted after the add therefore show that
    // the reload does not apply this filter.
    QTest::keyClicks(page->searchBox(), "zz");
    test::click(page->addButton());
    auto* dialog = topDialog<DesktopAddCategory>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Add Category"));
    QCOMPARE(dialog->titleInput()->placeholderText(), QStringLiteral("Enter Diseases Name"));
    QCOMPARE(dialog->submitButton()->text(), QStringLiteral("Add"));
    // dismissTop returns false, so the dialog stays on top.
    QVERIFY(!nav->dismissTop());  // a click outside does not close it
    // A title of spaces only is accepted and sent as typed (this backend
    // refuses it with an error status: the dialog stays busy).
    QTest::keyClicks(dialog->titleInput(), "  ");
    test::click(dialog->submitButton());
    // The add reply arrives asynchronously; the test waits for it before reading the recorded
    // body.
    QTRY_COMPARE(env->repliesFrom(kAdd), 1);
    // doctor_id comes before title, and the two spaces are sent exactly as typed, with no
    // trimming.
    QCOMPARE(lastTo(kAdd).body, "{\"doctor_id\":" + id(env->doctorId) + ",\"title\":\"  \"}");
    QVERIFY(dialog->isBusy());
    // Cancel is still accepted while the dialog is busy. Closing it reloads the list, which is the
    // second list reply.
    test::click(dialog->cancelButton());
    QVERIFY(waitForList(2));

    test::click(page->addButton());
    dialog = topDialog<DesktopAddCategory>();
    QTest::keyClicks(dialog->titleInput(), " Gout ");
    test::click(dialog->submitButton());
    // On success the dialog closes by itself after the 50 ms close delay set in initTestCase.
    QTRY_VERIFY(!topDialog<DesktopAddCategory>());
    const test::RecordedRequest sent = lastTo(kAdd);
    QCOMPARE(sent.method, QStringLiteral("POST"));
    QCOMPARE(sent.body, "{\"doctor_id\":" + id(env->doctorId) + ",\"title\":\" Gout \"}");
    // The whole list again, while the search field keeps its text.
    QVERIFY(waitForList(3));
    QCOMPARE(page->cards().size(), 2);
    QCOMPARE(page->searchBox()->text(), QStringLiteral("zz"));
  }

  void updateStartsEmptyAndNamesItsErrors() {
    const qint64 cat = env->backend.addCategory(env->doctorId, "Flu");
    openPage();
    QVERIFY(waitForList());
    test::click(page->cards().first()->editButton());
    auto* dialog = topDialog<DesktopAddCategory>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Update Category"));
    QCOMPARE(dialog->submitButton()->text(), QStringLiteral("Update"));
    // The update dialog starts empty even though the category is called Flu; it is not prefilled.
    QCOMPARE(dialog->titleInput()->text(), QString());
    test::click(dialog->submitButton());
    QCOMPARE(dialog->errorShown(), QStringLiteral("Please enter category title"));
    QTest::keyClicks(dialog->titleInput(), "I");
    QCOMPARE(dialog->errorShown(), QString());
    QTest::keyClick(dialog->titleInput(), Qt::Key_Backspace);
    QCOMPARE(dialog->errorShown(), QStringLiteral("Please enter Category Name"));
    // Neither validation error reached the backend.
    QCOMPARE(env->requestsTo(kEdit), 0);
    QTest::keyClicks(dialog->titleInput(), "Influenza \"A\"");
    test::click(dialog->submitButton());
    QTRY_VERIFY(!topDialog<DesktopAddCategory>());
    const test::RecordedRequest sent = lastTo(kEdit);
    QCOMPARE(sent.method, QStringLiteral("PUT"));
    // The update body uses category_id instead of doctor_id. The quotes in the title are escaped
    // as \" in the JSON.
    QCOMPARE(sent.body, "{\"category_id\":" + id(cat) + ",\"title\":\"Influenza \\\"A\\\"\"}");
    // The card shows the title unescaped, after the reload that follows the save.
    QTRY_COMPARE(test::cardTitles(page->cards()), QStringList{"Influenza \"A\""});
  }

  // A refused add keeps the dialog open, and submitting does nothing until
  // the text is edited.
  void refusedAddBlocksSubmitUntilEdited() {
    env->backend.script(
        kAdd,
        test::ScriptedReply::json(
            R"({"meta":{"code":409,"success":false,"message":"Category already exists"},)"
            R"("data":{"id":null,"doctor_id":null,"title":null,"createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"}})"),
        1);
    openPage();
    QVERIFY(waitForList());
    test::click(page->addButton());
    auto* dialog = topDialog<DesktopAddCategory>();
    // saveEnded marks that the reply has been handled, so the checks after wait() see the dialog's
    // final state.
    QSignalSpy ended(dialog, &DesktopAddCategory::saveEnded);
    QTest::keyClicks(dialog->titleInput(), "Gout");
    test::click(dialog->submitButton());
    QVERIFY(ended.wait());
    QCOMPARE(dialog->serverError(), std::optional<QString>("Category already exists"));
    QCOMPARE(dialog->errorShown(), QString());  // not shown
    test::click(dialog->submitButton());
    // Submitting the same refused text sends nothing: the count stays at one.
    QCOMPARE(env->requestsTo(kAdd), 1);
    QCOMPARE(topDialog<DesktopAddCategory>(), dialog);
    QTest::keyClicks(dialog->titleInput(), "s");
    test::click(dialog->submitButton());
    QTRY_VERIFY(!topDialog<DesktopAddCategory>());
    QCOMPARE(env->requestsTo(kAdd), 2);
    // Appending "s" makes "Gouts". The one scripted refusal is used up, so this add is stored and
    // the reload shows it.
    QTRY_COMPARE(test::cardTitles(page->cards()), QStringList{"Gouts"});
  }

  // A failing add leaves the dialog busy; "Cancel" closes it and the list reloads.
  void failingAddStaysBusyCancelReloads() {
    // Only the first add fails, with 503.
    env->backend.failPath(kAdd, 503, 1);
    openPage();
    QVERIFY(waitForList());
    test::click(page->addButton());
    auto* dialog = topDialog<DesktopAddCategory>();
    QSignalSpy ended(dialog, &DesktopAddCategory::saveEnded);
    QTest::keyClicks(dialog->titleInput(), "Gout");
    test::click(dialog->submitButton());
    QVERIFY(ended.wait());
    QVERIFY(dialog->isBusy());
    // After a failed request the spinner stays on and the dialog stays busy; nothing returns it to
    // the editable state.
    QVERIFY(dialog->findChild<QWidget*>("categorySpinner")->isVisible());
    test::click(dialog->cancelButton());
    // Cancel closes the dialog at once, without waiting for the close delay.
    QVERIFY(!topDialog<DesktopAddCategory>());
    QTRY_COMPARE(env->repliesFrom(kList), 2);
  }

  // ---- Delete ------------------------------------------------------------------------

  void deleteAsksThenDeletesAndReloads() {
    // Flu's id is kept for the expected delete body; Gout is there to show that only Flu goes.
    const qint64 flu = env->backend.addCategory(env->doctorId, "Flu");
    env->backend.addCategory(env->doctorId, "Gout");
    openPage();
    QVERIFY(waitForList());
    const QList<DesktopCategoryCard*> cards = page->cards();
    // The Flu card is found by title because the row order depends on the sort.
    test::click(cards[test::cardTitles(cards).indexOf("Flu")]->deleteButton());
    auto* confirm = topDialog<AppConfirmDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->findChild<QLabel*>("confirmTitle")->text(),
             QStringLiteral("Delete category?"));
    QVERIFY(confirm->findChild<QLabel*>("confirmMessage")
                ->text()
                .contains("This will permanently delete the category <b>Flu.</b>"));
    QVERIFY(!nav->dismissTop());
    test::click(confirm->findChild<QPushButton*>("confirmDelete"));
    QTRY_VERIFY(!topDialog<AppConfirmDialog>());
    const test::RecordedRequest sent = lastTo(kDelete);
    QCOMPARE(sent.method, QStringLiteral("DELETE"));
    // A DELETE whose body carries only the category id.
    QCOMPARE(sent.body, "{\"category_id\":" + id(flu) + "}");
    QTRY_COMPARE(test::cardTitles(page->cards()), QStringList{"Gout"});
    // A successful delete shows no toast.
    QCOMPARE(test::toastText(nav.get()), QString());
  }

  // A refusal shows its message (or the fallback); a request that fails
  // shows nothing. The confirmation closes and the list reloads every time.
  void failedDeleteClosesAndReloads_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("toast");
    // A refusal's toast is "Something went wrong: " followed by the reply's message.
    QTest::newRow("refused with a message")
        << 200 << QByteArray(R"({"meta":{"success":false,"message":"Category is in use"}})")
        << "Something went wrong: Category is in use";
    QTest::newRow("refused without one") << 200 << QByteArray(R"({"meta":{"success":false}})")
                                         << "Something went wrong: Could not delete category";
    // A 500 with an empty body shows no toast at all.
    QTest::newRow("server error") << 500 << QByteArray() << "";
  }
  void failedDeleteClosesAndReloads() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, toast);
    env->backend.addCategory(env->doctorId, "Flu");
    // Status 200 means a scripted refusal for one delete. Any other status makes the request
    // itself fail once.
    if (status == 200)
      env->backend.script(kDelete, test::ScriptedReply::json(reply), 1);
    else
      env->backend.failPath(kDelete, status, 1);
    openPage();
    QVERIFY(waitForList());
    test::click(page->cards().first()->deleteButton());
    test::click(topDialog<AppConfirmDialog>()->findChild<QPushButton*>("confirmDelete"));
    QTRY_VERIFY(!topDialog<AppConfirmDialog>());
    QVERIFY(waitForList(2));
    // In every case Flu is still listed after the reload.
    QCOMPARE(test::cardTitles(page->cards()), QStringList{"Flu"});
    QCOMPARE(test::toastText(nav.get()), toast);
  }
};

QTEST_MAIN(CategoriesPageTest)
#include "test_categories_page.moc"
