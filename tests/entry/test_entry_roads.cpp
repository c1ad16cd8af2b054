// The record forms against the backend stand-in, through the UI: the add
// requests of each kind byte for byte, the order of the toast and the
// dialog's closing, failures shown, a clash refused at the name with nothing
// sent, a busy form taking no second press, a form closed while it saves, and
// the disease picker's "Create new Disease" road.
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>

#include "controls/custom_drop_down_with_search.h"
#include "controls/kit_button.h"
#include "controls/veil.h"
#include "entry_fixture.h"
#include "support/test_notices.h"
#include "utils/app_settings.h"
#include "utils/record_rules.h"
#include "view/diseases/desktop_add_diseases.h"
#include "view/entry/desktop_add_excel.h"
#include "view/entry/desktop_add_patients.h"
#include "view/entry/desktop_add_personal_photos.h"
#include "view/entry/desktop_add_research.h"
#include "view/entry/labelled_input.h"

using namespace vexo;

namespace {

const QString kAddPath = QStringLiteral("/v1/doctor/add-patient/");
const QString kEditPath = QStringLiteral("/v1/doctor/edit-patient/");
const QString kListDiseasesPath = QStringLiteral("/v1/doctor/list-disease/");
const QByteArray kAvatarOrigin = "http://127.0.0.1:9";

ListPatientsResponseDatum recordOf(const QByteArray& json) {
  return ListPatientsResponseDatum::fromJson(json::parse(json).toObject());
}

}  // namespace

class EntryRoadsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<test::FormHost> host;
  std::unique_ptr<QTemporaryDir> root;

  QList<test::RecordedRequest> requestsTo(const QString& path) {
    QList<test::RecordedRequest> out;
    for (const test::RecordedRequest& r : env->backend.http().requests())
      if (r.path == path) out << r;
    return out;
  }
  QString doctor() const { return QString::number(env->doctorId); }
  QString folder(const QString& clean) const {
    return env->drive().deviceRootPath() + "/" + doctor() + "/" + clean;
  }

  // A patient form filled in as a user would; the disease comes from the
  // drive's list, reloaded as the form opened.
  DesktopAddPatients* filledPatientForm(const QString& name) {
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    if (!form) return nullptr;
    if (!QTest::qWaitFor([this] { return !env->drive().diseases().isEmpty(); }, 10000))
      return nullptr;
    test::typeInto(form->nameInput()->editor(), name);
    test::typeInto(form->phoneInput()->editor(), "0123456789");
    test::typeInto(form->ageInput()->editor(), "40");
    form->diseasePicker()->toggle();
    if (form->diseasePicker()->visibleRowTitles() != QStringList{"Flu"}) return nullptr;
    form->diseasePicker()->chooseShownRow(0);
    emit form->sexBox()->activated(1);  // "Female"
    test::pickerFake().answer = QDate(2024, 3, 5);
    test::await(form->_selectDate());
    return form;
  }

  // Records, at each change of the stack, whether a form dialog was shown and
  // the toast text at that moment.
  struct StackLog {
    QStringList entries;
  };
  void watchStack(StackLog& log) {
    QObject::connect(host->nav.get(), &ui::Navigator::stackChanged, host->nav.get(), [&, this] {
      log.entries
          << QStringLiteral("%1|%2").arg(host->formShown()).arg(test::toastText(*host->nav));
    });
  }

 private slots:
  void initTestCase() {
    qputenv("VEXO_AVATAR_ORIGIN", kAvatarOrigin);
    AppSettings::instance().reload();
    test::setUpHomeTests();
    entry_dialog::closeDelayMs() = 50;
    DesktopAddDiseases::closeDelayMs() = 50;
  }
  void init() {
    env = std::make_unique<test::HomeEnv>();
    root = std::make_unique<QTemporaryDir>();
    test::await(env->drive().initDeviceRoot(int(env->doctorId)));
    env->drive().setBackend(StorageBackend::device);
    env->backend.addDisease(env->doctorId, "Flu");
    test::installPickerFake();
    host = std::make_unique<test::FormHost>();
  }
  void cleanup() {
    host.reset();
    date_picker::setPickerForTest({});
    QTRY_VERIFY(env->settled());
    env.reset();
  }

  // ---- Add requests ------------------------------------------------------------------

  // The patient's request as sent, the folder made, the dialog closed and
  // then the toast.
  void patientAdd() {
    StackLog stack;
    DesktopAddPatients* form = filledPatientForm(" Ann/Lee ");
    QVERIFY(form);
    const qint64 flu = *env->drive().diseases().first().id;
    watchStack(stack);
    test::click(form->submitButton());
    QTRY_VERIFY(!host->formShown());
    const auto sent = requestsTo(kAddPath);
    QCOMPARE(sent.size(), 1);
    const QByteArray expected =
        "{\"doctor_id\":" + doctor().toUtf8() +
        ",\"name_of_patient\":\" Ann/Lee \",\"phone_of_patient\":\"0123456789\",\"disease\":" +
        QByteArray::number(flu) +
        ",\"date_of_registration\":\"5/3/2024\",\"age\":40,\"sex\":\"Female\","
        "\"useCase\":\"doctor\",\"avatar_url\":\"" +
        kAvatarOrigin + "/api/?name= Ann/Lee \",\"folder_id\":\"" + doctor().toUtf8() +
        "/Ann_Lee\"}";
    QCOMPARE(sent.first().body, expected);
    QVERIFY(QDir(folder("Ann_Lee")).exists());
    QTRY_COMPARE(test::toastText(*host->nav), QStringLiteral("Patient added Successfully"));
    // The dialog went before the toast came.
    QVERIFY(!stack.entries.isEmpty());
    QCOMPARE(stack.entries.first(), QStringLiteral("0|"));
  }

  // Each short form's request; the toast comes before the dialog goes.
  void shortFormAdd_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");  // with @D for the doctor, @T for today
    QTest::addColumn<QString>("toast");
    QTest::newRow("research")
        << int(UseCaseType::research) << " Notes "
        << QByteArray(
               R"({"doctor_id":@D,"name_of_patient":" Notes ","date_of_registration":"@T",)"
               R"("useCase":"research","avatar_url":"@O/api/?name= Notes ","folder_id":"@D/Notes"})")
        << "Research added successfully";
    QTest::newRow("event")
        << int(UseCaseType::personalPhotos) << "Trip"
        << QByteArray(R"({"doctor_id":@D,"name_of_patient":"Trip","phone_of_patient":"",)"
                      R"("date_of_registration":"5/3/2024","useCase":"personalPhotos",)"
                      R"("avatar_url":"@O/api/?name=Trip","folder_id":"@D/Trip"})")
        << "Event added successfully";
    QTest::newRow("spreadsheet")
        << int(UseCaseType::excel) << "A&B"
        << QByteArray(R"({"doctor_id":@D,"name_of_patient":"A&B","date_of_registration":"@T",)"
                      R"("useCase":"excel","avatar_url":"@O/api/?name=A%26B","folder_id":"@D/A&B",)"
                      R"("category_data":[{"id":0,"text":"Name"},{"id":2,"text":"Age"}]})")
        << "Spreadsheet created successfully";
  }
  void shortFormAdd() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    QFETCH(QString, toast);
    StackLog stack;
    auto* form = host->open<ShortEntryForm>(UseCaseType(kind));
    QVERIFY(form);
    test::typeInto(form->nameInput()->editor(), name);
    if (auto* event = qobject_cast<DesktopAddPersonalPhotos*>(form)) {
      test::pickerFake().answer = QDate(2024, 3, 5);
      test::await(event->_selectDate());
    }
    if (auto* excel = qobject_cast<DesktopAddExcel*>(form)) {
      test::typeInto(excel->columnEditor(0), "Name");
      excel->addColumn();
      excel->addColumn();
      test::typeInto(excel->columnEditor(2), " Age ");
    }
    watchStack(stack);
    test::click(form->submitButton());
    QVERIFY(form->isBusy());
    QTRY_VERIFY(!host->formShown());
    expected.replace("@D", doctor().toUtf8());
    expected.replace("@T", record_rules::dateText(QDate::currentDate()).toUtf8());
    expected.replace("@O", kAvatarOrigin);
    const auto sent = requestsTo(kAddPath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().body, expected);
    // The toast was up when the dialog went.
    QCOMPARE(stack.entries.first(), "0|" + toast);
  }

  // Editing a patient keeps its folder: the request carries the record's
  // "folder_id" with the new name, then the dialog closes and the toast
  // comes; a failing edit shows "Error".
  void patientEdit() {
    const qint64 flu = env->backend.addDisease(env->doctorId, "Cold");
    const qint64 id = env->addRecord("Ann", "doctor",
                                     {{"folder_id", doctor() + "/Ann"},
                                      {"phone_of_patient", "0123456789"},
                                      {"age", 40},
                                      {"sex", "Male"},
                                      {"disease", flu},
                                      {"date_of_registration", "5/3/2024"}});
    QVERIFY(QDir().mkpath(folder("Ann")));
    const QJsonArray stored = env->backend.patients(env->doctorId);
    const auto record = ListPatientsResponseDatum::fromJson(
        json::parse(QJsonDocument(stored.first().toObject()).toJson()).toObject());
    QCOMPARE(record.id, std::optional<qint64>(id));
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor, record);
    QVERIFY(form);
    QCOMPARE(form->titleLabel()->text(), QStringLiteral("Update Patient"));
    env->backend.failPath(kEditPath, 500, 1);
    test::typeInto(form->nameInput()->editor(), "Ann Lee");
    test::click(form->submitButton());
    QTRY_VERIFY(!form->isBusy());
    QCOMPARE(form->message("general").value_or("-"), "Error");

    test::click(form->submitButton());
    QTRY_VERIFY(!host->formShown());
    const auto sent = requestsTo(kEditPath);
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.last().body.contains("\"name_of_patient\":\"Ann Lee\""));
    QVERIFY(sent.last().body.endsWith(",\"folder_id\":\"" + doctor().toUtf8() + "/Ann\"}"));
    QVERIFY(QDir(folder("Ann")).exists());
    QTRY_COMPARE(test::toastText(*host->nav), QStringLiteral("Patient edited Successfully"));
  }

  // ---- Failures ----------------------------------------------------------------------

  // The add road's failure shows at the form (the edit road's too), a
  // refused save shows the form's text, and nothing is toasted.
  void failuresAreShown() {
    env->backend.failPath(kAddPath, 500, 1);
    DesktopAddPatients* form = filledPatientForm("Ann");
    QVERIFY(form);
    test::click(form->submitButton());
    QTRY_VERIFY(!form->isBusy());
    QVERIFY(form->message("general").value_or("").startsWith("Error: "));
    QVERIFY(form->message("general")->size() > 7);
    QVERIFY(host->formShown());

    env->backend.script(kAddPath,
                        test::ScriptedReply::json(
                            R"({"meta": {"code": 400, "success": false,
                                          "message": "No"}, "data": {"id": 1,
                                          "createdAt": "2024-01-01T00:00:00Z",
                                          "updatedAt": "2024-01-01T00:00:00Z"}})"),
                        1);
    test::click(form->submitButton());
    QTRY_COMPARE(requestsTo(kAddPath).size(), 2);
    QTRY_VERIFY(!form->isBusy());
    QCOMPARE(form->message("general").value_or("-"), "Error");
    QCOMPARE(test::toastText(*host->nav), QString());

    // A short form: refused, then failed.
    host->nav->dismissTop();
    auto* research = host->open<DesktopAddResearch>(
        UseCaseType::research,
        recordOf(QStringLiteral(R"({"id": 1, "name_of_patient": "Old", "folder_id": "%1/Old"})")
                     .arg(doctor())
                     .toUtf8()));
    QVERIFY(research);
    QVERIFY(QDir().mkpath(folder("Old")));
    env->backend.script(
        kEditPath,
        test::ScriptedReply::json(R"({"meta": {"code": 400, "success": false}, "data": []})"), 1);
    test::click(research->submitButton());
    QTRY_VERIFY(!research->isBusy());
    QCOMPARE(research->generalMessage().value_or("-"), "Error updating research");
    test::LogCapture log;
    env->backend.failPath(kEditPath, 500, 1);
    test::click(research->submitButton());
    QTRY_COMPARE(research->generalMessage().value_or("-"), "An error occurred");
    QVERIFY(!research->isBusy());
    QVERIFY(log.contains("Error saving research: "));
    QCOMPARE(test::toastText(*host->nav), QString());
  }

  // A name whose folder another record uses (case ignored) is refused at the
  // name input; nothing is created or sent.
  void clashRefusedAtTheName() {
    env->addRecord("Ann", "doctor", {{"folder_id", doctor() + "/Ann"}});
    auto* form = host->open<DesktopAddResearch>(UseCaseType::research);
    test::typeInto(form->nameInput()->editor(), "ann");
    test::click(form->submitButton());
    QTRY_VERIFY(!form->isBusy());
    QCOMPARE(form->nameInput()->message().value_or("-"),
             QString::fromLatin1(record_rules::kFolderTaken));
    QCOMPARE(requestsTo(kAddPath).size(), 0);
    QVERIFY(!QDir(folder("ann")).exists() || QDir(folder("Ann")).exists());
  }

  // ---- Busy and closing --------------------------------------------------------------

  // A second press while busy sends nothing more; a form closed while its
  // save runs lets the save end and shows nothing.
  void busyAndClosedWhileSaving() {
    test::ScriptedReply slow = test::ScriptedReply::json(
        R"({"meta": {"code": 200, "success": true, "message": "ok"},
            "data": {"id": 9, "unique_id_of_patient": "U9", "createdAt": "2024-01-01T00:00:00Z",
                     "updatedAt": "2024-01-01T00:00:00Z"}})");
    slow.delayMs = 400;
    env->backend.script(kAddPath, slow, 1);
    auto* form = host->open<DesktopAddResearch>(UseCaseType::research);
    test::typeInto(form->nameInput()->editor(), "Slow");
    test::click(form->submitButton());
    QVERIFY(form->isBusy());
    QVERIFY(form->veil()->isVisible());
    test::click(form->submitButton());
    QPointer<QWidget> gone = form;
    QVERIFY(host->nav->dismissTop());  // a click outside
    QTRY_VERIFY(!gone);
    QTRY_COMPARE(env->repliesFrom(kAddPath), 1);
    QCOMPARE(requestsTo(kAddPath).size(), 1);
    QCOMPARE(test::toastText(*host->nav), QString());
    QCOMPARE(host->nav->top(), host->page.data());
  }

  // ---- Diseases ----------------------------------------------------------------------

  // "Create new Disease" opens the add dialog (a click outside does not close
  // it); when it closes, saved or not, the list reloads, each disease once.
  void createNewDisease() {
    auto* form = host->open<DesktopAddPatients>(UseCaseType::doctor);
    QTRY_COMPARE(env->drive().diseases().size(), 1);
    const int loads = requestsTo(kListDiseasesPath).size();
    form->diseasePicker()->toggle();
    form->diseasePicker()->chooseCreate();
    QTRY_COMPARE(host->nav->top()->objectName(), QStringLiteral("DesktopAddDiseases"));
    QWidget* dialog = host->nav->top();
    QVERIFY(!host->nav->routeOf(dialog)->isDismissible());
    QVERIFY(!host->nav->dismissTop());
    auto* addDialog = qobject_cast<DesktopAddDiseases*>(dialog);
    QVERIFY(addDialog);
    QVERIFY(!addDialog->disease());
    test::typeInto(addDialog->titleInput(), "Asthma");
    test::click(addDialog->submitButton());
    QTRY_COMPARE(host->nav->top()->findChild<DesktopAddPatients*>(), form);
    QTRY_COMPARE(requestsTo(kListDiseasesPath).size(), loads + 1);
    QTRY_COMPARE(env->drive().diseases().size(), 2);
    QStringList titles;
    for (const Disease& d : env->drive().diseases()) titles << d.title.value_or("");
    titles.sort();
    QCOMPARE(titles, (QStringList{"Asthma", "Flu"}));
    // The new disease is not chosen by itself.
    QVERIFY(!form->selectedDisease());
    QVERIFY(!form->message("disease"));

    // Closed without saving: the list reloads all the same.
    form->diseasePicker()->toggle();
    QCOMPARE(form->diseasePicker()->visibleRowTitles().size(), 2);
    form->diseasePicker()->chooseCreate();
    QTRY_VERIFY(qobject_cast<DesktopAddDiseases*>(host->nav->top()));
    test::click(qobject_cast<DesktopAddDiseases*>(host->nav->top())->cancelButton());
    QTRY_COMPARE(requestsTo(kListDiseasesPath).size(), loads + 2);
    QTRY_VERIFY(env->settled());
    QCOMPARE(env->drive().diseases().size(), 2);
  }
};

QTEST_MAIN(EntryRoadsTest)
#include "test_entry_roads.moc"
