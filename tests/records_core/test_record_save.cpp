// The save roads of the record forms against the backend stand-in, with the
// drive on a temporary device tree or on the storage stand-in: the requests
// on the wire, the refused names and folders, the folder move of a short
// form (all or nothing, moved back when the backend refuses), the image
// cells that follow it, and the disease list reload.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>

#include "controller/catalog_store.h"
#include "controller/drive_provider.h"
#include "controller/record_save.h"
#include "model/json.h"
#include "model/spreadsheet_csv.h"
#include "records_core/records_world.h"
#include "services/storage/desktop_storage_rest.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/record_rules.h"
#include "utils/shared_preferences.h"

using namespace vexo;
using namespace vexo::test;
using record_save::Draft;
using record_save::Outcome;

// Lets UseCaseType be a data-table column and a QFETCH target.
Q_DECLARE_METATYPE(vexo::UseCaseType)

namespace {

// Set as the avatar origin in initTestCase; the expected request bodies embed it.
const QString kAvatars = QStringLiteral("https://avatars.example.test");
const QString kAddPath = QStringLiteral("/v1/doctor/add-patient/");
const QString kEditPath = QStringLiteral("/v1/doctor/edit-patient/");
const QString kListPath = QStringLiteral("/v1/doctor/list-patient/");

// One test's world (see RecordsWorld) with the record forms' own looks at it.
struct Env : RecordsWorld {
  using RecordsWorld::RecordsWorld;

  // Files of the drive below `folder` as "path=content" (markers by name),
  // without the record's details (".meta.json"), which every save writes.
  QStringList tree(const QString& folder) const {
    // Details files are listed by name alone, so an exact match removes them.
    QStringList lines = driveTree(folder);
    lines.removeAll(QStringLiteral(".meta.json"));
    return lines;
  }
  bool exists(const QString& folder) const {
    // In the cloud a folder exists only while some object lies below it; on the device the path
    // itself is checked.
    if (cloud()) return !files.cloudTree(folder).isEmpty();
    return QFileInfo::exists(files.root() + QLatin1Char('/') + folder);
  }
  QString readFile(const QString& path) const { return QString::fromUtf8(fileBytes(path)); }
  // A record of the doctor's with its folder and files.
  ListPatientsResponseDatum addRecord(const QString& name, UseCaseType kind,
                                      const QMap<QString, QByteArray>& contents = {},
                                      const QJsonObject& extra = {}) {
    // The extra fields come first, then name and kind; folder_id defaults to doctor/name unless
    // extra already gives one.
    QJsonObject fields = extra;
    fields.insert(QStringLiteral("name_of_patient"), name);
    fields.insert(QStringLiteral("useCase"), useCaseName(kind));
    const QString folder = QStringLiteral("%1/%2").arg(doctorId).arg(name);
    if (!fields.contains(QStringLiteral("folder_id")))
      fields.insert(QStringLiteral("folder_id"), folder);
    const qint64 id = backend.addPatient(doctorId, fields);
    // The .keep marker makes the folder exist even with no contents, in both modes.
    putFile(folder + QStringLiteral("/.keep"), QByteArray());
    for (auto it = contents.begin(); it != contents.end(); ++it)
      putFile(folder + QLatin1Char('/') + it.key(), it.value());
    for (const QJsonValue& value : backend.patients(doctorId)) {
      const QJsonObject object = value.toObject();
      if (object.value(QStringLiteral("id")).toInteger() == id)
        return ListPatientsResponseDatum::fromJson(
            json::parse(QJsonDocument(object).toJson()).toObject());
    }
    // An empty datum is returned when the new id is not in the list.
    return {};
  }
  QJsonObject stored(qint64 id) {
    for (const QJsonValue& value : backend.patients(doctorId))
      if (value.toObject().value(QStringLiteral("id")).toInteger() == id) return value.toObject();
    return {};
  }
};

Draft draftNamed(const QString& name) {
  Draft draft;
  draft.name = name;
  return draft;
}

QString written(const json::Object& object) { return QString::fromUtf8(json::write(object)); }

// Every progress report of a move, in order.
struct ProgressLog {
  QList<QPair<int, int>> calls;
  record_save::Progress callback() {
    // The lambda captures this, so the log must outlive every report the move makes.
    return [this](int done, int total) { calls.append({done, total}); };
  }
  // Reports never go back, never pass the total, and end with all done.
  bool endsComplete() const {
    // An empty log counts as incomplete.
    if (calls.isEmpty()) return false;
    for (qsizetype i = 0; i < calls.size(); ++i) {
      if (calls[i].first > calls[i].second) return false;
      if (i > 0 && calls[i].first < calls[i - 1].first) return false;
    }
    // Done must equal the total on the last report, for example {4, 4} for kFolderFiles plus
    // .keep.
    return calls.last().first == calls.last().second;
  }
};

// Three files at three depths. With .keep, a moved folder holds four objects, the total the
// progress reports reach.
const QMap<QString, QByteArray> kFolderFiles = {{QStringLiteral("top.txt"), "top"},
                                                {QStringLiteral("sub/one.txt"), "one"},
                                                {QStringLiteral("sub/deeper/two.txt"), "two"}};
// .keep is listed by name alone, the files as path=content.
const QStringList kFolderTree = {QStringLiteral(".keep"), QStringLiteral("sub/deeper/two.txt=two"),
                                 QStringLiteral("sub/one.txt=one"), QStringLiteral("top.txt=top")};

// Bodies on the wire (kept out of the test macros).
const char kPatientAdd[] =
    R"({"doctor_id":12,"name_of_patient":" Ann/Lee ","phone_of_patient":"0123456789","disease":%1,"date_of_registration":"5/3/2024","age":40,"sex":"Male","useCase":"doctor","avatar_url":"https://avatars.example.test/api/?name= Ann/Lee ","folder_id":"12/Ann_Lee"})";
// %1 takes today's date text. The spreadsheet's avatar encodes "&" as %26, while its folder keeps
// "&".
const char kSheetAdd[] =
    R"({"doctor_id":12,"name_of_patient":"A&B","date_of_registration":"%1","useCase":"excel","avatar_url":"https://avatars.example.test/api/?name=A%26B","folder_id":"12/A&B","category_data":[{"id":0,"text":"Name"},{"id":1,"text":"Age"}]})";

}  // namespace

class RecordSaveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The avatar origin is set once for every test, and AppSettings must be reloaded to read it.
    qputenv("VEXO_AVATAR_ORIGIN", kAvatars.toUtf8());
    AppSettings::instance().reload();
  }

  // ---- The requests ---------------------------------------------------------------

  void requestsOfEachKind_data() {
    // Each row shows what its kind sends. Only patients send disease, age and sex, and photo
    // events also send the phone; notes and spreadsheets send neither, using today on add and the
    // record's own date on edit. Edit bodies swap doctor_id and useCase for patient_id and take
    // the folder passed to editRequest.
    QTest::addColumn<UseCaseType>("kind");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("edit");
    QTest::newRow("patient")
        << UseCaseType::doctor
        << R"({"doctor_id":12,"name_of_patient":" Ann/Lee ","phone_of_patient":"0123456789","disease":3,"date_of_registration":"5/3/2024","age":40,"sex":"Female","useCase":"doctor","avatar_url":"https://avatars.example.test/api/?name= Ann/Lee ","folder_id":"12/Ann_Lee"})"
        << R"({"patient_id":7,"name_of_patient":" Ann/Lee ","phone_of_patient":"0123456789","disease":3,"date_of_registration":"5/3/2024","age":40,"sex":"Female","avatar_url":"https://avatars.example.test/api/?name= Ann/Lee ","folder_id":"12/Old"})";
    QTest::newRow("research")
        << UseCaseType::research
        << R"({"doctor_id":12,"name_of_patient":" Ann/Lee ","date_of_registration":"9/1/2025","useCase":"research","avatar_url":"https://avatars.example.test/api/?name= Ann/Lee ","folder_id":"12/Ann_Lee"})"
        << R"({"patient_id":7,"name_of_patient":" Ann/Lee ","date_of_registration":"1/2/2020","avatar_url":"https://avatars.example.test/api/?name= Ann/Lee ","folder_id":"12/Old"})";
    QTest::newRow("photo event")
        << UseCaseType::personalPhotos
        << R"({"doctor_id":12,"name_of_patient":" Ann/Lee ","phone_of_patient":"0123456789","date_of_registration":"5/3/2024","useCase":"personalPhotos","avatar_url":"https://avatars.example.test/api/?name= Ann/Lee ","folder_id":"12/Ann_Lee"})"
        << R"({"patient_id":7,"name_of_patient":" Ann/Lee ","phone_of_patient":"0123456789","date_of_registration":"5/3/2024","avatar_url":"https://avatars.example.test/api/?name= Ann/Lee ","folder_id":"12/Old"})";
    QTest::newRow("spreadsheet")
        << UseCaseType::excel
        << R"({"doctor_id":12,"name_of_patient":" Ann/Lee ","date_of_registration":"9/1/2025","useCase":"excel","avatar_url":"https://avatars.example.test/api/?name=%20Ann%2FLee%20","folder_id":"12/Ann_Lee","category_data":[{"id":0,"text":"Name"},{"id":2,"text":"Age"}]})"
        << R"({"patient_id":7,"name_of_patient":" Ann/Lee ","date_of_registration":"1/2/2020","avatar_url":"https://avatars.example.test/api/?name=%20Ann%2FLee%20","folder_id":"12/Old","category_data":[{"id":0,"text":"Name"},{"id":2,"text":"Age"}]})";
  }
  void requestsOfEachKind() {
    QFETCH(UseCaseType, kind);
    QFETCH(QString, add);
    QFETCH(QString, edit);
    Draft draft = draftNamed(QStringLiteral(" Ann/Lee "));
    draft.phone = QStringLiteral("0123456789");
    Disease disease;
    disease.id = 3;
    disease.title = QStringLiteral("Asthma");
    draft.disease = disease;
    draft.dateText = QStringLiteral("5/3/2024");
    draft.age = 40;
    draft.sex = QStringLiteral("Female");
    // The blank middle column is skipped, but "Age" keeps id 2 and is trimmed.
    draft.columns = {QStringLiteral("Name"), QString(), QStringLiteral(" Age ")};
    ListPatientsResponseDatum record;
    record.id = 7;
    record.dateOfRegistration = QStringLiteral("1/2/2020");
    // A fixed today keeps the dated bodies fixed text.
    const QDate today(2025, 1, 9);
    QCOMPARE(written(record_save::addRequest(kind, draft, 12, today).toJson()), add);
    QCOMPARE(written(record_save::editRequest(kind, record, draft, "12/Old", today).toJson()),
             edit);
  }

  void requestDatesAndAvatarsOnEdit() {
    const QDate today(2025, 1, 9);
    ListPatientsResponseDatum undated;
    undated.id = 7;
    Draft draft = draftNamed(QStringLiteral("A&B"));
    // A note without a date of its own gets today's.
    QCOMPARE(record_save::editRequest(UseCaseType::research, undated, draft, "12/A&B", today)
                 .dateOfRegistration,
             QStringLiteral("9/1/2025"));
    // An empty description is sent, as an empty text.
    QCOMPARE(record_save::addRequest(UseCaseType::personalPhotos, draft, 12, today).phoneOfPatient,
             QString(""));
    // A note keeps its own avatar; a spreadsheet always takes the encoded fallback.
    draft.avatarUrl = QStringLiteral("https://pictures.example.test/a.png");
    QCOMPARE(
        record_save::editRequest(UseCaseType::research, undated, draft, "12/A&B", today).avatarUrl,
        draft.avatarUrl);
    QCOMPARE(
        record_save::editRequest(UseCaseType::excel, undated, draft, "12/A&B", today).avatarUrl,
        kAvatars + QStringLiteral("/api/?name=A%26B"));
  }

  // ---- The add road ---------------------------------------------------------------

  void addPatientOnTheWire() {
    Env env(StorageBackend::device);
    // The expected body hard-codes doctor_id 12 and the folder 12/Ann_Lee, so the world's doctor
    // must be 12.
    QCOMPARE(env.doctorId, 12);
    const qint64 asthma = env.backend.addDisease(env.doctorId, QStringLiteral("Asthma"));
    Draft draft = draftNamed(QStringLiteral(" Ann/Lee "));
    draft.phone = QStringLiteral("0123456789");
    Disease disease;
    disease.id = asthma;
    disease.title = QStringLiteral("Asthma");
    draft.disease = disease;
    draft.dateText = QStringLiteral("5/3/2024");
    draft.age = 40;
    draft.sex = QStringLiteral("Male");
    const Outcome outcome = await(record_save::addRecord(UseCaseType::doctor, draft));
    QVERIFY2(outcome.isConfirmed(), qPrintable(outcome.message));

    const QList<RecordedRequest> adds = env.requestsTo(kAddPath);
    QCOMPARE(adds.size(), 1);
    // The body must match byte for byte, key order included.
    QCOMPARE(QString::fromUtf8(adds.first().body), QString::fromUtf8(kPatientAdd).arg(asthma));
    // The folder was made, and its details name the record.
    const QString uid = outcome.added->uniqueIdOfPatient.value_or(QString());
    QVERIFY(!uid.isEmpty());
    QFile meta(env.files.root() + QStringLiteral("/12/Ann_Lee/.meta.json"));
    QVERIFY(meta.open(QIODevice::ReadOnly));
    const QJsonObject details = QJsonDocument::fromJson(meta.readAll()).object();
    // The details name the record as the untrimmed name, "-", then the unique id the backend
    // returned.
    QCOMPARE(details.value("patient_name").toString(), QStringLiteral(" Ann/Lee -") + uid);
    QCOMPARE(details.value("disease").toString(), QStringLiteral("Asthma"));
  }

  void addSpreadsheetOnTheWire() {
    Env env(StorageBackend::cloud);
    Draft draft = draftNamed(QStringLiteral("A&B"));
    draft.columns = {QStringLiteral("Name"), QStringLiteral(" Age ")};
    // Today's text is taken both before and after the save, so a date change during the await
    // still matches one of them.
    const QString before = record_rules::dateText(QDate::currentDate());
    const Outcome outcome = await(record_save::addRecord(UseCaseType::excel, draft));
    const QString after = record_rules::dateText(QDate::currentDate());
    QVERIFY2(outcome.isConfirmed(), qPrintable(outcome.message));
    const QList<RecordedRequest> adds = env.requestsTo(kAddPath);
    QCOMPARE(adds.size(), 1);
    const QString body = QString::fromUtf8(adds.first().body);
    const QString expected = QString::fromUtf8(kSheetAdd);
    QVERIFY2(body == expected.arg(before) || body == expected.arg(after), qPrintable(body));
    // In the cloud, the folder made by an add is just its .keep object.
    QVERIFY(env.files.storage.hasObject(QStringLiteral("12/A&B/.keep")));
  }

  void addRefusesNamesAndTakenFolders_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    // The last row differs from the existing Ann_Lee only by case and by the slash that becomes
    // "_", so it clashes.
    QTest::newRow("blank") << "   "
                           << "A name cannot be blank.";
    QTest::newRow("dot dot") << ".."
                             << "A name cannot be \".\" or \"..\".";
    QTest::newRow("device name") << "nul.txt"
                                 << "\"NUL\" is reserved by Windows and cannot be used as a name.";
    QTest::newRow("taken, other case") << " ANN/lee "
                                       << "A record with this name already exists.";
  }
  void addRefusesNamesAndTakenFolders() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    Env env(StorageBackend::device);
    env.addRecord(QStringLiteral("Ann_Lee"), UseCaseType::research);
    const QStringList before = env.files.deviceTree();
    const Outcome outcome = await(record_save::addRecord(UseCaseType::research, draftNamed(name)));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::nameRefused));
    QCOMPARE(outcome.message, refusal);
    // A refused name sends no request and, as the next check shows, leaves the tree untouched.
    QVERIFY(env.requestsTo(kAddPath).isEmpty());
    QCOMPARE(env.files.deviceTree(), before);
  }

  void addFailuresAreReported() {
    Env env(StorageBackend::cloud);
    // A failing request: the failure's text, after the folder was made.
    env.backend.failPath(kAddPath, 500, 1);
    Outcome outcome = await(record_save::addRecord(UseCaseType::research, draftNamed("Ann")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::failed));
    QVERIFY2(outcome.message.startsWith(QStringLiteral("Exception: ")),
             qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(QStringLiteral("500")), qPrintable(outcome.message));

    // A refusal in the reply: its message.
    env.backend.script(
        kAddPath,
        ScriptedReply::json(
            R"({"meta":{"code":422,"success":false,"message":"Quota reached"},"data":{"updatedAt":"2024-01-01T00:00:00.000Z","createdAt":"2024-01-01T00:00:00.000Z"}})"),
        1);
    outcome = await(record_save::addRecord(UseCaseType::research, draftNamed("Bob")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::refused));
    QCOMPARE(outcome.message, QStringLiteral("Quota reached"));

    // A folder that cannot be made: nothing is sent.
    env.files.storage.addFailure({StorageStandIn::kUpload, QStringLiteral("12/Cy/.keep"), 503});
    const int addsBefore = int(env.requestsTo(kAddPath).size());
    outcome = await(record_save::addRecord(UseCaseType::research, draftNamed("Cy")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::failed));
    QVERIFY2(outcome.message.contains(QStringLiteral("503")), qPrintable(outcome.message));
    QCOMPARE(int(env.requestsTo(kAddPath).size()), addsBefore);

    // No doctor signed in: nothing is asked or made.
    SharedPreferences::instance().remove(QString::fromLatin1(prefs::kDoctorId));
    // Clears earlier requests so the emptiness check below sees only this save.
    env.backend.http().clearRequests();
    outcome = await(record_save::addRecord(UseCaseType::research, draftNamed("Dee")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::failed));
    QVERIFY(env.backend.http().requests().isEmpty());
    QVERIFY(!env.files.storage.hasObject(QStringLiteral("12/Dee/.keep")));
  }

  // ---- The edit road ----------------------------------------------------------------

  void patientEditKeepsItsFolder() {
    Env env(StorageBackend::device);
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("Ann"), UseCaseType::doctor, {{"scan.pdf", "pdf"}});
    Draft draft = draftNamed(QStringLiteral("Anna Maria"));
    draft.phone = QStringLiteral("0123456789");
    const Outcome outcome = await(record_save::editRecord(UseCaseType::doctor, record, draft));
    QVERIFY2(outcome.isConfirmed(), qPrintable(outcome.message));
    // A patient's rename changes only the stored name; the folder and its files stay under the old
    // name.
    QCOMPARE(env.stored(*record.id).value("folder_id").toString(), QStringLiteral("12/Ann"));
    QCOMPARE(env.stored(*record.id).value("name_of_patient").toString(),
             QStringLiteral("Anna Maria"));
    QVERIFY(env.files.deviceTree("12/Ann").contains(QStringLiteral("scan.pdf=pdf")));
    QVERIFY(!env.exists(QStringLiteral("12/Anna Maria")));
  }

  // Runs the test once per storage: device and cloud.
  void renameMovesEverything_data() { storageRows(); }
  void renameMovesEverything() {
    QFETCH(StorageBackend, mode);
    Env env(mode);
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("A"), UseCaseType::research, kFolderFiles);
    ProgressLog progress;
    const Outcome outcome = await(record_save::editRecord(
        UseCaseType::research, record, draftNamed(QStringLiteral(" B ")), progress.callback()));
    QVERIFY2(outcome.isConfirmed(), qPrintable(outcome.message));
    QCOMPARE(env.tree(QStringLiteral("12/B")), kFolderTree);
    QVERIFY(!env.exists(QStringLiteral("12/A")));
    QCOMPARE(env.stored(*record.id).value("folder_id").toString(), QStringLiteral("12/B"));
    QCOMPARE(env.stored(*record.id).value("name_of_patient").toString(), QStringLiteral(" B "));
    // QTRY_VERIFY lets queued reports arrive before the log is judged.
    QTRY_VERIFY(progress.endsComplete());
    // In the cloud the total is the four objects of the tree, .keep included.
    if (mode == StorageBackend::cloud) QCOMPARE(progress.calls.last().second, 4);
  }

  void renameByCopyWhereNoRenameIsPossible() {
    Env env(StorageBackend::device);
    // Turns the device backend's rename off, so the move copies file by file; the world's
    // destructor puts the seam back.
    DeviceDriveBackend::setMoveSeamForTests(false, {});
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("A"), UseCaseType::research, kFolderFiles);
    ProgressLog progress;
    const Outcome outcome = await(record_save::editRecord(
        UseCaseType::research, record, draftNamed(QStringLiteral("B")), progress.callback()));
    QVERIFY2(outcome.isConfirmed(), qPrintable(outcome.message));
    QCOMPARE(env.tree(QStringLiteral("12/B")), kFolderTree);
    QVERIFY(!env.exists(QStringLiteral("12/A")));
    // Reports come from the copy's worker; they arrive through the event loop.
    QTRY_VERIFY(progress.endsComplete());
    // Four: the three files plus .keep.
    QCOMPARE(progress.calls.last(), (QPair<int, int>{4, 4}));
  }

  void caseOnlyRenameKeepsEveryFile() {
    Env env(StorageBackend::device);
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("Ann"), UseCaseType::research, kFolderFiles);
    const Outcome outcome =
        await(record_save::editRecord(UseCaseType::research, record, draftNamed("ann")));
    QVERIFY2(outcome.isConfirmed(), qPrintable(outcome.message));
    QCOMPARE(env.tree(QStringLiteral("12/ann")), kFolderTree);
    // Exactly one folder remains under 12, and it carries the new case.
    QCOMPARE(QDir(env.files.root() + QStringLiteral("/12"))
                 .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"ann"});
    QCOMPARE(env.stored(*record.id).value("folder_id").toString(), QStringLiteral("12/ann"));
  }

  void renameRefusesTakenFolders_data() { storageRows(); }
  void renameRefusesTakenFolders() {
    QFETCH(StorageBackend, mode);
    Env env(mode);
    env.addRecord(QStringLiteral("b"), UseCaseType::research, {{"theirs.txt", "theirs"}});
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("A"), UseCaseType::research, kFolderFiles);
    env.backend.http().clearRequests();
    Outcome outcome =
        await(record_save::editRecord(UseCaseType::research, record, draftNamed("B")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::nameRefused));
    QCOMPARE(outcome.message, QString::fromUtf8(record_rules::kFolderTaken));
    // "A?" is refused by the name rule instead.
    outcome = await(record_save::editRecord(UseCaseType::research, record, draftNamed("A?")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::nameRefused));
    QVERIFY(env.requestsTo(kEditPath).isEmpty());
    // Neither the record's folder nor the other record's folder was touched.
    QCOMPARE(env.tree(QStringLiteral("12/A")), kFolderTree);
    QCOMPARE(env.tree(QStringLiteral("12/b")),
             (QStringList{QStringLiteral(".keep"), QStringLiteral("theirs.txt=theirs")}));
  }

  // On the device, the copy hook throws on one.txt. In the cloud, either the upload of one.txt
  // into B or its download from A fails.
  void failedCopyLosesNothing_data() {
    QTest::addColumn<StorageBackend>("mode");
    QTest::addColumn<QString>("operation");
    QTest::newRow("device copy") << StorageBackend::device << QString();
    QTest::newRow("cloud upload") << StorageBackend::cloud << QString(StorageStandIn::kUpload);
    QTest::newRow("cloud download") << StorageBackend::cloud << QString(StorageStandIn::kDownload);
  }
  void failedCopyLosesNothing() {
    QFETCH(StorageBackend, mode);
    QFETCH(QString, operation);
    Env env(mode);
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("A"), UseCaseType::research, kFolderFiles);
    if (mode == StorageBackend::device) {
      // Only one.txt throws, so other files may already have been copied; the checks below then
      // find no 12/B.
      DeviceDriveBackend::setMoveSeamForTests(false, [](const QString& source) {
        if (source.endsWith(QLatin1String("one.txt"))) throw Exception(QStringLiteral("disk full"));
      });
    } else {
      const QString object = operation == QLatin1String(StorageStandIn::kUpload)
                                 ? QStringLiteral("12/B/sub/one.txt")
                                 : QStringLiteral("12/A/sub/one.txt");
      env.files.storage.addFailure({operation, object, 500});
    }
    const Outcome outcome =
        await(record_save::editRecord(UseCaseType::research, record, draftNamed("B")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::failed));
    // The message carries the device error text, or the name of the failing cloud object.
    QVERIFY2(outcome.message.contains(mode == StorageBackend::device ? QStringLiteral("disk full")
                                                                     : QStringLiteral("one.txt")),
             qPrintable(outcome.message));
    QCOMPARE(env.tree(QStringLiteral("12/A")), kFolderTree);
    QVERIFY(!env.exists(QStringLiteral("12/B")));
    // The move fails before the edit request, so none is sent.
    QVERIFY(env.requestsTo(kEditPath).isEmpty());
    QCOMPARE(env.stored(*record.id).value("folder_id").toString(), QStringLiteral("12/A"));
  }

  void refusedEditMovesTheFolderBack_data() { storageRows(); }
  void refusedEditMovesTheFolderBack() {
    QFETCH(StorageBackend, mode);
    Env env(mode);
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("A"), UseCaseType::research, kFolderFiles);
    env.backend.script(kEditPath,
                       ScriptedReply::json(
                           R"({"meta":{"code":409,"success":false,"message":"Locked"},"data":[]})"),
                       1);
    Outcome outcome =
        await(record_save::editRecord(UseCaseType::research, record, draftNamed("B")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::refused));
    QCOMPARE(outcome.message, QStringLiteral("Locked"));
    // Exactly one edit request was sent: the refusal is not retried.
    QCOMPARE(env.requestsTo(kEditPath).size(), 1);
    QCOMPARE(env.tree(QStringLiteral("12/A")), kFolderTree);
    QVERIFY(!env.exists(QStringLiteral("12/B")));

    // A failing edit request: the same.
    env.backend.failPath(kEditPath, 502, 1);
    outcome = await(record_save::editRecord(UseCaseType::research, record, draftNamed("B")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::failed));
    QCOMPARE(env.tree(QStringLiteral("12/A")), kFolderTree);
    QVERIFY(!env.exists(QStringLiteral("12/B")));
    QCOMPARE(env.stored(*record.id).value("folder_id").toString(), QStringLiteral("12/A"));
  }

  // An edit whose reply is lost may have been stored: the record is read
  // again and the folder follows it. Only the server's own refusal (4xx)
  // moves it back unasked.
  void lostEditReplyFollowsTheServer_data() {
    QTest::addColumn<StorageBackend>("mode");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("folder");
    for (StorageBackend mode : {StorageBackend::device, StorageBackend::cloud}) {
      const QByteArray name = mode == StorageBackend::cloud ? "cloud" : "device";
      QTest::newRow(name + ", stored, reply lost")
          << mode << "stored" << int(Outcome::Kind::confirmed) << "12/B";
      QTest::newRow(name + ", not stored, server error")
          << mode << "502" << int(Outcome::Kind::failed) << "12/A";
      // A 409 that arrives as a failing HTTP reply counts as failed, and the folder goes back to
      // 12/A.
      QTest::newRow(name + ", refused with 409")
          << mode << "409" << int(Outcome::Kind::failed) << "12/A";
      // The reply is lost and the record cannot be read again, so the folder stays at 12/B and the
      // message says so.
      QTest::newRow(name + ", reply lost, record unreadable")
          << mode << "unreadable" << int(Outcome::Kind::failed) << "12/B";
    }
  }
  void lostEditReplyFollowsTheServer() {
    QFETCH(StorageBackend, mode);
    QFETCH(QString, loss);
    QFETCH(int, kind);
    QFETCH(QString, folder);
    Env env(mode);
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("A"), UseCaseType::research, kFolderFiles);
    if (loss == QLatin1String("stored")) {
      env.backend.loseReplies(kEditPath);
    } else if (loss == QLatin1String("unreadable")) {
      // The line goes down once the clash check has listed the records.
      env.backend.loseReplies(kEditPath);
      env.backend.loseReplies(kListPath, -1, 1);
    } else {
      // The row's text is the HTTP status for this one failure.
      env.backend.failPath(kEditPath, loss.toInt(), 1);
    }
    const Outcome outcome =
        await(record_save::editRecord(UseCaseType::research, record, draftNamed("B")));
    QVERIFY2(int(outcome.kind) == kind, qPrintable(outcome.message));
    QCOMPARE(env.requestsTo(kEditPath).size(), 1);
    QCOMPARE(env.tree(folder), kFolderTree);
    // Whichever folder the record ends in, the other must be gone.
    const QString other = folder == QLatin1String("12/A") ? "12/B" : "12/A";
    QVERIFY(!env.exists(other));
    if (loss == QLatin1String("unreadable")) {
      QVERIFY2(outcome.message.contains(QStringLiteral("The folder stays at \"12/B\"")),
               qPrintable(outcome.message));
    } else {
      // When the record was readable, its stored folder_id matches where the files are.
      QCOMPARE(env.stored(*record.id).value("folder_id").toString(), folder);
    }
  }

  void failedMoveBackIsReportedAndLosesNothing() {
    Env env(StorageBackend::cloud);
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("A"), UseCaseType::research, kFolderFiles);
    env.backend.failPath(kEditPath, 500, 1);
    // Only the way back writes this object.
    env.files.storage.addFailure({StorageStandIn::kUpload, QStringLiteral("12/A/top.txt"), 503});
    const Outcome outcome =
        await(record_save::editRecord(UseCaseType::research, record, draftNamed("B")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::failed));
    // The failure names the old folder, and every file stays intact at 12/B.
    QVERIFY2(outcome.message.contains(QStringLiteral("could not be moved back to \"12/A\"")),
             qPrintable(outcome.message));
    QCOMPARE(env.tree(QStringLiteral("12/B")), kFolderTree);
    QVERIFY(!env.exists(QStringLiteral("12/A")));
  }

  void imageCellsFollowTheFolder_data() { storageRows(); }
  void imageCellsFollowTheFolder() {
    QFETCH(StorageBackend, mode);
    Env env(mode);
    // One picture sits in this record's images folder and one in another record's; only the first
    // belongs to S.
    env.putFile(QStringLiteral("12/S/images/img_1.jpg"), "jpeg");
    env.putFile(QStringLiteral("12/Other/images/img_2.jpg"), "jpeg");
    QString own;
    QString other;
    if (env.cloud()) {
      const auto url = [](const QString& object) {
        return await(DesktopStorageRest::metadata(object)).downloadUrl.value_or(QString());
      };
      own = url(QStringLiteral("12/S/images/img_1.jpg"));
      other = url(QStringLiteral("12/Other/images/img_2.jpg"));
    } else {
      own = QStringLiteral("file://") + env.files.root() + QStringLiteral("/12/S/images/img_1.jpg");
      other = QStringLiteral("file://") + env.files.root() +
              QStringLiteral("/12/Other/images/img_2.jpg");
    }
    QVERIFY(!own.isEmpty() && !other.isEmpty());
    // A typed address that merely contains 12/S must not be rewritten.
    const QString typed = QStringLiteral("https://pictures.example.test/12/S/images/x.jpg");
    const QList<spreadsheet_csv::ColumnConfig> columns = {
        {"Note", spreadsheet_csv::ColumnType::text}, {"Photo", spreadsheet_csv::ColumnType::image}};
    // The rows hold the own picture in a text column and in the image column, the typed address,
    // another folder's picture, and an empty cell.
    const QList<QStringList> rows = {{own, own}, {"b", typed}, {"c", other}, {"d", ""}};
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("S"), UseCaseType::excel,
                      {{"data.csv", spreadsheet_csv::generate(columns, rows).toUtf8()}});

    const Outcome outcome =
        await(record_save::editRecord(UseCaseType::excel, record, draftNamed("T")));
    QVERIFY2(outcome.isConfirmed(), qPrintable(outcome.message));
    QString moved;
    if (env.cloud())
      moved = await(DesktopStorageRest::metadata(QStringLiteral("12/T/images/img_1.jpg")))
                  .downloadUrl.value_or(QString());
    else
      moved =
          QStringLiteral("file://") + env.files.root() + QStringLiteral("/12/T/images/img_1.jpg");
    const std::optional<spreadsheet_csv::Grid> grid =
        spreadsheet_csv::read(env.readFile(QStringLiteral("12/T/data.csv")));
    QVERIFY(grid);
    // Only the image column's cell that named a picture of the old folder.
    const QList<QStringList> expected = {{own, moved}, {"b", typed}, {"c", other}, {"d", ""}};
    QCOMPARE(grid->rows, expected);
    // The columns survive the rewrite unchanged.
    QCOMPARE(grid->columns, columns);
    QVERIFY(!env.exists(QStringLiteral("12/S")));
  }

  void refusedSpreadsheetEditPutsImageCellsBack() {
    Env env(StorageBackend::device);
    const QString own =
        QStringLiteral("file://") + env.files.root() + QStringLiteral("/12/S/images/img_1.jpg");
    const QList<spreadsheet_csv::ColumnConfig> columns = {
        {"Photo", spreadsheet_csv::ColumnType::image}};
    // A single image cell pointing into S's own images folder.
    const QString grid = spreadsheet_csv::generate(columns, {{own}});
    const ListPatientsResponseDatum record =
        env.addRecord(QStringLiteral("S"), UseCaseType::excel,
                      {{"data.csv", grid.toUtf8()}, {"images/img_1.jpg", "jpeg"}});
    env.backend.failPath(kEditPath, 500, 1);
    const Outcome outcome =
        await(record_save::editRecord(UseCaseType::excel, record, draftNamed("T")));
    QCOMPARE(int(outcome.kind), int(Outcome::Kind::failed));
    // The grid is back byte for byte, so the rewritten cell was restored along with the folder.
    QCOMPARE(env.readFile(QStringLiteral("12/S/data.csv")), grid);
    QVERIFY(!env.exists(QStringLiteral("12/T")));
  }

  // ---- The disease list ---------------------------------------------------------------

  void overlappingDiseaseReloadsListEachOnce() {
    Env env(StorageBackend::cloud);
    env.backend.addDisease(env.doctorId, QStringLiteral("Asthma"));
    env.backend.addDisease(env.doctorId, QStringLiteral("Diabetes"));
    int notified = 0;
    QObject::connect(&CatalogStore::shared(), &CatalogStore::changed, [&notified] { ++notified; });
    // The three reloads are started before any is awaited, so they overlap; the catalog must
    // change only once.
    QCoro::Task<void> first = record_save::reloadDiseases();
    QCoro::Task<void> second = record_save::reloadDiseases();
    QCoro::Task<void> third = record_save::reloadDiseases();
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    QStringList titles;
    // The drive exposes the reloaded list; sorting makes the check independent of order.
    for (const Disease& disease : env.drive().diseases()) titles.append(*disease.title);
    titles.sort();
    QCOMPARE(titles, (QStringList{"Asthma", "Diabetes"}));
    QCOMPARE(notified, 1);
  }
};

QTEST_MAIN(RecordSaveTest)
#include "test_record_save.moc"
