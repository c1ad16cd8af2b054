// The record forms on their own: the shared date picker, the messages each
// form shows while typing and at the submit, the name refusals, the date
// rules of the patient and event forms, the spreadsheet form's column inputs,
// and closing.
#include <QCalendarWidget>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include "controls/create_folder.h"
#include "controls/custom_drop_down_with_search.h"
#include "controls/kit_button.h"
#include "controls/veil.h"
#include "entry_fixture.h"
#include "support/in_view.h"
#include "utils/record_rules.h"
#include "view/entry/date_box.h"
#include "view/entry/desktop_add_excel.h"
#include "view/entry/desktop_add_patients.h"
#include "view/entry/desktop_add_personal_photos.h"
#include "view/entry/desktop_add_research.h"
#include "view/entry/entry_avatar.h"
#include "view/entry/entry_header_bar.h"
#include "view/entry/labelled_input.h"
#include "view/entry/message_label.h"

using namespace vexo;

namespace {

// Builds a record the way the forms get one in edit mode: the JSON text is parsed and the object
// handed to ListPatientsResponseDatum::fromJson, so a test can give only the keys it cares about.
ListPatientsResponseDatum recordOf(const QByteArray& json) {
  return ListPatientsResponseDatum::fromJson(json::parse(json).toObject());
}

// Requests to this path are counted by the environment; every test that expects a refused submit
// checks the count is still zero, which proves the form sent nothing.
const QString kAddPath = QStringLiteral("/v1/doctor/add-patient/");

}  // namespace

// Each test function gets a fresh HomeEnv, a reset picker fake and a new FormHost from init(), and
// cleanup() tears them down again, so no form, answer or request count leaks from one test into
// the next.
class EntryFormsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<test::FormHost> host;

  // A patient form with every input valid.
  DesktopAddPatients* validPatientForm() {
    // Opens the add form (no record); a null result means no dialog was on top or it held no
    // DesktopAddPatients, and callers check for that.
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    if (!form) return nullptr;
    // The inputs are typed key by key through typeInto, so the form's own typing checks run just
    // as they would for a user.
    test::typeInto(form->nameInput()->editor(), "Ann Lee");
    test::typeInto(form->phoneInput()->editor(), "0123456789");
    test::typeInto(form->ageInput()->editor(), "40");
    Disease flu;
    flu.id = 7;
    flu.title = QStringLiteral("Flu");
    // Disease and sex are chosen through the form's methods rather than its widgets, which leaves
    // the name, phone and age as the only typed inputs a test can then break.
    form->chooseDisease(flu);
    form->chooseSex("Female");
    // The fake picker returns this answer from the next pick, so awaiting _selectDate sets the
    // registration date to 5 March 2024 without a dialog.
    test::pickerFake().answer = QDate(2024, 3, 5);
    // test::await drives the coroutine to its end, so the date is set before the form is returned.
    test::await(form->_selectDate());
    return form;
  }

 private slots:
  // Runs once for the whole file; the close delay is set here rather than in init(), so it stays
  // at 50 for every test.
  void initTestCase() {
    test::setUpHomeTests();
    // A shorter close delay keeps the QTRY waits for a closed dialog short.
    entry_dialog::closeDelayMs() = 50;
  }
  // Order matters: the fake is reset (no calls, answer none, i.e. a cancel) before the host
  // exists, so any pick a form makes while opening is already answered by the fresh fake.
  void init() {
    env = std::make_unique<test::HomeEnv>();
    test::installPickerFake();
    host = std::make_unique<test::FormHost>();
  }
  // Clearing the picker hook after the host is gone means no open form can still reach the fake
  // while it is being removed.
  void cleanup() {
    host.reset();
    date_picker::setPickerForTest({});
    env.reset();
  }

  // ---- The date picker ---------------------------------------------------------

  // The calendar itself: its range, the initial day brought into the range,
  // "OK" gives the chosen day and "Cancel" none.
  void calendarKeepsToItsRangeAndGivesTheChosenDay() {
    // The hook is cleared so the real calendar dialog is shown instead of the fake.
    date_picker::setPickerForTest({});
    // `before` lies ahead of `first`, so the calendar has to bring the initial day up into the
    // range.
    const QDate first(2000, 8, 1), last(2101, 1, 1), before(1990, 5, 5);
    // The dialog is pushed as soon as pick() starts; the task only finishes once a button is
    // clicked, which is why the dialog can be inspected before awaiting.
    auto task = date_picker::pick(host->page, first, last, before);
    QWidget* dialog = host->nav->top();
    QCOMPARE(dialog->objectName(), QStringLiteral("DatePickerDialog"));
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    QCOMPARE(calendar->minimumDate(), first);
    QCOMPARE(calendar->maximumDate(), last);
    // 5 May 1990 is before 1 August 2000, so the calendar opens at the range's first day.
    QCOMPARE(calendar->selectedDate(), first);
    calendar->setSelectedDate(QDate(2024, 3, 5));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("datePickerOk")));
    const std::optional<QDate> picked = test::await(std::move(task));
    QVERIFY(picked);
    QCOMPARE(*picked, QDate(2024, 3, 5));

    // The reverse case: 1 January 2200 lies after 1 January 2101, so the calendar opens at the
    // last day.
    auto cancelled = date_picker::pick(host->page, first, last, QDate(2200, 1, 1));
    dialog = host->nav->top();
    QCOMPARE(dialog->findChild<QCalendarWidget*>()->selectedDate(), last);
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("datePickerCancel")));
    QVERIFY(!test::await(std::move(cancelled)));
    // After the cancel the picker dialog is gone and the plain page is on top again.
    QCOMPARE(host->nav->top(), host->page.data());
  }

  // The highlighted day is the chosen one, also when the window's locale
  // starts its weeks on another day than the app's default locale.
  void calendarHighlightsTheChosenDayInAnyLocale() {
    // The real picker is needed here, since the check reads the calendar's own table view.
    date_picker::setPickerForTest({});
    // The window's locale is saved so it can be put back after the test changes it.
    const QLocale before = host->nav->locale();
    // The default and the window's locale start their weeks on different days, which is the
    // mismatch this test needs.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));    // Sunday first
    host->nav->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));  // Monday first
    const QDate chosen(2026, 12, 15);
    auto task = date_picker::pick(host->page, QDate(2000, 8, 1), QDate(2101, 1, 1), chosen);
    QWidget* dialog = host->nav->top();
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    auto* view = calendar->findChild<QTableView*>();
    QVERIFY(view);
    // Exactly one cell may be selected and its text must be the chosen day, 15; a grid laid out
    // for one locale but selected for the other would mark a different cell.
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), QString::number(chosen.day()));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("datePickerCancel")));
    QVERIFY(!test::await(std::move(task)));
    // The window gets its saved locale back, while the default goes to the C locale, not to what
    // it was before.
    host->nav->setLocale(before);
    QLocale::setDefault(QLocale::c());
  }

  // The folder dialog asks the shared picker, with its own range.
  void folderDialogUsesTheSharedPicker() {
    // The folder dialog's own picker is cleared, so its date comes from the shared picker, which
    // here is the fake.
    CreateFolder::datePicker() = nullptr;
    auto* dialog = new CreateFolder(QStringLiteral("New Folder"), FolderType::Create,
                                    QStringLiteral("12/Ann"));
    host->nav->showDialog(dialog, true);
    test::pickerFake().answer = QDate(2020, 2, 3);
    test::await(dialog->_selectDate());
    // The folder dialog's range starts on 1 August 2015, not on the entry forms' start days.
    QCOMPARE(test::pickerFake().first, QDate(2015, 8, 1));
    QCOMPARE(test::pickerFake().last, QDate(2101, 1, 1));
    // Dates are shown day/month/year without leading zeros: 3 February 2020 becomes "3/2/2020".
    QCOMPARE(dialog->dateText(), QStringLiteral("3/2/2020"));
  }

  // ---- Patient form ----------------------------------------------------------------

  void patientTypingMessages_data() {
    // `before` is typed first so the checked text replaces an earlier state; e.g. "age 100" types
    // "101" first, which sets the over-100 message, so the row proves that "100" clears it.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("before");  // typed first
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // "-": none
    // Two lines of message for a phone of the wrong length while typing; the submit check uses a
    // shorter one-line message.
    const QString twoLines =
        QStringLiteral("Phone number should be 10 digits \nand should not start with 0");
    QTest::newRow("name empty") << "name"
                                << "A"
                                << ""
                                << "Please enter Patient Name";
    QTest::newRow("name typed") << "name"
                                << ""
                                << "Ann"
                                << "-";
    QTest::newRow("phone empty") << "phone"
                                 << "1"
                                 << ""
                                 << "Please enter phone number";
    QTest::newRow("phone 10 with 0") << "phone"
                                     << ""
                                     << "0123456789"
                                     << "-";
    // Ten letters bring no message while typing, so only the length is checked at this point.
    QTest::newRow("phone 10 letters") << "phone"
                                      << ""
                                      << "abcdefghij"
                                      << "-";
    QTest::newRow("phone short") << "phone"
                                 << ""
                                 << "12345" << twoLines;
    QTest::newRow("phone long") << "phone"
                                << ""
                                << "01234567890" << twoLines;
    QTest::newRow("age empty") << "age"
                               << "5"
                               << ""
                               << "Please enter age";
    QTest::newRow("age 100") << "age"
                             << "101"
                             << "100"
                             << "-";
    // 101 is refused while typing but 100 is not, so the typing limit lets 100 through.
    QTest::newRow("age 101") << "age"
                             << ""
                             << "101"
                             << "Age should be less than 100";
    QTest::newRow("age 0") << "age"
                           << "101"
                           << "0"
                           << "-";
    // A minus sign still makes a whole number, so "-5" clears the message while typing, although
    // the submit check refuses it.
    QTest::newRow("age -5 is whole") << "age"
                                     << "101"
                                     << "-5"
                                     << "-";
    // No whole number: the message stays as it was.
    QTest::newRow("age abc") << "age"
                             << "101"
                             << "abc"
                             << "Age should be less than 100";
    // A leading blank keeps the text from being read as a whole number, so, as for "abc", the
    // message from "101" stays.
    QTest::newRow("age blank 5") << "age"
                                 << "101"
                                 << " 5"
                                 << "Age should be less than 100";
    // "1e2" is no whole number either, but with nothing typed before there is no message to keep.
    QTest::newRow("age 1e2") << "age"
                             << ""
                             << "1e2"
                             << "-";
  }
  // The row's input name picks the field; the form's message for that name and the text of the
  // field's own label must agree, with an empty label where there is no message.
  void patientTypingMessages() {
    QFETCH(QString, input);
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    QVERIFY(form);
    LabelledInput* field = input == "name"    ? form->nameInput()
                           : input == "phone" ? form->phoneInput()
                                              : form->ageInput();
    if (!before.isEmpty()) test::typeInto(field->editor(), before);
    test::typeInto(field->editor(), text);
    // message() is empty when there is none; value_or("-") maps that onto the table's "-" marker.
    QCOMPARE(form->message(input).value_or("-"), message);
    QCOMPARE(field->messageLabel()->text(), message == "-" ? QString() : message);
  }

  // Messages come and go as the doctor types and as the form is checked, the
  // drive's diseases arrive, Escape is pressed in an input: the inputs stay
  // the same widgets in the same places and keep what was typed.
  void patientFormNeverMovesOrDropsTyping() {
    // The layout is measured only after the dialog is visible, so the positions are real ones.
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    QVERIFY(form);
    QTRY_VERIFY(form->isVisible());
    QList<QWidget*> controls;
    controls << form->nameInput()->editor() << form->phoneInput()->editor() << form->diseasePicker()
             << form->dateBox() << form->ageInput()->editor() << form->sexBox()
             << form->submitButton();
    // Each control's rectangle is mapped into the form's coordinates, so moving any one of them,
    // or resizing it, changes the list.
    const auto places = [&] {
      QList<QRect> out;
      for (QWidget* w : controls) out << QRect(w->mapTo(form, QPoint()), w->size());
      return out;
    };
    // The first positions, taken before any message exists, are the baseline every later step is
    // compared against.
    const QList<QRect> at = places();
    auto* scroll = form->findChild<QScrollArea*>();
    QVERIFY(scroll);
    // Showing or hiding a message would also show up as the scroll bar appearing or vanishing, so
    // its first state is kept too.
    const bool barShown = scroll->verticalScrollBar()->isVisible();

    struct Step {
      LabelledInput* input;
      QString text;
    };
    // Texts that alternate between valid and refused, so each field's message is shown and
    // cleared; the last phone text, "012", leaves a message in place.
    const QList<Step> steps{
        {form->nameInput(), ""},
        {form->nameInput(), "A:b"},
        {form->nameInput(), "Ann Lee"},
        {form->phoneInput(), "12"},
        {form->phoneInput(), "0123456789"},
        {form->phoneInput(), "012"},
        {form->ageInput(), "200"},
        {form->ageInput(), "40"},
    };
    for (const Step& step : steps) {
      test::typeInto(step.input->editor(), step.text);
      // Posted layout requests are handled before comparing, so any move a message causes has
      // already happened.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCOMPARE(places(), at);
      QCOMPARE(scroll->verticalScrollBar()->isVisible(), barShown);
    }
    QVERIFY(form->message("phone").has_value());
    // The submit check sets every message at once; choices clear theirs.
    QVERIFY(!form->_validateForm());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(places(), at);
    form->chooseSex("Male");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(places(), at);

    // The diseases the form asked for arrive; Escape in an input.
    QTRY_VERIFY(env->repliesFrom(QStringLiteral("/v1/doctor/list-disease/")) >= 1);
    QTest::keyClick(form->phoneInput()->editor(), Qt::Key_Escape);
    // Deferred deletes are run so that a dialog closed by Escape would already be gone before
    // formShown() is asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(host->formShown());
    // The field's text and its line edit's text are both checked, so the typed name survives in
    // the widget and not only in the form's state.
    QCOMPARE(form->nameInput()->text(), QStringLiteral("Ann Lee"));
    QCOMPARE(qobject_cast<QLineEdit*>(form->nameInput()->editor())->text(),
             QStringLiteral("Ann Lee"));
    // "012" is kept as typed even though it carries a message.
    QCOMPARE(form->phoneInput()->text(), QStringLiteral("012"));
    QCOMPARE(form->ageInput()->text(), QStringLiteral("40"));
    QCOMPARE(places(), at);
  }

  // The submit check is stricter than typing: the age must be a whole number from 1 to 100, so 0
  // and -5, which pass while typing, are refused here.
  void patientSubmitMessages_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // "-": the check passes
    const QString badAge = QString::fromUtf8("Enter a valid age (1\u2013100)");
    // An empty input name retypes nothing, so the fully valid form must pass.
    QTest::newRow("all valid") << ""
                               << ""
                               << "-";
    QTest::newRow("name empty") << "name"
                                << ""
                                << "Please enter Name";
    QTest::newRow("phone empty") << "phone"
                                 << ""
                                 << "Please enter Phone Number";
    QTest::newRow("phone short") << "phone"
                                 << "12345"
                                 << "Phone number should be 10 digits";
    QTest::newRow("age empty") << "age"
                               << ""
                               << "Please enter Age";
    QTest::newRow("age 1") << "age"
                           << "1"
                           << "-";
    QTest::newRow("age 100") << "age"
                             << "100"
                             << "-";
    QTest::newRow("age 0") << "age"
                           << "0" << badAge;
    QTest::newRow("age 101") << "age"
                             << "101" << badAge;
    QTest::newRow("age abc") << "age"
                             << "abc" << badAge;
    QTest::newRow("age -5") << "age"
                            << "-5" << badAge;
    QTest::newRow("age blank 5") << "age"
                                 << " 5" << badAge;
    QTest::newRow("age 1e2") << "age"
                             << "1e2" << badAge;
  }
  void patientSubmitMessages() {
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Starting from a fully valid form leaves the one retyped input as the only cause of a failed
    // check.
    DesktopAddPatients* form = validPatientForm();
    QVERIFY(form);
    if (input == "name") test::typeInto(form->nameInput()->editor(), text);
    if (input == "phone") test::typeInto(form->phoneInput()->editor(), text);
    if (input == "age") test::typeInto(form->ageInput()->editor(), text);
    QCOMPARE(form->_validateForm(), message == "-");
    // The "all valid" row names no input, so there is no message to look up.
    if (!input.isEmpty()) QCOMPARE(form->message(input).value_or("-"), message);
  }

  // Nothing chosen: each choice's own message; the button sends nothing.
  void patientSubmitWithoutChoices() {
    // Only the typed inputs are filled; the date, disease and sex are left unchosen.
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    test::typeInto(form->nameInput()->editor(), "Ann");
    test::typeInto(form->phoneInput()->editor(), "0123456789");
    test::typeInto(form->ageInput()->editor(), "40");
    test::click(form->submitButton());
    QCOMPARE(form->message("date").value_or("-"), "Please enter Date of Registration");
    QCOMPARE(form->message("disease").value_or("-"), "Please select Disease");
    QCOMPARE(form->message("sex").value_or("-"), "Please select Sex");
    QCOMPARE(form->message("name").value_or("-"), "-");
    // A refused submit must not leave the form busy or send an add request.
    QVERIFY(!form->isBusy());
    QCOMPARE(env->requestsTo(kAddPath), 0);
    // Choosing clears each message.
    form->chooseSex("Other");
    QCOMPARE(form->message("sex").value_or("-"), "-");
    QCOMPARE(form->sexBox()->currentText(), QStringLiteral("Other"));
  }

  // The range starts on 1 August 2000 and the picker opens at today, also in
  // edit mode; a cancelled pick changes nothing.
  void patientDatePicker() {
    // Edit mode with a record that already has a registration date and sex, which the form must
    // show before any pick.
    auto* form = host->open<DesktopAddPatients>(
        UseCaseType::doctor,
        recordOf(R"({"id": 3, "name_of_patient": "Ann", "date_of_registration": "5/3/2024",
                     "sex": "Male", "age": 40, "phone_of_patient": "0123456789"})"));
    QVERIFY(form);
    QCOMPARE(form->dateBox()->shownText(), QStringLiteral("5/3/2024"));
    QCOMPARE(form->sexBox()->currentText(), QStringLiteral("Male"));
    // The fake's answer is still empty from init(), so this pick is a cancel.
    test::await(form->_selectDate());  // cancelled
    QCOMPARE(test::pickerFake().first, QDate(2000, 8, 1));
    QCOMPARE(test::pickerFake().last, QDate(2101, 1, 1));
    // Even with a stored date, the first pick opens at today, not at the record's date.
    QCOMPARE(test::pickerFake().initial, QDate::currentDate());
    QCOMPARE(form->dateText(), QStringLiteral("5/3/2024"));
    test::pickerFake().answer = QDate(2024, 3, 6);
    test::await(form->_selectDate());
    // 6 March 2024 is shown as "6/3/2024", and pickedDate() holds the same day.
    QCOMPARE(form->dateText(), QStringLiteral("6/3/2024"));
    QCOMPARE(form->pickedDate(), QDate(2024, 3, 6));
    // The next pick opens at the day picked last, not at today.
    test::await(form->_selectDate());
    QCOMPARE(test::pickerFake().initial, QDate(2024, 3, 6));
  }

  // In add mode the date starts unset: picking today sets it (the picker
  // opens at today, so the same day must count as a choice there).
  void patientAddModePicksToday() {
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    // With no date yet the box shows its placeholder text.
    QCOMPARE(form->dateBox()->shownText(), QStringLiteral("Date of Registration"));
    test::click(form->submitButton());
    QVERIFY(form->message("date"));
    // Answering with today matters because the picker opens at today; a form that only counted a
    // changed day as a choice would leave the date unset.
    test::pickerFake().answer = QDate::currentDate();
    test::await(form->_selectDate());
    QCOMPARE(form->dateText(), record_rules::dateText(QDate::currentDate()));
    // Picking a date clears the message the refused submit set.
    QVERIFY(!form->message("date"));
  }

  // The avatar: the asset while empty, initials for the avatar service's
  // address (nothing fetched); a cancelled upload keeps the URL.
  void patientAvatar() {
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    QCOMPARE(form->avatar()->shownKind(), QStringLiteral("asset"));
    int uploads = 0;
    // The upload hook returns this text as the new URL; it is a local file address, so the avatar
    // is drawn as initials.
    std::optional<QString> next = QStringLiteral("file:///not-a-web-address.png");
    // The hook captures `uploads` and `next` by reference, so it must be cleared before the test
    // returns, which the last line does.
    DesktopAddPatients::avatarUploadForTest() = [&]() -> QCoro::Task<std::optional<QString>> {
      ++uploads;
      co_return next;
    };
    test::click(form->avatar()->editBadge());
    // The click starts the upload coroutine, which ends in the event loop, so the count and the
    // busy flag are waited for.
    QTRY_COMPARE(uploads, 1);
    QTRY_VERIFY(!form->isAvatarBusy());
    QCOMPARE(form->avatarUrl(), QStringLiteral("file:///not-a-web-address.png"));
    QCOMPARE(form->avatar()->shownKind(), QStringLiteral("initials"));
    // An empty optional stands for a cancelled upload; the URL from the first upload must survive
    // it.
    next.reset();  // cancelled
    test::click(form->avatar()->editBadge());
    QTRY_COMPARE(uploads, 2);
    QTRY_VERIFY(!form->isAvatarBusy());
    QCOMPARE(form->avatarUrl(), QStringLiteral("file:///not-a-web-address.png"));
    DesktopAddPatients::avatarUploadForTest() = nullptr;
  }

  // ---- Names that cannot name a folder ------------------------------------------------

  void nameRefusals_data() {
    // The kind is stored as int because the data column is typed as int; the test converts it
    // back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    const QList<std::pair<const char*, UseCaseType>> kinds{{"patient", UseCaseType::doctor},
                                                           {"research", UseCaseType::research},
                                                           {"event", UseCaseType::personalPhotos},
                                                           {"spreadsheet", UseCaseType::excel}};
    // Four kinds times five names give twenty rows: a reserved device name, a colon, a trailing
    // dot, only blanks, and a device name with an extension.
    for (const auto& [label, kind] : kinds)
      for (const char* name : {"CON", "a:b", "x.", "   ", "lpt1.txt"})
        QTest::addRow("%s %s", label, name) << int(kind) << QString::fromLatin1(name);
  }
  // Typing shows the refusal at the name; the submit refuses it too and
  // nothing is sent.
  void nameRefusals() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    const auto type = UseCaseType(kind);
    QWidget* form = nullptr;
    LabelledInput* input = nullptr;
    // The patient form starts fully valid, so the name is the only thing a submit could refuse.
    if (type == UseCaseType::doctor) {
      auto* patient = validPatientForm();
      form = patient;
      input = patient->nameInput();
    } else {
      auto* shortForm = host->open<ShortEntryForm>(type);
      QVERIFY(shortForm);
      form = shortForm;
      input = shortForm->nameInput();
      // The spreadsheet form also needs a column name and the event form a date, so that again
      // only the name is wrong.
      if (auto* excel = qobject_cast<DesktopAddExcel*>(shortForm))
        test::typeInto(excel->columnEditor(0), "Name");
      if (auto* event = qobject_cast<DesktopAddPersonalPhotos*>(shortForm)) {
        test::pickerFake().answer = QDate(2024, 3, 5);
        test::await(event->_selectDate());
      }
    }
    QVERIFY(form);
    test::typeInto(input->editor(), name);
    // The refusal shown while typing is kept so the submit can be checked against the same text.
    const QString refusal = input->message().value_or(QString());
    QVERIFY2(!refusal.isEmpty(), qPrintable(name));
    // A valid name in between proves the message is cleared and then set again by the second
    // typing.
    test::typeInto(input->editor(), "Fine");
    QVERIFY(!input->message());
    test::typeInto(input->editor(), name);
    // The submit button is looked up by object name; if a form had none, only the typing refusal
    // would be checked.
    if (auto* b = form->findChild<KitButton*>(QStringLiteral("submitButton"))) test::click(b);
    QCOMPARE(input->message().value_or(QString()), refusal);
    QCOMPARE(env->requestsTo(kAddPath), 0);
    QVERIFY(host->formShown());
  }

  // ---- Every form at common window sizes -------------------------------------------

  void formsFitTheWindow_data() {
    // Three window sizes times four kinds give twelve rows; 1024x600 is the tightest.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("window");
    const QList<std::pair<const char*, UseCaseType>> kinds{{"patient", UseCaseType::doctor},
                                                           {"event", UseCaseType::personalPhotos},
                                                           {"research", UseCaseType::research},
                                                           {"spreadsheet", UseCaseType::excel}};
    for (const QSize window : {QSize(1280, 720), QSize(1366, 768), QSize(1024, 600)})
      for (const auto& [name, kind] : kinds)
        QTest::addRow("%s %dx%d", name, window.width(), window.height()) << int(kind) << window;
  }
  // The form's button is in view without scrolling, and a visible close
  // button ("Close") ends the dialog unsaved.
  void formsFitTheWindow() {
    QFETCH(int, kind);
    QFETCH(QSize, window);
    // The window is resized before the form opens, so the dialog is laid out for that size from
    // the start.
    host->nav->resize(window);
    routes::showEntryForm(host->page, UseCaseType(kind), std::nullopt);
    QWidget* dialog = host->nav->top();
    QVERIFY(dialog);
    auto* submit = dialog->findChild<KitButton*>(QStringLiteral("submitButton"));
    QVERIFY(submit);
    // Waits for the layout to settle after the dialog shows before checking the button is fully
    // visible.
    QTRY_VERIFY(test::wholeInView(submit));
    QVERIFY(test::wholeInView(dialog));
    auto* close = dialog->findChild<QToolButton*>(QStringLiteral("entryClose"));
    QVERIFY(close);
    QVERIFY(test::wholeInView(close));
    QCOMPARE(close->toolTip(), QStringLiteral("Close"));
    // Closing through the close button must remove the dialog without any add request.
    test::click(close);
    QTRY_VERIFY(!host->formShown());
    QCOMPARE(env->requestsTo(kAddPath), 0);
  }

  // ---- The short forms -------------------------------------------------------------

  void shortFormTexts_data() {
    // Each kind has its own fixed dialog size, and the add and edit rows differ only in title and
    // button text.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("emptyName");
    QTest::addColumn<QSize>("size");
    const auto research = int(UseCaseType::research);
    const auto event = int(UseCaseType::personalPhotos);
    const auto excel = int(UseCaseType::excel);
    QTest::newRow("research add") << research << false << "Add Research"
                                  << "Add Research"
                                  << "Please enter Research Title" << QSize(490, 400);
    QTest::newRow("research edit") << research << true << "Edit Research"
                                   << "Update Research"
                                   << "Please enter Research Title" << QSize(490, 400);
    QTest::newRow("event add") << event << false << "Add Event"
                               << "Add Event"
                               << "Please enter Event Name" << QSize(490, 650);
    QTest::newRow("event edit") << event << true << "Edit Event"
                                << "Update Event"
                                << "Please enter Event Name" << QSize(490, 650);
    QTest::newRow("excel add") << excel << false << "Create Spreadsheet"
                               << "Create Spreadsheet"
                               << "Please enter Spreadsheet Title" << QSize(490, 600);
    QTest::newRow("excel edit") << excel << true << "Edit Spreadsheet"
                                << "Update Spreadsheet"
                                << "Please enter Spreadsheet Title" << QSize(490, 600);
  }
  // Titles, sizes, the empty-name message while typing and at the submit,
  // and the close icon.
  void shortFormTexts() {
    QFETCH(int, kind);
    QFETCH(bool, edit);
    QFETCH(QString, title);
    QFETCH(QString, button);
    QFETCH(QString, emptyName);
    QFETCH(QSize, size);
    std::optional<ListPatientsResponseDatum> record;
    // The edit rows use a record with just an id, a name and a folder id; the name must show up in
    // the input.
    if (edit) record = recordOf(R"({"id": 4, "name_of_patient": "Old", "folder_id": "1/Old"})");
    auto* form = host->open<ShortEntryForm>(UseCaseType(kind), record);
    QVERIFY(form);
    QCOMPARE(form->size(), size);
    // The header bar has a fixed height of 46 for every short form.
    QCOMPARE(form->header()->height(), 46);
    QCOMPARE(form->header()->titleLabel()->text(), title);
    QCOMPARE(form->submitButton()->text(), button);
    QCOMPARE(form->nameInput()->text(), edit ? QStringLiteral("Old") : QString());
    // An empty text is typed as a backspace over one character, so the form hears an edit that
    // empties the name.
    test::typeInto(form->nameInput()->editor(), "");
    QCOMPARE(form->nameInput()->message().value_or("-"), emptyName);
    test::typeInto(form->nameInput()->editor(), "B");
    QVERIFY(!form->nameInput()->message());
    // Empty again, so the submit below is refused and the empty-name message is shown once more.
    test::typeInto(form->nameInput()->editor(), "");
    test::click(form->submitButton());
    QCOMPARE(form->nameInput()->message().value_or("-"), emptyName);
    // A refused submit leaves the form idle, with its veil hidden.
    QVERIFY(!form->isBusy());
    QVERIFY(!form->veil()->isVisible());
    // The header's close button ends the dialog.
    test::click(form->header()->closeButton());
    QTRY_VERIFY(!host->formShown());
  }

  // Event: both messages at once; picking a date clears its message and
  // turns the frame grey.
  void eventNeedsNameAndDate() {
    // The event form's date box shows its placeholder until a date is chosen.
    auto* form = host->open<DesktopAddPersonalPhotos>(UseCaseType::personalPhotos);
    QCOMPARE(form->dateBox()->shownText(), QStringLiteral("Select event date"));
    QVERIFY(form->descriptionInput()->editor()->inherits("QPlainTextEdit"));
    test::click(form->submitButton());
    QCOMPARE(form->nameInput()->message().value_or("-"), "Please enter Event Name");
    QCOMPARE(form->dateMessage().value_or("-"), "Please enter Event Date");
    QVERIFY(form->dateBox()->hasError());
    test::pickerFake().answer = QDate(2024, 3, 5);
    // Clicking the date box starts the pick; the result lands in the event loop, so the text is
    // waited for.
    test::click(form->dateBox());
    QTRY_COMPARE(form->dateText(), QStringLiteral("5/3/2024"));
    QVERIFY(!form->dateMessage());
    QVERIFY(!form->dateBox()->hasError());
    // The event form's range starts on 1 January 2000, five months earlier than the patient
    // form's.
    QCOMPARE(test::pickerFake().first, QDate(2000, 1, 1));
    QCOMPARE(test::pickerFake().last, QDate(2101, 1, 1));
    QCOMPARE(env->requestsTo(kAddPath), 0);
  }

  // `initial` is the day the picker must open at and `printed` whether a parse error is logged.
  void eventDateOfRecord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("initial");
    QTest::addColumn<bool>("printed");
    const QDate today = QDate::currentDate();
    // "5/3/2024" is day/month/year, so the picker opens at 5 March 2024.
    QTest::newRow("5/3/2024") << "5/3/2024" << QDate(2024, 3, 5) << false;
    // Without slashes, or with four parts, the text is dropped silently and the picker opens at
    // today.
    QTest::newRow("no slash") << "5-3-2024" << today << false;
    QTest::newRow("four parts") << "1/2/3/4" << today << false;
    // Three parts with one that is no number: the picker opens at today and the error is logged.
    QTest::newRow("5/x/2024") << "5/x/2024" << today << true;
    // A date before the range is brought up to its first day, 1 January 2000.
    QTest::newRow("before the range") << "1/1/1990" << QDate(2000, 1, 1) << false;
  }
  // The picker opens at the record's date; a text that is no date opens it
  // at today (a part that is no number is printed); the stored text stays.
  void eventDateOfRecord() {
    QFETCH(QString, text);
    QFETCH(QDate, initial);
    QFETCH(bool, printed);
    // The capture starts before the form opens, since the date is read while the form is built.
    test::LogCapture log;
    // The stored date text is dropped into the record's JSON unchanged.
    const QByteArray json = QStringLiteral(R"({"id": 4, "name_of_patient": "Trip",
        "date_of_registration": "%1"})")
                                .arg(text)
                                .toUtf8();
    auto* form = host->open<DesktopAddPersonalPhotos>(UseCaseType::personalPhotos, recordOf(json));
    QVERIFY(form);
    QCOMPARE(log.contains("Error parsing date: "), printed);
    QCOMPARE(form->dateText(), text);
    // The fake answers nothing, so this pick is a cancel and the stored text must stay exactly as
    // given.
    test::await(form->_selectDate());
    QCOMPARE(test::pickerFake().initial, initial);
    QCOMPARE(form->dateText(), text);  // cancelled
    // The same day again changes nothing.
    test::pickerFake().answer = form->eventDate();
    test::await(form->_selectDate());
    QCOMPARE(form->dateText(), text);
  }

  // Column inputs: the delete icon only while there are two or more, the
  // hints follow the positions, and the checks in their order.
  void spreadsheetColumns() {
    auto* form = host->open<DesktopAddExcel>(UseCaseType::excel);
    // The spreadsheet form starts with one column input, whose delete icon is hidden.
    QCOMPARE(form->columnCount(), 1);
    QVERIFY(!form->deleteButton(0)->isVisible());
    test::click(form->addColumnButton());
    QCOMPARE(form->columnCount(), 2);
    QVERIFY(form->deleteButton(0)->isVisible());
    QVERIFY(form->deleteButton(1)->isVisible());
    QCOMPARE(form->columnEditor(1)->placeholderText(), QStringLiteral("Column 2"));
    test::typeInto(form->columnEditor(1), "Age");
    // Deleting the first of two columns moves "Age" to position 0, and its hint is renumbered from
    // "Column 2" to "Column 1".
    test::click(form->deleteButton(0));
    QCOMPARE(form->columnCount(), 1);
    QCOMPARE(form->columnTexts(), QStringList{"Age"});
    QCOMPARE(form->columnEditor(0)->placeholderText(), QStringLiteral("Column 1"));
    QVERIFY(!form->deleteButton(0)->isVisible());
    // Removing the only column input leaves one input, so the count stays at 1.
    form->removeColumn(0);
    QCOMPARE(form->columnCount(), 1);

    // Empty title and blank columns: only the title's message.
    test::typeInto(form->columnEditor(0), "  ");
    test::click(form->submitButton());
    QCOMPARE(form->nameInput()->message().value_or("-"), "Please enter Spreadsheet Title");
    // The title is checked first; while it is missing, the column message is not shown.
    QVERIFY(!form->generalMessage());
    test::typeInto(form->nameInput()->editor(), "Book");
    test::click(form->submitButton());
    // With a title, the blank column is the next thing refused.
    QCOMPARE(form->generalMessage().value_or("-"), "Please enter at least one column name");
    // Typing in a column clears it.
    test::typeInto(form->columnEditor(0), "Name");
    QVERIFY(!form->generalMessage());
    QCOMPARE(env->requestsTo(kAddPath), 0);
  }

  // A column name follows the rule of every name: "|" (which would turn
  // "Scan|image" into an image column "Scan" once the grid is saved) and
  // what no folder may be named are refused, nothing is sent.
  void spreadsheetColumnNamesFollowTheNameRule_data() {
    // The messages name the column by its position, here column 2.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("message");
    QTest::newRow("kind in the name") << "Scan|image"
                                      << "Column 2: A column name cannot contain \"|\"";
    QTest::newRow("device name") << "AUX"
                                 << "Column 2: \"AUX\" is reserved by Windows and cannot be "
                                    "used as a name.";
  }
  void spreadsheetColumnNamesFollowTheNameRule() {
    QFETCH(QString, column);
    QFETCH(QString, message);
    auto* form = host->open<DesktopAddExcel>(UseCaseType::excel);
    test::typeInto(form->nameInput()->editor(), "Book");
    // The first column is valid, so only the second column's name can be refused.
    test::typeInto(form->columnEditor(0), "Name");
    test::click(form->addColumnButton());
    test::typeInto(form->columnEditor(1), column);
    test::click(form->submitButton());
    QCOMPARE(form->generalMessage().value_or("-"), message);
    QCOMPARE(env->requestsTo(kAddPath), 0);
  }

  // Edit mode takes the columns from "category_data": objects with a text,
  // in order; anything else gives one empty input.
  void spreadsheetColumnsOfRecord_data() {
    // Only objects that have a text become inputs, in their order: the number and the object
    // without a text are skipped, and an extra "type" key still gives just the text.
    QTest::addColumn<QByteArray>("categoryData");
    QTest::addColumn<QStringList>("inputs");
    QTest::newRow("entries") << QByteArray(R"([{"id": 0, "text": "Name"}, 5,
        {"id": 2, "text": "Photo", "type": "image"}, {"id": 3}])")
                             << QStringList{"Name", "Photo"};
    // A single object rather than a list, or an empty list, gives one empty input.
    QTest::newRow("no list") << QByteArray(R"({"text": "Name"})") << QStringList{""};
    QTest::newRow("empty") << QByteArray("[]") << QStringList{""};
  }
  void spreadsheetColumnsOfRecord() {
    QFETCH(QByteArray, categoryData);
    QFETCH(QStringList, inputs);
    // The category data is spliced into the record's JSON as it stands, so each row can give any
    // JSON value.
    const QByteArray json =
        R"({"id": 4, "name_of_patient": "Book", "category_data": )" + categoryData + "}";
    auto* form = host->open<DesktopAddExcel>(UseCaseType::excel, recordOf(json));
    QVERIFY(form);
    QCOMPARE(form->columnTexts(), inputs);
    // The delete icon shows only when the record gave two or more columns.
    QCOMPARE(form->deleteButton(0)->isVisible(), inputs.size() >= 2);
  }
};

// QTEST_MAIN builds the application object and runs every private slot in turn; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(EntryFormsTest)
#include "test_entry_forms.moc"
