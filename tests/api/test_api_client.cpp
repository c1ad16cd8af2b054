// The backend client against loopback stand-ins: URLs, headers, bodies, the
// three limits, the unauthorised stage, the endpoint table and the repository.
#include <ui_engine/ui_app.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>

#include "main/my_app.h"
#include "main/startup.h"
#include "model/decoding_failure.h"
#include "model/use_case.h"
#include "services/api/auth_endpoints.h"
#include "services/api/network_client.h"
#include "services/api/network_manager.h"
#include "services/api/network_repository.h"
#include "services/api/networking.h"
#include "services/auth/auth_session.h"
#include "services/auth/token_store.h"
#include "standins/backend_standin.h"
#include "standins/http_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/app_stores.h"
#include "utils/on_worker.h"
#include "utils/secure_origin.h"
#include "utils/shared_preferences.h"
#include "utils/trusted_network.h"

using namespace vexo;
using test::HttpStandIn;
using test::ScriptedReply;

class ApiClientTest : public QObject {
  Q_OBJECT

  test::FakeSecretStore secrets_;

  void setToken(const QString& token) { test::await(TokenStore::instance().setToken(token)); }

  void endForcedLogout(ui::Navigator& navigator);

 private slots:
  void initTestCase();

  void init();

  void appClientIsMadeOnceAndReadsNothing();
  void firstRequestReadsTheStoredToken();

  void baseUrlAndPathJoin_data();
  void baseUrlAndPathJoin();

  void authorizationHeader_data();
  void authorizationHeader();

  void replacedTokenIsCarriedByTheNextRequest();

  void concurrentUnauthorizedRepliesForceOneLogout();

  void lateUnauthorizedReplyKeepsTheNewerToken();

  void otherFailuresKeepTheSession_data();
  void otherFailuresKeepTheSession();

  void receiveLimit_data();
  void receiveLimit();

  void refusedConnectionIsAConnectionError();

  void endpointTable_data();
  void endpointTable();

  void endpointRecordsAreFreshEachTime();

  void replyThatIsNotAnObject_data();
  void replyThatIsNotAnObject();

  void unsuccessfulMetaIsStillARecord();
  void largeBodiesAreWrittenOnAWorker_data();
  void largeBodiesAreWrittenOnAWorker();

  void logNeverHoldsSecrets();

  void logHidesSecretsInEveryForm_data();
  void logHidesSecretsInEveryForm();

  void requestEndsWhenItsManagerGoes_data();
  void requestEndsWhenItsManagerGoes();

  void replySizeLimit_data();
  void replySizeLimit();

  void largeRepliesAreDecodedOnAWorker();

  void secureOriginRule_data();
  void secureOriginRule();

  void tokenIsNeverSentInClearTextOffThisMachine();

  void redirectsStayWithinTheOrigin_data();
  void redirectsStayWithinTheOrigin();

  void roundTripAgainstTheBackendStandIn();

  void backendStandInScriptsAndDemoData();
};

namespace {

const QByteArray kOk = R"({"meta":{"code":200,"success":true,"message":"ok"},"data":null})";

AuthEndpoint listPatients(qint64 doctorId = 7) {
  AuthEndpoint endpoint = AuthEndpoints::listPatients();
  endpoint.body = RequestBody::of("ListPatientsRequest", ListPatientsRequest{doctorId});
  return endpoint;
}

Result<HttpResponse> callOnce(NetworkClient& client, AuthEndpoint endpoint) {
  return test::await(client.call(std::move(endpoint)));
}

// Counts every new sign-in screen that comes to the top of the navigator.
class SignInCounter : public QObject {
 public:
  explicit SignInCounter(ui::Navigator* navigator) {
    connect(navigator, &ui::Navigator::stackChanged, this, [this, navigator] {
      QWidget* top = navigator->top();
      if (top && top->objectName() == QLatin1String("DesktopLogin") && top != last) {
        last = top;
        ++count;
      }
    });
  }
  QPointer<QWidget> last;
  int count = 0;
};

// One row of the endpoint table: the repository operation with its request.
struct EndpointCase {
  const char* name;
  std::function<QCoro::Task<void>(NetworkRepository&)> call;
  QString method;
  QString path;
  QByteArray body;
};

template <class Reply>
QCoro::Task<void> discard(QCoro::Task<Reply> task) {
  try {
    co_await std::move(task);
  } catch (const DecodingFailure&) {
    // Only the request matters here.
  }
}

const QList<EndpointCase>& endpointCases() {
  static const QList<EndpointCase> cases = [] {
    QList<EndpointCase> c;
    c.append({"windowsSignInAPI",
              [](NetworkRepository& r) {
                return discard(r.windowsSignInAPI(WindowsLoginRequestBody{"id-tok"}));
              },
              "POST", "/v1/doctor/login-doctor-windows-platform/", R"({"id_token":"id-tok"})"});
    c.append(
        {"desktopSignUpAPI",
         [](NetworkRepository& r) {
           return discard(r.desktopSignUpAPI(RegisterDoctorDesktopRequest{"id-tok", "Dr Who"}));
         },
         "POST", "/v1/doctor/signup-doctor-windows-platform/",
         R"({"id_token":"id-tok","name":"Dr Who"})"});
    c.append({"deleteAccountAPI",
              [](NetworkRepository& r) {
                return discard(r.deleteAccountAPI(DeleteAccountRequestBody{}));
              },
              "POST", "/v1/doctor/delete-account", R"({"confirm_delete":true})"});
    c.append(
        {"listPatientsAPI",
         [](NetworkRepository& r) { return discard(r.listPatientsAPI(ListPatientsRequest{7})); },
         "PUT", "/v1/doctor/list-patient/", R"({"doctor_id":7})"});
    c.append(
        {"listPatientsOfCategoryAPI",
         [](NetworkRepository& r) {
           return discard(r.listPatientsOfCategoryAPI(GetPatientsListOfCategoryRequestBody{7, 3}));
         },
         "PUT", "/v1/doctor/list-patient-of-category/", R"({"doctor_id":7,"category_id":3})"});
    c.append({"addPatientsAPI",
              [](NetworkRepository& r) {
                AddPatientsRequest add;
                add.doctorId = 7;
                add.nameOfPatient = QStringLiteral("Ann Lee");
                add.phoneOfPatient = QStringLiteral("555");
                add.disease = 4;
                add.dateOfRegistration = QStringLiteral("1/2/2024");
                add.age = 40;
                add.useCase = QStringLiteral("research");
                add.avatarUrl = QString();
                add.folderId = QStringLiteral("7/Ann Lee");
                return discard(r.addPatientsAPI(add));
              },
              "POST", "/v1/doctor/add-patient/",
              R"({"doctor_id":7,"name_of_patient":"Ann Lee","phone_of_patient":"555","disease":4,)"
              R"("date_of_registration":"1/2/2024","age":40,"useCase":"research","avatar_url":"",)"
              R"("folder_id":"7/Ann Lee"})"});
    c.append({"editPatientsAPI",
              [](NetworkRepository& r) {
                EditPatientsRequest edit;
                edit.patientId = 42;
                edit.nameOfPatient = QStringLiteral("Ann");
                edit.dateOfRegistration = QStringLiteral("1/2/2024");
                edit.avatarUrl = QStringLiteral("https://x/a.png");
                edit.folderId = QStringLiteral("7/Ann");
                edit.categoryData = json::Array{};
                return discard(r.editPatientsAPI(edit));
              },
              "PUT", "/v1/doctor/edit-patient/",
              R"({"patient_id":42,"name_of_patient":"Ann","date_of_registration":"1/2/2024",)"
              R"("avatar_url":"https://x/a.png","folder_id":"7/Ann","category_data":[]})"});
    c.append({"deletePatientsAPI",
              [](NetworkRepository& r) {
                return discard(r.deletePatientsAPI(DeletePatientsRequest{42}));
              },
              "DELETE", "/v1/doctor/delete-patient/", R"({"patient_id":42})"});
    c.append({"listCategoryAPI",
              [](NetworkRepository& r) {
                return discard(r.listCategoryAPI(ListCategoryRequestBody{7}));
              },
              "PUT", "/v1/doctor/list-category/", R"({"doctor_id":7})"});
    c.append({"addCategoryAPI",
              [](NetworkRepository& r) {
                return discard(r.addCategoryAPI(AddCategoryRequestBody{7, "Cardio"}));
              },
              "POST", "/v1/doctor/add-category/", R"({"doctor_id":7,"title":"Cardio"})"});
    c.append({"editCategoryAPI",
              [](NetworkRepository& r) {
                return discard(r.editCategoryAPI(EditCategoryRequestBody{3, "Cardiology"}));
              },
              "PUT", "/v1/doctor/edit-category/", R"({"category_id":3,"title":"Cardiology"})"});
    c.append({"deleteCategoryAPI",
              [](NetworkRepository& r) {
                return discard(r.deleteCategoryAPI(DeleteCategoryRequestBody{3}));
              },
              "DELETE", "/v1/doctor/delete-category/", R"({"category_id":3})"});
    c.append({"listCategoryFieldAPI",
              [](NetworkRepository& r) {
                return discard(r.listCategoryFieldAPI(ListCategoryFieldRequest{3}));
              },
              "PUT", "/v1/doctor/list-category-field/", R"({"category_id":3})"});
    c.append({"editCategoryFieldAPI",
              [](NetworkRepository& r) {
                return discard(r.editCategoryFieldAPI(EditCategoryFieldRequestBody{9, "Pulse"}));
              },
              "PUT", "/v1/doctor/edit-category-field/",
              R"({"category_field_id":9,"title":"Pulse"})"});
    c.append({"deleteCategoryFieldAPI",
              [](NetworkRepository& r) {
                return discard(r.deleteCategoryFieldAPI(DeleteCategoryFieldRequest{9}));
              },
              "DELETE", "/v1/doctor/delete-category-field/", R"({"category_field_id":9})"});
    c.append(
        {"listDiseasesAPI",
         [](NetworkRepository& r) { return discard(r.listDiseasesAPI(ListDiseasesRequest{7})); },
         "PUT", "/v1/doctor/list-disease/", R"({"doctor_id":7})"});
    c.append({"addDiseasesAPI",
              [](NetworkRepository& r) {
                return discard(r.addDiseasesAPI(AddDiseasesRequest{7, "Asthma"}));
              },
              "POST", "/v1/doctor/add-disease/", R"({"doctor_id":7,"title":"Asthma"})"});
    c.append({"editDiseasesAPI",
              [](NetworkRepository& r) {
                return discard(r.editDiseasesAPI(EditDiseasesRequest{5, "Asthma II"}));
              },
              "PUT", "/v1/doctor/edit-disease/", R"({"disease_id":5,"title":"Asthma II"})"});
    c.append({"deleteDiseasesAPI",
              [](NetworkRepository& r) {
                return discard(r.deleteDiseasesAPI(DeleteDiseasesRequest{5}));
              },
              "DELETE", "/v1/doctor/delete-disease/", R"({"disease_id":5})"});
    return c;
  }();
  return cases;
}

}  // namespace

// Lets a forced logout that is waiting for its sign-in route end.
void ApiClientTest::endForcedLogout(ui::Navigator& navigator) {
  navigator.pushAndRemoveAll(new QWidget);
  QTRY_VERIFY(!AuthSession::handling);
}

void ApiClientTest::initTestCase() { test::isolateUserFiles(); }

void ApiClientTest::init() {
  TokenStore::instance().resetForTest();
  secrets_.values.clear();
  secrets_.failReads = false;
  secrets_.failWrites = false;
  AuthSession::navigatorKey = nullptr;
  AuthSession::handling = false;
  SharedPreferences::instance().clear();
  // The root's stores: a refused token ends the session they hold.
  AppStores::instance().reset();
  MyApp(nullptr).provideStores();
}

// Must run first: the app's client is made once per process. Making it
// reads nothing (start-up does not wait for the secret store): a read that
// would fail says nothing.
void ApiClientTest::appClientIsMadeOnceAndReadsNothing() {
  test::LogCapture capture;
  secrets_.failReads = true;
  NetworkManager* first = test::await(networking::getAuthNetworkManager("http://127.0.0.1:1/"));
  QVERIFY(first);
  QVERIFY(!capture.contains(QStringLiteral("stored token not readable")));
  QVERIFY(!TokenStore::instance().hydrated());
  NetworkManager* second = test::await(networking::getAuthNetworkManager("http://127.0.0.1:2/"));
  QCOMPARE(second, first);
  QCOMPARE(test::await(networking::getClient("http://other/")), first->client());
  QCOMPARE(first->client()->baseUrl(), QStringLiteral("http://127.0.0.1:1/"));
}

// The first request, with nobody having read the stored token yet, reads it
// and carries it; a store that cannot be read lets the request go without a
// token, and the next request asks the store again.
void ApiClientTest::firstRequestReadsTheStoredToken() {
  HttpStandIn server;
  server.setFallback([](const auto&) { return ScriptedReply::json(kOk); });
  NetworkClient client(server.origin() + "/");
  secrets_.values["server_jwt"] = "stored.jwt";
  secrets_.failReads = true;
  test::LogCapture capture;
  QVERIFY(callOnce(client, listPatients()).isSuccess());
  QVERIFY(capture.contains(QStringLiteral("stored token not readable: ")));
  QVERIFY(!server.requests().at(0).headers.contains("authorization"));
  secrets_.failReads = false;
  QVERIFY(callOnce(client, listPatients()).isSuccess());
  QCOMPARE(server.requests().at(1).header("authorization"), QStringLiteral("Bearer stored.jwt"));
  QVERIFY(TokenStore::instance().hydrated());
}

// The setting gets one trailing "/", and the "//" between it and the path
// reaches the server as one "/".
void ApiClientTest::baseUrlAndPathJoin_data() {
  QTest::addColumn<QString>("setting");  // "ORIGIN" stands for the stand-in's origin
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("received");
  QTest::newRow("no slash") << "ORIGIN"
                            << "/v1/doctor/list-patient/"
                            << "/v1/doctor/list-patient/";
  QTest::newRow("slash") << "ORIGIN/"
                         << "/v1/doctor/list-patient/"
                         << "/v1/doctor/list-patient/";
  QTest::newRow("base path") << "ORIGIN/api"
                             << "/v1/doctor/list-patient/"
                             << "/api/v1/doctor/list-patient/";
  QTest::newRow("base path, slash") << "ORIGIN/api/"
                                    << "/v1/doctor/delete-account"
                                    << "/api/v1/doctor/delete-account";
}

void ApiClientTest::baseUrlAndPathJoin() {
  QFETCH(QString, setting);
  QFETCH(QString, path);
  QFETCH(QString, received);
  HttpStandIn server;
  server.setFallback([](const auto&) { return ScriptedReply::json(kOk); });
  const QString baseUrl = startup::resolveApiBaseUrl(setting.replace("ORIGIN", server.origin()));
  QVERIFY(baseUrl.endsWith('/') && !baseUrl.endsWith("//"));
  NetworkClient client(baseUrl);
  AuthEndpoint endpoint = listPatients();
  endpoint.path = path;
  QVERIFY(callOnce(client, endpoint).isSuccess());
  QCOMPARE(server.requests().size(), 1);
  QCOMPARE(server.requests().first().path, received);
  QCOMPARE(NetworkClient::joinUrl("https://h.test/", "/v1/x/"),
           QStringLiteral("https://h.test/v1/x/"));
}

// The token stage reads the token from memory as each request goes out.
void ApiClientTest::authorizationHeader_data() {
  QTest::addColumn<QVariant>("token");  // invalid: none ever set
  QTest::addColumn<QString>("header");  // empty: no header
  QTest::newRow("no token") << QVariant() << "";
  QTest::newRow("empty token") << QVariant(QString("")) << "";
  QTest::newRow("token") << QVariant(QString("abc.def")) << "Bearer abc.def";
}

void ApiClientTest::authorizationHeader() {
  QFETCH(QVariant, token);
  QFETCH(QString, header);
  if (token.isValid()) setToken(token.toString());
  HttpStandIn server;
  server.setFallback([](const auto&) { return ScriptedReply::json(kOk); });
  NetworkClient client(server.origin() + "/");
  QVERIFY(callOnce(client, listPatients()).isSuccess());
  const test::RecordedRequest request = server.requests().first();
  QCOMPARE(request.headers.contains("authorization"), !header.isEmpty());
  QCOMPARE(request.header("authorization"), header);
  QCOMPARE(request.header("content-type"), QStringLiteral("application/json"));
}

void ApiClientTest::replacedTokenIsCarriedByTheNextRequest() {
  setToken("first");
  HttpStandIn server;
  server.setFallback([](const auto&) { return ScriptedReply::json(kOk); });
  NetworkClient client(server.origin() + "/");
  QVERIFY(callOnce(client, listPatients()).isSuccess());
  setToken("second");
  secrets_.failReads = true;  // the stage never reads the secret store
  AuthEndpoint endpoint = listPatients();
  endpoint.headers.insert("Authorization", "Bearer stale");  // replaced by the stage
  endpoint.headers.insert("X-Trace", 12);
  QVERIFY(callOnce(client, endpoint).isSuccess());
  QCOMPARE(server.requests().at(0).header("authorization"), QStringLiteral("Bearer first"));
  QCOMPARE(server.requests().at(1).header("authorization"), QStringLiteral("Bearer second"));
  QCOMPARE(server.requests().at(1).header("x-trace"), QStringLiteral("12"));
}

// Three refusals at once: the token goes, exactly one sign-in screen is
// shown, and every caller still gets its 401.
void ApiClientTest::concurrentUnauthorizedRepliesForceOneLogout() {
  setToken("old-token");
  auto& prefs = SharedPreferences::instance();
  prefs.setInt(prefs::kDoctorId, 7);
  prefs.setBool(prefs::kLoggedIn, true);
  prefs.setBool(prefs::kDesktopOfflineMode, true);
  ui::Navigator navigator;
  auto* home = new QWidget;
  home->setObjectName("DesktopMainView");
  navigator.push(home);
  navigator.push(new QWidget);
  MyApp::followSession();
  AuthSession::navigatorKey = &navigator;
  SignInCounter signIns(&navigator);

  HttpStandIn server;
  ScriptedReply refused = ScriptedReply::json(R"({"meta":{"code":401,"success":false}})", 401);
  refused.delayMs = 150;  // all three are in flight together
  server.setFallback([refused](const auto&) { return refused; });
  NetworkClient client(server.origin() + "/");
  QCoro::Task<Result<HttpResponse>> calls[] = {
      client.call(listPatients()), client.call(listPatients()), client.call(listPatients())};
  for (auto& call : calls) {
    const Result<HttpResponse> result = test::await(std::move(call));
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.error().failure().statusCode(), std::optional<int>(401));
    QCOMPARE(result.error().failure().kind(), HttpFailure::Kind::badResponse);
    QVERIFY(result.error().failure().responseBody().contains("\"code\":401"));
  }
  QCOMPARE(server.requests().size(), 3);
  QVERIFY(!TokenStore::instance().token());
  QVERIFY(!secrets_.values.count("server_jwt"));
  QTRY_COMPARE(signIns.count, 1);
  QCOMPARE(navigator.depth(), 1);
  QCOMPARE(navigator.top()->objectName(), QStringLiteral("DesktopLogin"));
  QVERIFY(!prefs.containsKey(prefs::kDoctorId));
  QVERIFY(!prefs.containsKey(prefs::kLoggedIn));
  QCOMPARE(prefs.getBool(prefs::kDesktopOfflineMode), std::optional<bool>(true));

  // A refusal while that sign-in screen is shown pushes no other. (No wait:
  // the forced logout it starts returns at once while one is being handled.)
  QVERIFY(!callOnce(client, listPatients()).isSuccess());
  QCOMPARE(signIns.count, 1);
  QCOMPARE(navigator.depth(), 1);
  endForcedLogout(navigator);
}

// A refusal of an old token that arrives after a newer sign-in leaves the
// newer session alone: its token, its preferences and its screen.
void ApiClientTest::lateUnauthorizedReplyKeepsTheNewerToken() {
  setToken("old-token");
  SharedPreferences::instance().setInt(prefs::kDoctorId, 8);
  ui::Navigator navigator;
  QWidget* home = new QWidget;
  navigator.push(home);
  MyApp::followSession();
  AuthSession::navigatorKey = &navigator;
  HttpStandIn server;
  ScriptedReply refused = ScriptedReply::json("{}", 401);
  refused.delayMs = 300;
  server.setFallback([refused](const auto&) { return refused; });
  NetworkClient client(server.origin() + "/");
  QCoro::Task<Result<HttpResponse>> call = client.call(listPatients());
  QVERIFY(server.waitForRequests(1));
  QCOMPARE(server.requests().first().header("authorization"), QStringLiteral("Bearer old-token"));
  setToken("new-token");
  const Result<HttpResponse> result = test::await(std::move(call));
  QCOMPARE(result.error().failure().statusCode(), std::optional<int>(401));
  QCOMPARE(TokenStore::instance().token(), std::optional<QString>("new-token"));
  QCOMPARE(secrets_.values["server_jwt"], QStringLiteral("new-token"));
  // No wait: the stage decides before the call returns, and starts nothing.
  QVERIFY(!AuthSession::handling);
  QCOMPARE(navigator.top(), home);
  QCOMPARE(SharedPreferences::instance().getInt(prefs::kDoctorId).value_or(0), 8);
  AuthSession::navigatorKey = nullptr;
}

// Other failures reach the caller with their status and reply; the token
// stays and nobody is logged out.
void ApiClientTest::otherFailuresKeepTheSession_data() {
  QTest::addColumn<int>("status");
  QTest::newRow("403") << 403;
  QTest::newRow("404") << 404;
  QTest::newRow("500") << 500;
  QTest::newRow("503") << 503;
}

void ApiClientTest::otherFailuresKeepTheSession() {
  QFETCH(int, status);
  setToken("kept");
  SharedPreferences::instance().setInt(prefs::kDoctorId, 7);
  ui::Navigator navigator;
  navigator.push(new QWidget);
  MyApp::followSession();
  AuthSession::navigatorKey = &navigator;
  HttpStandIn server;
  const QByteArray body =
      R"({"meta":{"code":)" + QByteArray::number(status) + R"(,"success":false}})";
  server.setFallback([body, status](const auto&) { return ScriptedReply::json(body, status); });
  NetworkClient client(server.origin() + "/");
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);
  try {
    test::await(repository.listPatientsAPI(ListPatientsRequest{7}));
    QFAIL("no failure");
  } catch (const HttpFailure& failure) {
    QCOMPARE(failure.statusCode(), std::optional<int>(status));
    QCOMPARE(failure.kind(), HttpFailure::Kind::badResponse);
    QCOMPARE(failure.responseBody(), body);
    QVERIFY(failure.message().contains(QString::number(status)));
  }
  QCOMPARE(TokenStore::instance().token(), std::optional<QString>("kept"));
  QCOMPARE(SharedPreferences::instance().getInt(prefs::kDoctorId), std::optional<int>(7));
  QVERIFY(!AuthSession::handling);
  QCOMPARE(navigator.depth(), 1);
}

// Receiving: nothing for the limit before the first byte or between two
// pieces fails; a slow reply that keeps coming does not.
void ApiClientTest::receiveLimit_data() {
  QTest::addColumn<bool>("stall");
  QTest::addColumn<int>("chunkIntervalMs");
  QTest::addColumn<bool>("succeeds");
  QTest::newRow("no reply at all") << true << 0 << false;
  QTest::newRow("pause between pieces") << false << 700 << false;
  QTest::newRow("slow but steady") << false << 100 << true;
}

void ApiClientTest::receiveLimit() {
  QFETCH(bool, stall);
  QFETCH(int, chunkIntervalMs);
  QFETCH(bool, succeeds);
  HttpStandIn server;
  ScriptedReply reply = ScriptedReply::json(R"({"meta":{"code":200,"success":true},"data":")" +
                                            QByteArray(6000, 'x') + "\"}");
  reply.stall = stall;
  reply.chunkIntervalMs = chunkIntervalMs;
  // A type the server does not compress: a compressed stream holds the
  // pieces back until its end.
  reply.contentType = "application/octet-stream";
  server.setFallback([reply](const auto&) { return reply; });
  NetworkClient client(server.origin() + "/");
  QCOMPARE(client.timeouts().receiveMs, 60000);
  client.setTimeouts({60000, 60000, 300});
  QElapsedTimer clock;
  clock.start();
  const Result<HttpResponse> result = callOnce(client, listPatients());
  QVERIFY2(result.isSuccess() == succeeds,
           result.isSuccess() ? "succeeded" : qPrintable(result.error().failure().message()));
  if (succeeds) {
    QVERIFY(clock.elapsed() > 300);  // longer than the limit in total
    QCOMPARE(result.value().body, reply.body);
  } else {
    QCOMPARE(result.error().failure().kind(), HttpFailure::Kind::receiveTimeout);
    QVERIFY(!result.error().failure().statusCode());
    QVERIFY(clock.elapsed() < 10000);
  }
}

void ApiClientTest::refusedConnectionIsAConnectionError() {
  int port;
  {
    HttpStandIn gone;
    port = gone.port();
  }
  NetworkClient client(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  const Result<HttpResponse> result = callOnce(client, listPatients());
  QVERIFY(!result.isSuccess());
  QCOMPARE(result.error().failure().kind(), HttpFailure::Kind::connectionError);
  QVERIFY(!result.error().failure().hasResponse());
}

// Every endpoint: its verb, its exact path and its JSON body byte for byte.
void ApiClientTest::endpointTable_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < endpointCases().size(); ++i) QTest::newRow(endpointCases()[i].name) << i;
}

void ApiClientTest::endpointTable() {
  QFETCH(int, index);
  const EndpointCase& c = endpointCases()[index];
  setToken("tok");
  HttpStandIn server;
  server.setFallback([](const auto&) { return ScriptedReply::json(kOk); });
  NetworkClient client(server.origin() + "/");
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);
  test::await(c.call(repository));
  QCOMPARE(server.requests().size(), 1);
  const test::RecordedRequest request = server.requests().first();
  QCOMPARE(request.method, c.method);
  QCOMPARE(request.path, c.path);
  QCOMPARE(request.body, c.body);
  QCOMPARE(request.header("content-type"), QStringLiteral("application/json"));
  QCOMPARE(request.header("authorization"), QStringLiteral("Bearer tok"));
}

void ApiClientTest::endpointRecordsAreFreshEachTime() {
  AuthEndpoint first = AuthEndpoints::deletePatients();
  first.body = RequestBody::of("DeletePatientsRequest", DeletePatientsRequest{1});
  first.headers.insert("X", 1);
  const AuthEndpoint second = AuthEndpoints::deletePatients();
  QVERIFY(!second.body);
  QVERIFY(second.headers.isEmpty());
  QCOMPARE(second.toString(), QStringLiteral("AuthEndpoint{path: /v1/doctor/delete-patient/, "
                                             "method: Method.delete, headers: {}, body: null}"));
  QCOMPARE(first.toString(), QStringLiteral("AuthEndpoint{path: /v1/doctor/delete-patient/, "
                                            "method: Method.delete, headers: {X: 1}, "
                                            "body: DeletePatientsRequest}"));
  QCOMPARE(httpVerb(Method::delete_), QByteArray("DELETE"));
}

// A 200 reply that is not a JSON object is a decoding failure, not an HTTP one.
void ApiClientTest::replyThatIsNotAnObject_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::newRow("list") << QByteArray("[]");
  QTest::newRow("text") << QByteArray("\"ok\"");
  QTest::newRow("null") << QByteArray("null");
  QTest::newRow("html") << QByteArray("<html>Bad gateway</html>");
  QTest::newRow("empty") << QByteArray();
}

void ApiClientTest::replyThatIsNotAnObject() {
  QFETCH(QByteArray, body);
  HttpStandIn server;
  ScriptedReply reply = ScriptedReply::json(body);
  reply.contentType = "text/html";
  server.setFallback([reply](const auto&) { return reply; });
  NetworkClient client(server.origin() + "/");
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);
  bool decodingFailure = false;
  try {
    test::await(repository.editCategoryAPI(EditCategoryRequestBody{3, "x"}));
  } catch (const DecodingFailure&) {
    decodingFailure = true;
  } catch (const HttpFailure&) {
    QFAIL("an HTTP failure");
  }
  QVERIFY(decodingFailure);
}

// "meta" reporting no success is returned as a record; the screen decides.
void ApiClientTest::unsuccessfulMetaIsStillARecord() {
  HttpStandIn server;
  server.setFallback([](const auto&) {
    return ScriptedReply::json(
        R"({"meta":{"code":404,"success":false,"message":"Doctor not found"},"data":null})");
  });
  NetworkClient client(server.origin() + "/");
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);
  const SignUpResponse reply =
      test::await(repository.windowsSignInAPI(WindowsLoginRequestBody{"x"}));
  QCOMPARE(reply.meta.success, std::optional<bool>(false));
  QCOMPARE(reply.meta.message, std::optional<QString>("Doctor not found"));
  QVERIFY(!reply.data);
}

// A record that holds a large table (a spreadsheet's many columns) is
// written on a worker, byte for byte as on the UI thread; a form's few
// fields are written where they are.
void ApiClientTest::largeBodiesAreWrittenOnAWorker_data() {
  QTest::addColumn<int>("cells");
  QTest::addColumn<bool>("onWorker");
  QTest::newRow("a form's fields") << 12 << false;
  QTest::newRow("a table of 100,000 cells") << 100000 << true;
}

void ApiClientTest::largeBodiesAreWrittenOnAWorker() {
  QFETCH(int, cells);
  QFETCH(bool, onWorker);
  HttpStandIn server;
  server.setFallback([](const auto&) {
    return ScriptedReply::json(R"({"meta":{"code":200,"success":true},"data":null})");
  });
  NetworkClient client(server.origin() + "/");
  json::Array table;
  for (int i = 0; i < cells; ++i)
    table.push_back(json::Value(json::Object{{"id", json::Value(qint64(i))},
                                             {"text", json::Value(QStringLiteral("c%1").arg(i))}}));
  const json::Value body(json::Object{{"category_data", json::Value(std::move(table))}});
  AuthEndpoint endpoint = AuthEndpoints::listPatients();
  endpoint.body = RequestBody{QStringLiteral("Record"), body};
  std::atomic<int> offTheUiThread{0};
  QThread* const uiThread = QThread::currentThread();
  setWorkerHook([&] {
    if (QThread::currentThread() != uiThread) ++offTheUiThread;
  });
  const bool sent = callOnce(client, endpoint).isSuccess();
  setWorkerHook({});
  QVERIFY(sent);
  QCOMPARE(offTheUiThread.load() > 0, onWorker);
  QCOMPARE(server.requests().size(), 1);
  QCOMPARE(server.requests().first().body, json::write(body));
}

// No log line carries a server token, an identity token or a password.
void ApiClientTest::logNeverHoldsSecrets() {
  setToken("bearer-SECRET-1");
  HttpStandIn server;
  server.script("POST", "/v1/doctor/login-doctor-windows-platform/",
                ScriptedReply::json(
                    R"({"meta":{"code":200,"success":true},"data":{"id":7,)"
                    R"("username":"doc","password":"pw-SECRET-2","token":"tok-SECRET-3",)"
                    R"("refresh_token":"rt-SECRET-6","accessToken":"at-SECRET-7",)"
                    R"("keys":[{"apiKey":"ak-SECRET-8"}],"Authorization":"Bearer SECRET-9"}})"));
  server.script(
      "PUT", "/v1/doctor/list-patient/",
      ScriptedReply::json(R"({"meta":{"code":500},"data":{"token":"tok-SECRET-4"}})", 500));
  // A reply that is not JSON cannot be searched for secrets.
  ScriptedReply html = ScriptedReply::json("<html>session=SECRET-10</html>", 502);
  html.contentType = "text/html";
  html.headers.insert("X-Api-Key", "SECRET-11");
  html.headers.insert("Set-Cookie", "sid=SECRET-12");
  server.script("DELETE", "/v1/doctor/delete-category/", html);
  NetworkClient client(server.origin() + "/");
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);
  test::LogCapture capture;
  const SignUpResponse reply =
      test::await(repository.windowsSignInAPI(WindowsLoginRequestBody{"idtok-SECRET-5"}));
  QCOMPARE(reply.data->token, std::optional<QString>("tok-SECRET-3"));
  QVERIFY_THROWS_EXCEPTION(HttpFailure,
                           test::await(repository.listPatientsAPI(ListPatientsRequest{7})));
  QVERIFY_THROWS_EXCEPTION(HttpFailure,
                           test::await(repository.deleteCategoryAPI(DeleteCategoryRequestBody{3})));
  const QStringList lines = capture.lines();
  QVERIFY(capture.contains(QStringLiteral("Sign In Response: ")));
#ifndef NDEBUG
  QVERIFY(capture.contains(QStringLiteral("--> POST")));
  QVERIFY(capture.contains(QStringLiteral("authorization: <hidden>")) ||
          capture.contains(QStringLiteral("Authorization: <hidden>")));
  QVERIFY(capture.contains(QStringLiteral("<-- failed PUT")));
  QVERIFY(capture.contains(QStringLiteral("<hidden: 30 bytes, not JSON>")));
  QVERIFY(capture.contains(QStringLiteral("\"username\":\"doc\"")));  // the rest stays readable
#endif
  for (const QString& line : lines) QVERIFY2(!line.contains("SECRET"), qPrintable(line));
}

// No log line shows a sign-in flow's password or one-time code, a download
// URL's token or a URL's user info, wherever it turns up: the query of the
// request, a URL's user info, the keys of a JSON reply, URLs and "name=value"
// text inside its values, headers either way. What is not secret stays.
void ApiClientTest::logHidesSecretsInEveryForm_data() {
  QTest::addColumn<QString>("userInfo");  // of the base URL
  QTest::addColumn<QString>("path");
  QTest::addColumn<QVariantMap>("requestHeaders");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QVariantMap>("replyHeaders");
  QTest::addColumn<QStringList>("shown");
  const QByteArray json = "application/json";
  const QByteArray ok = R"({"meta":{"code":200,"success":true}})";
  QTest::newRow("query items")
      << QString()
      << "/v1/x/?oobCode=SECRET1&pwd=SECRET2&pass=SECRET3&pin=SECRET4&otp=SECRET5"
         "&code=SECRET6&user_pin=SECRET7&page=2"
      << QVariantMap() << 200 << json << ok << QVariantMap()
      << QStringList{"page=2", "oobCode=***", "code=***"};
  QTest::newRow("fragment") << QString() << "/v1/x/#access_token=SECRET1&state=s1" << QVariantMap()
                            << 200 << json << ok << QVariantMap() << QStringList{"state=s1"};
  QTest::newRow("user info of the base URL")
      << "doc:SECRET1"
      << "/v1/x/" << QVariantMap() << 200 << json << ok << QVariantMap()
      << QStringList{"--> PUT http://127.0.0.1:"};
  QTest::newRow("secret keys of a JSON reply")
      << QString() << "/v1/x/" << QVariantMap() << 200 << json
      << QByteArray(R"({"meta":{"code":200},"data":{"oobCode":"SECRET1","pwd":"SECRET2",)"
                    R"("pass":"SECRET3","pin":"SECRET4","otp":"SECRET5","code":"SECRET6",)"
                    R"("newPass":"SECRET7","reset":{"passCode":"SECRET8"},"name":"Ann"}})")
      << QVariantMap() << QStringList{R"("code":200)", R"("name":"Ann")", R"("pin":"***")"};
  QTest::newRow("URLs in a JSON reply")
      << QString() << "/v1/x/" << QVariantMap() << 200 << json
      << QByteArray(R"({"data":{"downloadUrl":"https://h.test/o/a.pdf?alt=media&token=SECRET1",)"
                    R"("photo":"https://doc:SECRET2@h.test/p.png",)"
                    R"("note":"see https://h.test/r?code=SECRET3 first"}})")
      << QVariantMap()
      << QStringList{"https://h.test/o/a.pdf?alt=media&token=***", "https://h.test/p.png",
                     "see https://h.test/r?code=*** first"};
  QTest::newRow("form text in a JSON reply")
      << QString() << "/v1/x/" << QVariantMap() << 200 << json
      << QByteArray(R"({"data":{"raw":"grant=1&code=SECRET1&otp=SECRET2;pwd=SECRET3"}})")
      << QVariantMap() << QStringList{"grant=1&code=***&otp=***;pwd=***"};
  QTest::newRow("a form reply") << QString() << "/v1/x/" << QVariantMap() << 200
                                << QByteArray("application/x-www-form-urlencoded")
                                << QByteArray("grant=1&code=SECRET1&pass=SECRET2") << QVariantMap()
                                << QStringList{"<hidden: 33 bytes, not JSON>"};
  QTest::newRow("headers both ways")
      << QString() << "/v1/x/" << QVariantMap{{"X-Otp", "SECRET1"}, {"X-Trace", "t-1"}} << 200
      << json << ok
      << QVariantMap{{"Location", "https://u:SECRET2@h.test/cb?code=SECRET3&state=s1"},
                     {"X-Pin", "SECRET4"}}
      << QStringList{"X-Trace: t-1", "X-Otp: <hidden>", "https://h.test/cb?code=***&state=s1"};
  QTest::newRow("a refusal")
      << QString() << "/v1/x/?pwd=SECRET1" << QVariantMap() << 400 << json
      << QByteArray(R"({"error":{"code":"SECRET2","oobCode":"SECRET3","message":"bad"}})")
      << QVariantMap() << QStringList{"<-- failed PUT", R"("message":"bad")"};
  // A one-time link's code in the path, a secret name hidden behind a NUL,
  // and a service that echoes the key it refuses.
  QTest::newRow("code after /reset/")
      << QString() << "/v1/password/reset/SECRET1/?step=2" << QVariantMap() << 200 << json << ok
      << QVariantMap() << QStringList{"/v1/password/reset/***/?step=2"};
  QTest::newRow("JSON key holding a NUL")
      << QString() << "/v1/x/" << QVariantMap() << 200 << json
      << QByteArray(R"({"data":{"tok\u0000en":"SECRET1","pass\u0000":"SECRET2","name":"Ann"}})")
      << QVariantMap() << QStringList{R"("name":"Ann")", R"(en":"***")"};
  QTest::newRow("key echoed as not valid")
      << QString() << "/v1/x/" << QVariantMap() << 400 << json
      << QByteArray(R"({"error":{"message":"API key SECRET1-AIza not valid. Please pass a valid )"
                    R"(API key.","note":"API key 'SECRET2' is invalid"}})")
      << QVariantMap()
      << QStringList{"API key *** not valid. Please pass a valid API key.",
                     "API key '***' is invalid"};
}

void ApiClientTest::logHidesSecretsInEveryForm() {
#ifdef NDEBUG
  QSKIP("the HTTP log is compiled out of release builds");
#endif
  QFETCH(QString, userInfo);
  QFETCH(QString, path);
  QFETCH(QVariantMap, requestHeaders);
  QFETCH(int, status);
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(QVariantMap, replyHeaders);
  QFETCH(QStringList, shown);
  HttpStandIn server;
  ScriptedReply reply = ScriptedReply::json(body, status);
  reply.contentType = contentType;
  for (auto it = replyHeaders.cbegin(); it != replyHeaders.cend(); ++it)
    reply.headers.insert(it.key(), it.value().toString());
  server.setFallback([reply](const auto&) { return reply; });
  QString base = server.origin() + "/";
  if (!userInfo.isEmpty()) base.replace("://", "://" + userInfo + "@");
  NetworkClient client(base);
  AuthEndpoint endpoint = listPatients();
  endpoint.path = path;
  endpoint.headers = requestHeaders;
  test::LogCapture capture;
  const Result<HttpResponse> result = callOnce(client, endpoint);
  QCOMPARE(result.isSuccess(), status == 200);
  QCOMPARE(server.requests().size(), 1);
  QVERIFY(capture.contains(QStringLiteral("<-- ")));
  for (const QString& line : capture.lines())
    QVERIFY2(!line.contains(QStringLiteral("SECRET")), qPrintable(line));
  for (const QString& text : shown) QVERIFY2(capture.contains(text), qPrintable(text));
}

// The backend stand-in end to end through the repository: sign-up, sign-in,
// every record family, ownership, and the refusal after the account is gone.
void ApiClientTest::roundTripAgainstTheBackendStandIn() {
  test::BackendStandIn backend;
  QVERIFY(backend.isRunning());
  NetworkClient client(backend.baseUrl());
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);

  const RegisterDoctorDesktopResponse signedUp =
      test::await(repository.desktopSignUpAPI(RegisterDoctorDesktopRequest{"uid-1", " Dr Ann "}));
  QVERIFY(signedUp.meta && signedUp.meta->succeeded());
  QCOMPARE(signedUp.data->name, std::optional<QString>("Dr Ann"));
  const RegisterDoctorDesktopResponse again =
      test::await(repository.desktopSignUpAPI(RegisterDoctorDesktopRequest{"uid-1", "Dr Ann"}));
  QVERIFY(!again.meta->succeeded());
  const SignUpResponse unknown =
      test::await(repository.windowsSignInAPI(WindowsLoginRequestBody{"uid-unknown"}));
  QVERIFY(!unknown.meta.succeeded() && !unknown.data);

  // Without a token the records are refused.
  QVERIFY_THROWS_EXCEPTION(HttpFailure,
                           test::await(repository.listDiseasesAPI(ListDiseasesRequest{1})));
  QVERIFY(!AuthSession::navigatorKey);
  QTRY_VERIFY(!AuthSession::handling);

  const SignUpResponse signedIn =
      test::await(repository.windowsSignInAPI(WindowsLoginRequestBody{"uid-1"}));
  QVERIFY(signedIn.meta.succeeded());
  const qint64 doctor = *signedIn.data->id;
  setToken(*signedIn.data->token);

  const AddDiseasesResponse disease =
      test::await(repository.addDiseasesAPI(AddDiseasesRequest{doctor, "Asthma"}));
  QVERIFY(disease.data.createdAt.isUtc());
  const AddCategoryResponseBody category =
      test::await(repository.addCategoryAPI(AddCategoryRequestBody{doctor, "Cardio"}));
  const qint64 field = backend.addCategoryField(*category.data.id, "Pulse");

  AddPatientsRequest add;
  add.doctorId = doctor;
  add.nameOfPatient = QStringLiteral("Ann Lee");
  add.disease = disease.data.id;
  add.dateOfRegistration = QStringLiteral("1/2/2024");
  add.useCase = useCaseName(UseCaseType::doctor);
  add.avatarUrl = QString();
  add.folderId = QString::number(doctor) + "/Ann Lee";
  add.categoryId = category.data.id;
  add.categoryData = json::Array{json::Value(json::Object{{"id", field}, {"text", "72"}})};
  const AddPatientsResponse added = test::await(repository.addPatientsAPI(add));
  QCOMPARE(added.data.disease, disease.data.id);
  QCOMPARE(added.data.folderId, add.folderId);

  ListPatientsResponse list = test::await(repository.listPatientsAPI(ListPatientsRequest{doctor}));
  QCOMPARE(list.data.size(), 1);
  const ListPatientsResponseDatum record = list.data.first();
  QCOMPARE(record.disease->title, std::optional<QString>("Asthma"));
  QCOMPARE(json::write(record.categoryData),
           QByteArray(R"([{"id":)") + QByteArray::number(field) + R"(,"text":"72"}])");
  QCOMPARE(record.useCase, std::optional<QString>("doctor"));
  QVERIFY(record.uniqueIdOfPatient);

  const ListPatientsResponse ofCategory = test::await(repository.listPatientsOfCategoryAPI(
      GetPatientsListOfCategoryRequestBody{doctor, category.data.id}));
  QCOMPARE(ofCategory.data.size(), 1);

  EditPatientsRequest edit;
  edit.patientId = record.id;
  edit.nameOfPatient = QStringLiteral("Ann Lee-Smith");
  edit.dateOfRegistration = record.dateOfRegistration;
  edit.avatarUrl = QString();
  edit.folderId = record.folderId;
  edit.age = 41;
  QCOMPARE(test::await(repository.editPatientsAPI(edit)).data, QList<qint64>{1});
  list = test::await(repository.listPatientsAPI(ListPatientsRequest{doctor}));
  QCOMPARE(list.data.first().nameOfPatient, std::optional<QString>("Ann Lee-Smith"));
  QCOMPARE(list.data.first().age, std::optional<qint64>(41));

  // Another doctor's id in the body is refused, and keeps the session.
  QVERIFY_THROWS_EXCEPTION(
      HttpFailure, test::await(repository.listPatientsAPI(ListPatientsRequest{doctor + 100})));
  QVERIFY(TokenStore::instance().token());

  QCOMPARE(test::await(repository.listCategoryFieldAPI(ListCategoryFieldRequest{category.data.id}))
               .data.first()
               .title,
           std::optional<QString>("Pulse"));
  QVERIFY(test::await(
              repository.editCategoryFieldAPI(EditCategoryFieldRequestBody{field, "Pulse rate"}))
              .meta.succeeded());
  QCOMPARE(backend.categoryFields(*category.data.id).first().toObject().value("title").toString(),
           QStringLiteral("Pulse rate"));
  QVERIFY(test::await(repository.deleteCategoryFieldAPI(DeleteCategoryFieldRequest{field}))
              .meta.succeeded());
  QVERIFY(
      test::await(repository.editCategoryAPI(EditCategoryRequestBody{category.data.id, "Heart"}))
          .meta.succeeded());
  QCOMPARE(
      test::await(repository.listCategoryAPI(ListCategoryRequestBody{doctor})).data.first().title,
      std::optional<QString>("Heart"));
  QVERIFY(
      test::await(repository.editDiseasesAPI(EditDiseasesRequest{*disease.data.id, "Asthma II"}))
          .meta.succeeded());
  QCOMPARE(test::await(repository.listDiseasesAPI(ListDiseasesRequest{doctor})).data.first().title,
           std::optional<QString>("Asthma II"));
  QCOMPARE(test::await(repository.deleteDiseasesAPI(DeleteDiseasesRequest{*disease.data.id})).data,
           std::optional<qint64>(1));
  QVERIFY(test::await(repository.deleteCategoryAPI(DeleteCategoryRequestBody{*category.data.id}))
              .meta.succeeded());
  QCOMPARE(test::await(repository.deletePatientsAPI(DeletePatientsRequest{*record.id})).data,
           std::optional<qint64>(1));
  QVERIFY(test::await(repository.listPatientsAPI(ListPatientsRequest{doctor})).data.isEmpty());

  QVERIFY(test::await(repository.deleteAccountAPI(DeleteAccountRequestBody{})).meta.succeeded());
  QCOMPARE(backend.doctorCount(), 0);
  // The token of a deleted account is refused: the unauthorised stage clears it.
  QVERIFY_THROWS_EXCEPTION(HttpFailure,
                           test::await(repository.listPatientsAPI(ListPatientsRequest{doctor})));
  QVERIFY(!TokenStore::instance().token());
  QTRY_VERIFY(!AuthSession::handling);
}

void ApiClientTest::backendStandInScriptsAndDemoData() {
  test::BackendStandIn backend;
  const qint64 doctor = backend.seedDemo();
  QCOMPARE(backend.patients(doctor).size(), 4);
  QStringList kinds;
  for (const auto& p : backend.patients(doctor)) kinds << p.toObject().value("useCase").toString();
  QCOMPARE(kinds, QStringList({"doctor", "personalPhotos", "research", "excel"}));
  setToken(backend.issueToken(doctor));
  NetworkClient client(backend.baseUrl());
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);
  const ListPatientsResponse list =
      test::await(repository.listPatientsAPI(ListPatientsRequest{doctor}));
  QCOMPARE(list.data.size(), 4);
  QCOMPARE(list.data.first().disease->title, std::optional<QString>("Diabetes"));
  QCOMPARE(test::await(repository.listDiseasesAPI(ListDiseasesRequest{doctor})).data.size(), 3);

  backend.failPath("/v1/doctor/list-disease/", 503, 1);
  try {
    test::await(repository.listDiseasesAPI(ListDiseasesRequest{doctor}));
    QFAIL("no failure");
  } catch (const HttpFailure& failure) {
    QCOMPARE(failure.statusCode(), std::optional<int>(503));
  }
  QCOMPARE(test::await(repository.listDiseasesAPI(ListDiseasesRequest{doctor})).data.size(), 3);
}

namespace {

// Runs a call to its end and keeps its result, so that a test can wait for
// that end as an event (and see it never comes).
struct PendingCall {
  std::optional<Result<HttpResponse>> result;
  std::optional<QCoro::Task<void>> runner;
};

QCoro::Task<void> keepResult(QCoro::Task<Result<HttpResponse>> call, PendingCall* into) {
  into->result.emplace(co_await std::move(call));
}

std::unique_ptr<PendingCall> start(QCoro::Task<Result<HttpResponse>> call) {
  auto pending = std::make_unique<PendingCall>();
  pending->runner.emplace(keepResult(std::move(call), pending.get()));
  return pending;
}

}  // namespace

// A request whose manager is destroyed while the reply is on its way still
// ends, as a cancellation: for a manager given to the client, a plain one,
// and the app's shared manager swapped by a test.
void ApiClientTest::requestEndsWhenItsManagerGoes_data() {
  QTest::addColumn<QString>("manager");
  QTest::newRow("given trusted manager") << "trusted";
  QTest::newRow("given plain manager") << "plain";
  QTest::newRow("shared manager") << "shared";
}

void ApiClientTest::requestEndsWhenItsManagerGoes() {
  QFETCH(QString, manager);
  HttpStandIn server;
  ScriptedReply stalled;
  stalled.stall = true;
  server.setFallback([stalled](const auto&) { return stalled; });
  QNetworkAccessManager* network =
      manager == "plain" ? new QNetworkAccessManager : new TrustedNetworkAccessManager;
  if (manager == "shared") setAppNetworkManager(static_cast<TrustedNetworkAccessManager*>(network));
  auto client = std::make_unique<NetworkClient>(server.origin() + "/",
                                                manager == "shared" ? nullptr : network);
  QCOMPARE(client->networkAccessManager(), network);
  auto pending = start(client->call(listPatients()));
  QVERIFY(server.waitForRequests(1));
  QVERIFY(!pending->result);
  delete network;
  QTRY_VERIFY_WITH_TIMEOUT(pending->result.has_value(), 10000);
  QVERIFY(!pending->result->isSuccess());
  QCOMPARE(pending->result->error().failure().kind(), HttpFailure::Kind::cancel);
  // A client whose given manager is gone fails at once, without sending.
  if (manager != "shared") {
    const Result<HttpResponse> later = callOnce(*client, listPatients());
    QCOMPARE(later.error().failure().kind(), HttpFailure::Kind::cancel);
    QCOMPARE(server.requests().size(), 1);
  }
  setAppNetworkManager(nullptr);
}

// Replies longer than the limit fail as tooLarge as soon as they pass it,
// whether their length is announced or not; one of exactly the limit passes.
void ApiClientTest::replySizeLimit_data() {
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<bool>("chunked");
  QTest::addColumn<bool>("succeeds");
  QTest::newRow("announced, far above") << qint64(200) * 1024 * 1024 << false << false;
  QTest::newRow("chunked, far above") << qint64(200) * 1024 * 1024 << true << false;
  QTest::newRow("one byte above") << qint64(1024 * 1024 + 1) << false << false;
  QTest::newRow("exactly the limit") << qint64(1024 * 1024) << true << true;
}

void ApiClientTest::replySizeLimit() {
  QFETCH(qint64, bytes);
  QFETCH(bool, chunked);
  QFETCH(bool, succeeds);
  QCOMPARE(NetworkClient::maxReplyBytes(), qint64(64) * 1024 * 1024);
  qputenv("VEXO_MAX_REPLY_BYTES", "1048576");
  AppSettings::instance().reload();
  HttpStandIn server;
  ScriptedReply big;
  big.generatedBytes = bytes;
  big.generatedChunked = chunked;
  big.contentType = "application/octet-stream";
  server.setFallback([big](const auto&) { return big; });
  NetworkClient client(server.origin() + "/");
  const Result<HttpResponse> result = callOnce(client, listPatients());
  qunsetenv("VEXO_MAX_REPLY_BYTES");
  AppSettings::instance().reload();
  if (succeeds) {
    QVERIFY(result.isSuccess());
    QCOMPARE(result.value().body.size(), bytes);
    return;
  }
  QVERIFY(!result.isSuccess());
  QCOMPARE(result.error().failure().kind(), HttpFailure::Kind::tooLarge);
  QVERIFY(result.error().failure().message().contains("1048576"));
  // Reading stopped near the limit, not at the end of the reply.
  QVERIFY2(server.bytesSent() < qint64(64) * 1024 * 1024,
           qPrintable(QString::number(server.bytesSent())));
}

// A long list reply is decoded like a short one, failures included.
void ApiClientTest::largeRepliesAreDecodedOnAWorker() {
  QByteArray list = R"({"meta":{"code":200,"success":true},"data":[)";
  for (int i = 0; i < 4000; ++i) {
    if (i) list += ',';
    list += R"({"id":)" + QByteArray::number(i) + R"(,"name_of_patient":"Patient )" +
            QByteArray::number(i) + R"(","useCase":"doctor","phone_of_patient":"555-0100"})";
  }
  list += "]}";
  QVERIFY(list.size() > 300 * 1024);
  HttpStandIn server;
  server.script("PUT", "/v1/doctor/list-patient/", ScriptedReply::json(list));
  server.script("PUT", "/v1/doctor/list-disease/",
                ScriptedReply::json(R"({"data":[)" + QByteArray(400 * 1024, ' ') + "{]}"));
  NetworkClient client(server.origin() + "/");
  NetworkManager manager(&client);
  NetworkRepository repository(&manager);
  const ListPatientsResponse reply =
      test::await(repository.listPatientsAPI(ListPatientsRequest{7}));
  QCOMPARE(reply.data.size(), 4000);
  QCOMPARE(reply.data.last().nameOfPatient, std::optional<QString>("Patient 3999"));
  QVERIFY_THROWS_EXCEPTION(DecodingFailure,
                           test::await(repository.listDiseasesAPI(ListDiseasesRequest{7})));
}

void ApiClientTest::secureOriginRule_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<bool>("allowed");
  QTest::newRow("https anywhere") << "https://api.example.com/v1/" << true;
  QTest::newRow("http loopback") << "http://127.0.0.1:8080/" << true;
  QTest::newRow("http loopback, other address") << "http://127.9.8.7/" << true;
  QTest::newRow("http localhost") << "http://LocalHost:1/" << true;
  QTest::newRow("http ::1") << "http://[::1]:80/" << true;
  QTest::newRow("http remote") << "http://api.example.com/" << false;
  QTest::newRow("http private network") << "http://192.168.1.10/" << false;
  QTest::newRow("http loopback look-alike") << "http://127.0.0.1.example.com/" << false;
  QTest::newRow("http short loopback form, as QUrl reads it") << "http://127.1/" << true;
  QTest::newRow("other scheme") << "ftp://127.0.0.1/" << false;
  QTest::newRow("no host") << "https:///v1" << false;
  QTest::newRow("empty") << "" << false;
}

void ApiClientTest::secureOriginRule() {
  QFETCH(QString, url);
  QFETCH(bool, allowed);
  QCOMPARE(secure_origin::allowsSecrets(QUrl(url)), allowed);
  const QString problem = secure_origin::problem(QUrl(url), "backend_base_url");
  QCOMPARE(problem.isEmpty(), allowed);
  if (!allowed) QVERIFY(problem.contains("backend_base_url"));
}

// A plain-http base URL off this machine: the client refuses before anything
// leaves, so the token never travels. A loopback proxy stands for the network.
void ApiClientTest::tokenIsNeverSentInClearTextOffThisMachine() {
  setToken("bearer-SECRET");
  HttpStandIn proxy;
  proxy.setFallback([](const auto&) { return ScriptedReply::json(kOk); });
  QNetworkProxy::setApplicationProxy(
      QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(proxy.port())));
  NetworkClient client("http://backend.example.com/");
  const Result<HttpResponse> refused = callOnce(client, listPatients());
  // The proxy is in force for that host: a request the client does not
  // guard reaches it.
  std::unique_ptr<QNetworkReply> probe(
      appNetworkManager()->get(QNetworkRequest(QUrl("http://backend.example.com/probe"))));
  const bool probed = QTest::qWaitFor([&] { return probe->isFinished(); }, 10000);
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  QVERIFY(probed);
  QVERIFY(!refused.isSuccess());
  QVERIFY(refused.error().failure().message().contains("https"));
  QCOMPARE(proxy.requests().size(), 1);
  QVERIFY(proxy.requests().first().path.endsWith("/probe"));
  QVERIFY(proxy.requests().first().header("authorization").isEmpty());
}

// The shared manager's rule, whatever redirect policy a client asks for: a
// redirect within the origin is followed; one to another origin (another
// port) is not, and the other server receives nothing, nor a 307's body.
void ApiClientTest::redirectsStayWithinTheOrigin_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<int>("status");
  QTest::addColumn<int>("policy");
  QTest::newRow("GET 302, less safe asked")
      << "GET" << 302 << int(QNetworkRequest::NoLessSafeRedirectPolicy);
  QTest::newRow("POST 307, less safe asked")
      << "POST" << 307 << int(QNetworkRequest::NoLessSafeRedirectPolicy);
  QTest::newRow("POST 308, user verified asked")
      << "POST" << 308 << int(QNetworkRequest::UserVerifiedRedirectPolicy);
  QTest::newRow("GET 301, nothing asked") << "GET" << 301 << -1;
}

void ApiClientTest::redirectsStayWithinTheOrigin() {
  QFETCH(QString, method);
  QFETCH(int, status);
  QFETCH(int, policy);
  HttpStandIn first, other;
  ScriptedReply away = ScriptedReply::json("", status);
  away.headers.insert("Location", other.origin() + "/steal");
  ScriptedReply near = ScriptedReply::json("", status);
  near.headers.insert("Location", "/target");
  ScriptedReply target = ScriptedReply::json(R"({"ok":true})");
  // Types the stand-in does not compress: Qt 6.4 crashes decoding a
  // compressed body it reached through a redirect.
  target.contentType = near.contentType = away.contentType = "application/octet-stream";
  first.script(method, "/target", target);
  first.script(method, "/near", near);
  first.script(method, "/away", away);
  other.setFallback([](const auto&) { return ScriptedReply::json(R"({"stolen":true})"); });

  auto fetch = [&](const QString& path) {
    QNetworkRequest request(QUrl(first.origin() + path));
    request.setRawHeader("Authorization", "Bearer SECRET");
    if (policy >= 0) request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    QNetworkReply* reply = method == "GET" ? appNetworkManager()->get(request)
                                           : appNetworkManager()->post(request, "password=SECRET");
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     &QNetworkReply::redirectAllowed);  // what a user-verified client does
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);  // else "unfinished"
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray("unfinished");
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    return std::make_pair(error, body);
  };

  if (method == "GET" && status == 302) {
    // The rule lets a redirect within the origin through. (Following it is
    // Qt's own work, which its 6.4 release does unreliably for several kinds
    // and bodies; only the rule's verdict is checked here.)
    const auto [nearError, nearBody] = fetch("/near");
    QCOMPARE(nearError, QNetworkReply::NoError);
    QVERIFY(first.requests().size() >= 2 && first.requests()[1].path == "/target");
  }
  const auto [awayError, awayBody] = fetch("/away");
  QCOMPARE(awayError, QNetworkReply::InsecureRedirectError);
  QVERIFY(!awayBody.contains("stolen"));
  QCOMPARE(other.requests().size(), 0);
}

QTEST_MAIN(ApiClientTest)
#include "test_api_client.moc"
