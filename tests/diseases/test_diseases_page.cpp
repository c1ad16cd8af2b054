// The diseases library (page 4) against the backend stand-in: the sort, the
// search, the counts and the empty states, the add / update dialog and the
// delete confirmation with their requests byte for byte, and their refusals.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <ctime>

#include "controls/app_confirm_dialog.h"
#include "controls/look/messages.h"
#include "home_fixture.h"
#include "view/catalog_delete.h"
#include "view/diseases/desktop_add_diseases.h"
#include "view/diseases/desktop_diseases_card.h"
#include "view/diseases/desktop_manage_diseases.h"
#include "view/routes.h"

using namespace vexo;

namespace {

// Paths the tests script replies for and look recorded requests up by, one per action the page
// takes: list, add, edit and delete.
const QString kList = QStringLiteral("/v1/doctor/list-disease/");
const QString kAdd = QStringLiteral("/v1/doctor/add-disease/");
const QString kEdit = QStringLiteral("/v1/doctor/edit-disease/");
const QString kDelete = QStringLiteral("/v1/doctor/delete-disease/");

// Wraps an already-encoded JSON array in the success envelope of a list reply. The data is pasted
// in unchanged, so it must be valid JSON itself; listReply("[]") gives {"meta":{...},"data":[]}.
QByteArray listReply(const QByteArray& data) {
  return R"({"meta":{"code":200,"success":true,"message":"Diseases"},"data":)" + data + "}";
}

}  // namespace

// Each test gets a fresh HomeEnv from init() and loses it, with the navigator, in cleanup().
// Data-driven tests go through that cycle once per row.
class DiseasesPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  // The page is held through a QPointer, so checks made through it read null, not a dangling
  // pointer, once the widget is deleted.
  std::unique_ptr<ui::Navigator> nav;
  QPointer<DesktopManageDiseases> page;

  // Page 4 as the page table builds it, on its own navigator.
  void openPage() {
    // qobject_cast yields null if the page table builds some other type for this entry, and
    // QVERIFY then fails the test.
    page = qobject_cast<DesktopManageDiseases*>(routes::makePage(MainPage::diseases, {}));
    QVERIFY(page);
    nav = test::showOnNavigator(page);
  }
  // True once at least `loads` list replies have arrived and the page holds a reply of its own,
  // within ten seconds. The page check guards the QPointer. After two earlier loads, passing 3
  // waits for the third.
  bool waitForList(int loads = 1) {
    return QTest::qWaitFor(
        [&] { return page && env->repliesFrom(kList) >= loads && page->diseaseReply(); }, 10000);
  }
  test::RecordedRequest lastTo(const QString& path) { return env->lastTo(path); }
  // Returns the navigator's top entry as T. Tests use it both to reach an open dialog and, through
  // a null result, to see that the dialog has closed.
  template <class T>
  T* topDialog() {
    return test::topOf<T>(*nav);
  }

 private slots:
  // Runs once, before every test in the run.
  void initTestCase() {
    // Far from UTC, so that a date shown in local time would differ.
    qputenv("TZ", "Pacific/Kiritimati");
    // tzset makes the C library read the TZ value just set. Without it, the process could keep
    // formatting in the old zone, and the UTC checks below would prove nothing.
    tzset();
    test::setUpHomeTests();
    // This is a static setting, so the 50 ms value holds for every test in the run, not just the
    // next one.
    DesktopAddDiseases::closeDelayMs() = 50;
  }

  void init() { env = std::make_unique<test::HomeEnv>(); }

  // The navigator goes first, so the page and its dialogs are destroyed while the environment they
  // talk to still exists.
  void cleanup() {
    nav.reset();
    env.reset();
  }

  // ---- Sort, cards and counts -----------------------------------------------------

  void newestFirstWithUndatedLast() {
    // The rows cover five cases: no dates, blank and null titles, a padded title, and one date
    // just before midnight UTC. The expected order is newest first: the blank title (May), Asthma
    // (March), the null title (February), gout (December), with the undated row last.
    env->backend.script(kList, test::ScriptedReply::json(listReply(R"([
      {"id":1,"doctor_id":1,"title":"Undated"},
      {"id":2,"doctor_id":1,"title":"Asthma","createdAt":"2024-03-01T10:00:00.000Z","updatedAt":"2024-04-02T08:00:00.000Z"},
      {"id":3,"doctor_id":1,"title":"  gout ","createdAt":"2023-12-31T23:30:00.000Z"},
      {"id":4,"doctor_id":1,"title":"   ","createdAt":"2024-05-01T00:00:00.000Z"},
      {"id":5,"doctor_id":1,"title":null,"createdAt":"2024-02-01T00:00:00.000Z"}])")));
    openPage();
    // Before the reply arrives, the page shows its spinner and a total of 0.
    QCOMPARE(page->bodyState(), QStringLiteral("loading"));
    QCOMPARE(page->totalEntriesText(), QStringLiteral("0"));
    QVERIFY(waitForList());
    // The list is fetched with a PUT whose only field is the doctor id.
    QCOMPARE(lastTo(kList).body,
             QByteArray("{\"doctor_id\":") + QByteArray::number(env->doctorId) + "}");
    QCOMPARE(lastTo(kList).method, QStringLiteral("PUT"));

    QCOMPARE(page->bodyState(), QStringLiteral("list"));
    const QList<DesktopDiseasesCard*> cards = page->cards();
    QCOMPARE(test::cardTitles(cards),
             (QStringList{"Untitled disease", "Asthma", "Untitled disease", "gout", "Undated"}));
    QCOMPARE(page->totalEntriesText(), QStringLiteral("5"));
    QCOMPARE(page->itemsChipText(), QStringLiteral("5 items"));

    // Initials, dates as written (UTC, English months), fallbacks.
    QCOMPARE(cards[0]->initialText(), QStringLiteral("D"));
    QCOMPARE(cards[1]->initialText(), QStringLiteral("A"));
    QCOMPARE(cards[1]->createdShown(), QStringLiteral("Mar 01, 2024"));
    QCOMPARE(cards[1]->updatedShown(), QStringLiteral("Apr 02, 2024"));
    QCOMPARE(cards[3]->initialText(), QStringLiteral("G"));
    // The Dec 31 23:30 UTC date would read Jan 01, 2024 in Kiritimati (UTC+14), so this check
    // proves the date is shown in UTC. With no updatedAt, the update date repeats the creation
    // date.
    QCOMPARE(cards[3]->createdShown(), QStringLiteral("Dec 31, 2023"));
    QCOMPARE(cards[3]->updatedShown(), QStringLiteral("Dec 31, 2023"));
    // The undated card shows today's date for both fields, formatted by the card's own helper.
    const QString today = DesktopDiseasesCard::dateText(QDateTime::currentDateTime());
    QCOMPARE(cards[4]->createdShown(), today);
    QCOMPARE(cards[4]->updatedShown(), today);
    QCOMPARE(cards[4]->editButton()->toolTip(), QStringLiteral("Edit disease"));
    QCOMPARE(cards[4]->deleteButton()->toolTip(), QStringLiteral("Delete disease"));
    // The page leaves the drive's own disease list alone.
    QVERIFY(env->drive().diseases().isEmpty());
  }

  // Trimmed, case-insensitive, anywhere in the title; the matches re-sorted;
  // "Total entries" keeps the library's size while the chip counts matches.
  void searchTable_data() {
    // Each row types text into the search box and lists the titles expected to remain, in order.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // After trimming and lowercasing, "dia" matches two titles. Type 1 Diabetes (March) comes
    // before Diabetes (January) because matches keep the newest-first order.
    QTest::newRow("trimmed and in capitals")
        << "  DIA  " << QStringList{"Type 1 Diabetes", "Diabetes"};
    QTest::newRow("inside a word") << "thm" << QStringList{"Asthma"};
    QTest::newRow("none") << "zzz" << QStringList{};
    // Spaces trim to nothing, so all three titles show. The clear button still appears, because
    // the box is not empty.
    QTest::newRow("spaces only: everything")
        << "   " << QStringList{"Type 1 Diabetes", "Asthma", "Diabetes"};
  }
  void searchTable() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    env->backend.script(kList, test::ScriptedReply::json(listReply(R"([
      {"id":1,"title":"Diabetes","createdAt":"2024-01-01T00:00:00Z"},
      {"id":2,"title":"Asthma","createdAt":"2024-02-01T00:00:00Z"},
      {"id":3,"title":"Type 1 Diabetes","createdAt":"2024-03-01T00:00:00Z"}])")));
    openPage();
    QVERIFY(waitForList());
    // Typing into the box is enough to filter; the test never presses Enter.
    QTest::keyClicks(page->searchBox(), typed);
    QCOMPARE(test::cardTitles(page->cards()), shown);
    QCOMPARE(page->totalEntriesText(), QStringLiteral("3"));
    // One row reads "1 item".
    QCOMPARE(page->itemsChipText(),
             QStringLiteral("%1 %2").arg(shown.size()).arg(shown.size() == 1 ? "item" : "items"));
    // Every row, including the spaces-only one, shows the clear button.
    QVERIFY(page->clearButton()->isVisible());
    if (shown.isEmpty()) {
      QCOMPARE(page->bodyState(), QStringLiteral("empty"));
      QCOMPARE(page->emptyTexts(),
               (QStringList{"No diseases match your search",
                            "Try another keyword or clear the search to see all records.",
                            "Clear search"}));
    }
    // The close button empties the box and shows everything again.
    test::click(page->clearButton());
    QCOMPARE(page->searchBox()->text(), QString());
    QVERIFY(!page->clearButton()->isVisible());
    QCOMPARE(page->cards().size(), 3);
  }

  // No reply is scripted here, so the list comes back empty and the page shows the "nothing added
  // yet" state.
  void emptyStates() {
    openPage();
    QVERIFY(waitForList());
    QCOMPARE(page->bodyState(), QStringLiteral("empty"));
    QCOMPARE(page->emptyTexts(),
             (QStringList{"No diseases added yet",
                          "Start building your disease library by adding your first item.",
                          "Add disease"}));
    // "Add disease" opens the add dialog.
    test::click(page->emptyButton());
    auto* dialog = topDialog<DesktopAddDiseases>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Add Diseases"));
    test::click(dialog->cancelButton());
    // Cancelling the add dialog reloads the library, so a second list reply is expected.
    QTRY_VERIFY(env->repliesFrom(kList) == 2);

    // A search that matches nothing offers "Clear search", which restores the list.
    env->backend.addDisease(env->doctorId, "Gout");
    QTest::keyClicks(page->searchBox(), "x");
    // With "x" in the box, the reload is started by hand.
    page->listDiseases();
    QVERIFY(waitForList(3));
    // After a reload the whole library shows while the box keeps its text.
    QCOMPARE(test::cardTitles(page->cards()), QStringList{"Gout"});
    QCOMPARE(page->searchBox()->text(), QStringLiteral("x"));
    QVERIFY(page->clearButton()->isVisible());
    // The box now holds "xy", which "Gout" does not contain, so the empty state offers "Clear
    // search".
    QTest::keyClicks(page->searchBox(), "y");
    QCOMPARE(page->emptyTexts().last(), QStringLiteral("Clear search"));
    test::click(page->emptyButton());
    QCOMPARE(page->searchBox()->text(), QString());
    QCOMPARE(test::cardTitles(page->cards()), QStringList{"Gout"});
  }

  // A list call that fails leaves the spinner and "Total entries" at 0.
  void failingListKeepsTheSpinner() {
    // No count is given, so every list call fails, not just the first.
    env->backend.failPath(kList, 500);
    openPage();
    // The test waits for the failed reply to come back before checking that nothing changed.
    QTRY_COMPARE(env->repliesFrom(kList), 1);
    QCOMPARE(page->bodyState(), QStringLiteral("loading"));
    QCOMPARE(page->totalEntriesText(), QStringLiteral("0"));
  }

  // The drive records page 6 and then page 4. Back must return to 6, the page visited before this
  // one.
  void backReturnsToThePreviousPage() {
    env->drive().updatePage(6);
    env->drive().updatePage(4);
    openPage();
    test::click(page->backButton());
    QCOMPARE(env->drive().page(), 6);
  }

  // ---- Add and update ----------------------------------------------------------------

  void addSendsTheTitleAsTypedAndReloads() {
    openPage();
    QVERIFY(waitForList());
    test::click(page->addButton());
    auto* dialog = topDialog<DesktopAddDiseases>();
    QVERIFY(dialog);
    // The dialog opens in add mode, with its placeholder and an "Add" button.
    QCOMPARE(dialog->titleInput()->placeholderText(), QStringLiteral("Enter Diseases Name"));
    QCOMPARE(dialog->submitButton()->text(), QStringLiteral("Add"));
    // The name can be typed at once.
    QTRY_COMPARE(dialog->titleInput()->window()->focusWidget(),
                 static_cast<QWidget*>(dialog->titleInput()));
    // A click outside does not close it.
    QVERIFY(!nav->dismissTop());
    // The leading space and the quotes are sent exactly as typed, with the quotes JSON-escaped.
    // The card then shows the title without the leading space.
    QTest::keyClicks(dialog->titleInput(), " Gout \"acute\"");
    test::click(dialog->submitButton());
    // The dialog closes after its shortened close delay, so this waits instead of checking at
    // once.
    QTRY_VERIFY(!topDialog<DesktopAddDiseases>());
    const test::RecordedRequest sent = lastTo(kAdd);
    QCOMPARE(sent.method, QStringLiteral("POST"));
    QCOMPARE(sent.body, QByteArray("{\"doctor_id\":") + QByteArray::number(env->doctorId) +
                            ",\"title\":\" Gout \\\"acute\\\"\"}");
    QTRY_COMPARE(test::cardTitles(page->cards()), QStringList{"Gout \"acute\""});
  }

  void emptySubmitAndEmptiedFieldShowTheSameText() {
    // The seeded id is kept to check the edit request's body.
    const qint64 id = env->backend.addDisease(env->doctorId, "Flu");
    openPage();
    QVERIFY(waitForList());
    test::click(page->cards().first()->editButton());
    auto* dialog = topDialog<DesktopAddDiseases>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Update Diseases"));
    QCOMPARE(dialog->submitButton()->text(), QStringLiteral("Update"));
    QCOMPARE(dialog->titleInput()->text(), QStringLiteral("Flu"));
    // Emptied by typing.
    dialog->titleInput()->selectAll();
    QTest::keyClick(dialog->titleInput(), Qt::Key_Backspace);
    // The error shows as soon as the field is emptied, before any submit.
    QCOMPARE(dialog->inputError(), std::optional<QString>("Please enter Disease Name"));
    test::click(dialog->submitButton());
    // Submitting the empty field keeps the same text and sends no edit request.
    QCOMPARE(dialog->inputError(), std::optional<QString>("Please enter Disease Name"));
    QCOMPARE(env->requestsTo(kEdit), 0);
    QTest::keyClicks(dialog->titleInput(), "Influenza");
    // Typing a name clears the error.
    QVERIFY(!dialog->inputError());
    test::click(dialog->submitButton());
    QTRY_VERIFY(!topDialog<DesktopAddDiseases>());
    const test::RecordedRequest sent = lastTo(kEdit);
    // The edit request is a PUT that names the disease id, not the doctor.
    QCOMPARE(sent.method, QStringLiteral("PUT"));
    QCOMPARE(sent.body,
             QByteArray("{\"disease_id\":") + QByteArray::number(id) + ",\"title\":\"Influenza\"}");
    QTRY_COMPARE(test::cardTitles(page->cards()), QStringList{"Influenza"});
  }

  // A refused add keeps the dialog open, and submitting does nothing until
  // the text is edited.
  void refusedAddBlocksSubmitUntilEdited() {
    // The trailing 1 scripts the refusal for a single add call, so the second submit gets the
    // backend's normal answer.
    env->backend.script(
        kAdd,
        test::ScriptedReply::json(
            R"({"meta":{"code":409,"success":false,"message":"Disease already exists"},)"
            R"("data":{"id":null,"doctor_id":null,"title":null,"createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"}})"),
        1);
    openPage();
    QVERIFY(waitForList());
    test::click(page->addButton());
    auto* dialog = topDialog<DesktopAddDiseases>();
    QSignalSpy ended(dialog, &DesktopAddDiseases::saveEnded);
    QTest::keyClicks(dialog->titleInput(), "Gout");
    test::click(dialog->submitButton());
    // saveEnded marks the end of the request, whatever its outcome.
    QVERIFY(ended.wait());
    QCOMPARE(dialog->serverError(), std::optional<QString>("Disease already exists"));
    QVERIFY(!dialog->isBusy());
    QVERIFY(!dialog->inputError());
    // The refusal message does not go to the name-error label, which stays blank.
    QCOMPARE(dialog->findChild<QLabel*>("diseaseNameError")->text(), QString());
    // Resubmitting the unchanged text sends nothing: the request count stays at 1 and the dialog
    // stays on top.
    test::click(dialog->submitButton());
    QCOMPARE(env->requestsTo(kAdd), 1);
    QCOMPARE(topDialog<DesktopAddDiseases>(), dialog);
    // Edited: the next submit goes out (and this time is confirmed).
    QTest::keyClicks(dialog->titleInput(), "s");
    QVERIFY(!dialog->serverError());
    test::click(dialog->submitButton());
    QTRY_VERIFY(!topDialog<DesktopAddDiseases>());
    QCOMPARE(env->requestsTo(kAdd), 2);
    QTRY_COMPARE(test::cardTitles(page->cards()), QStringList{"Gouts"});
  }

  // An add that fails leaves the dialog busy; "Cancel" closes it and the
  // library reloads.
  void failingAddStaysBusyUntilCancelled() {
    // Only the first add call fails, with 503.
    env->backend.failPath(kAdd, 503, 1);
    openPage();
    QVERIFY(waitForList());
    test::click(page->addButton());
    auto* dialog = topDialog<DesktopAddDiseases>();
    QSignalSpy ended(dialog, &DesktopAddDiseases::saveEnded);
    QTest::keyClicks(dialog->titleInput(), "Gout");
    test::click(dialog->submitButton());
    QVERIFY(ended.wait());
    // After the failure, the dialog stays busy, with its submit button disabled and the spinner
    // showing.
    QVERIFY(dialog->isBusy());
    QVERIFY(!dialog->submitButton()->isEnabled());
    QVERIFY(dialog->findChild<QWidget*>("diseaseSpinner")->isVisible());
    // Cancel closes the dialog at once, with no close delay to wait for.
    test::click(dialog->cancelButton());
    QVERIFY(!topDialog<DesktopAddDiseases>());
    QTRY_COMPARE(env->repliesFrom(kList), 2);
  }

  // ---- Delete --------------------------------------------------------------------------

  void deleteAsksThenDeletesAndReloads() {
    // Two diseases are seeded, and the Flu card is found by its title, not its position.
    const qint64 id = env->backend.addDisease(env->doctorId, "Flu");
    env->backend.addDisease(env->doctorId, "Gout");
    openPage();
    QVERIFY(waitForList());
    const QList<DesktopDiseasesCard*> cards = page->cards();
    DesktopDiseasesCard* flu = cards[test::cardTitles(cards).indexOf("Flu")];
    test::click(flu->deleteButton());
    auto* confirm = topDialog<AppConfirmDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->findChild<QLabel*>("confirmTitle")->text(),
             QStringLiteral("Delete disease?"));
    // The message names the disease in bold, with the full stop inside the bold tag.
    QVERIFY(confirm->findChild<QLabel*>("confirmMessage")
                ->text()
                .contains("This will permanently delete <b>Flu.</b>"));
    QVERIFY(!nav->dismissTop());  // not closed by a click outside
    test::click(confirm->findChild<QPushButton*>("confirmDelete"));
    QTRY_VERIFY(!topDialog<AppConfirmDialog>());
    const test::RecordedRequest sent = lastTo(kDelete);
    // The delete request carries only the disease id.
    QCOMPARE(sent.method, QStringLiteral("DELETE"));
    QCOMPARE(sent.body, QByteArray("{\"disease_id\":") + QByteArray::number(id) + "}");
    QTRY_COMPARE(test::cardTitles(page->cards()), QStringList{"Gout"});
    // A successful delete shows no toast.
    QCOMPARE(test::toastText(nav.get()), QString());
  }

  // The two rows cover a refusal with a message and one without. Without a message, the toast
  // falls back to a fixed text.
  void refusedDeleteShowsTheToastAndReloads_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("toast");
    QTest::newRow("with a message")
        << QByteArray(R"({"meta":{"success":false,"message":"Disease is in use"}})")
        << "Something went wrong: Disease is in use";
    QTest::newRow("without one") << QByteArray(R"({"meta":{"success":false}})")
                                 << "Something went wrong: Could not delete disease";
  }
  void refusedDeleteShowsTheToastAndReloads() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, toast);
    env->backend.addDisease(env->doctorId, "Flu");
    // The refusal is scripted for one delete call only.
    env->backend.script(kDelete, test::ScriptedReply::json(reply), 1);
    openPage();
    QVERIFY(waitForList());
    test::click(page->cards().first()->deleteButton());
    auto* confirm = topDialog<AppConfirmDialog>();
    QVERIFY(confirm);
    test::click(confirm->findChild<QPushButton*>("confirmDelete"));
    QTRY_VERIFY(!topDialog<AppConfirmDialog>());
    QTRY_COMPARE(test::toastText(nav.get()), toast);
    // A refused delete still reloads the library, and Flu stays listed.
    QTRY_COMPARE(env->repliesFrom(kList), 2);
    QCOMPARE(test::cardTitles(page->cards()), QStringList{"Flu"});
  }

  // A deletion that cannot reach the backend says so as well.
  void failingDeleteSaysSo() {
    env->backend.addDisease(env->doctorId, "Flu");
    // Only the first delete call fails. The toast's text after the "Delete failed: " prefix is not
    // checked.
    env->backend.failPath(kDelete, 500, 1);
    openPage();
    QVERIFY(waitForList());
    test::click(page->cards().first()->deleteButton());
    test::click(topDialog<AppConfirmDialog>()->findChild<QPushButton*>("confirmDelete"));
    QTRY_VERIFY(!topDialog<AppConfirmDialog>());
    QTRY_VERIFY(test::toastText(nav.get()).startsWith("Something went wrong: Delete failed: "));
    QTRY_COMPARE(env->repliesFrom(kList), 2);
  }
};

// QTEST_MAIN creates the application and runs the private slots. Because the Q_OBJECT class is
// declared in this .cpp file, its moc output is included at the end.
QTEST_MAIN(DiseasesPageTest)
#include "test_diseases_page.moc"
