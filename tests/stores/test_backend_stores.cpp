// The catalogue's and the records' stores against the backend stand-in: of
// overlapping loads only the newest one's outcome is kept (an older reply
// that comes last is dropped), a failed load is held with its message, and
// a store that goes while its load runs is left alone by the reply.
#include <QTest>
#include <functional>
#include <memory>

#include "controller/catalog_store.h"
#include "controller/records_store.h"
#include "controller/session.h"
#include "home_fixture.h"

using namespace vexo;

namespace {

// One list of one store, seen the same way for every list.
struct ListUnderTest {
  QString path;
  // Files an entry titled `title` at the stand-in, where the list finds it.
  std::function<void(test::HomeEnv&, const QString& title)> add;
  // A reply body that lists one entry titled `title`.
  std::function<QByteArray(const QString& title)> replyWith;
  QObject* store = nullptr;
  // How many times the store has told of a change since the list was made.
  std::function<int()> changes;
  std::function<void()> load;
  std::function<quint64()> started;
  std::function<quint64()> answered;
  // The titles of the held reply; none when it is a failure or there is none.
  std::function<std::optional<QStringList>()> titles;
  std::function<std::optional<QString>()> failure;
};

QByteArray envelope(const QByteArray& item) {
  return R"({"meta":{"code":200,"success":true,"message":"ok"},"data":[)" + item + "]}";
}

QByteArray titled(const QString& title) {
  return envelope(
      R"({"id":900,"title":")" + title.toUtf8() +
      R"(","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"})");
}

template <class Reply, class Title>
std::optional<QStringList> titlesOf(const Listing<Reply>& listing, Title title) {
  if (!listing.reply) return std::nullopt;
  QStringList found;
  for (const auto& entry : listing.reply->data) found << title(entry);
  return found;
}

template <class Store, class Reply, class Title>
ListUnderTest list(QString path, Store& store, const Listing<Reply>& (Store::*read)() const,
                   std::function<void()> load, Title title) {
  ListUnderTest t;
  t.path = std::move(path);
  t.store = &store;
  auto told = std::make_shared<int>(0);
  QObject::connect(&store, &Store::changed, &store, [told] { ++*told; });
  t.changes = [told] { return *told; };
  t.load = std::move(load);
  t.started = [&store, read] { return (store.*read)().load; };
  t.answered = [&store, read] { return (store.*read)().answered; };
  t.titles = [&store, read, title] { return titlesOf((store.*read)(), title); };
  t.failure = [&store, read] { return (store.*read)().failure; };
  t.replyWith = titled;
  return t;
}

// The list named `name` of the stores of `env`.
ListUnderTest listNamed(const QString& name, test::HomeEnv& env, qint64& categoryId) {
  CatalogStore& catalog = AppStores::instance().get<CatalogStore>();
  RecordsStore& records = AppStores::instance().get<RecordsStore>();
  const auto title = [](const auto& entry) { return entry.title.value_or(QString()); };
  if (name == QLatin1String("categories")) {
    ListUnderTest t = list(
        QStringLiteral("/v1/doctor/list-category/"), catalog, &CatalogStore::categories,
        [&catalog] { catalog.loadCategories(); }, title);
    t.add = [](test::HomeEnv& e, const QString& s) { e.backend.addCategory(e.doctorId, s); };
    return t;
  }
  if (name == QLatin1String("fields")) {
    categoryId = env.backend.addCategory(env.doctorId, QStringLiteral("Cardiology"));
    const qint64 id = categoryId;
    ListUnderTest t = list(
        QStringLiteral("/v1/doctor/list-category-field/"), catalog, &CatalogStore::fields,
        [&catalog, id] { catalog.loadFields(id); }, title);
    t.add = [id](test::HomeEnv& e, const QString& s) { e.backend.addCategoryField(id, s); };
    return t;
  }
  if (name == QLatin1String("diseases")) {
    ListUnderTest t = list(
        QStringLiteral("/v1/doctor/list-disease/"), catalog, &CatalogStore::diseases,
        [&catalog] { catalog.loadDiseases(); }, title);
    t.add = [](test::HomeEnv& e, const QString& s) { e.backend.addDisease(e.doctorId, s); };
    return t;
  }
  ListUnderTest t = list(
      QStringLiteral("/v1/doctor/list-patient/"), records, &RecordsStore::records,
      [&records] { records.load(); },
      [](const ListPatientsResponseDatum& r) { return r.nameOfPatient.value_or(QString()); });
  t.add = [](test::HomeEnv& e, const QString& s) {
    e.backend.addPatient(e.doctorId, {{"name_of_patient", s}, {"useCase", "doctor"}});
  };
  t.replyWith = [](const QString& s) {
    return envelope(R"({"id":900,"name_of_patient":")" + s.toUtf8() + R"(","useCase":"doctor"})");
  };
  return t;
}

}  // namespace

class BackendStoresTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  qint64 categoryId = 0;

  void lists() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"categories", "fields", "diseases", "records"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }

 private slots:
  void initTestCase() { test::setUpHomeTests(); }
  void init() { env = std::make_unique<test::HomeEnv>(); }
  void cleanup() { env.reset(); }

  // Load 1 is answered late, after load 2: the list holds load 2's reply,
  // and the late one neither replaces it nor tells anyone.
  void newestReplyWins_data() { lists(); }
  void newestReplyWins() {
    QFETCH(QString, name);
    ListUnderTest t = listNamed(name, *env, categoryId);
    t.add(*env, QStringLiteral("Fresh"));
    test::ScriptedReply stale = test::ScriptedReply::json(t.replyWith(QStringLiteral("Stale")));
    stale.delayMs = 600;
    env->backend.script(t.path, stale, 1);

    t.load();
    QTRY_COMPARE_WITH_TIMEOUT(env->requestsTo(t.path), 1, 10000);
    t.load();
    QCOMPARE(t.started(), quint64(2));
    QTRY_COMPARE_WITH_TIMEOUT(t.answered(), quint64(2), 10000);
    QCOMPARE(t.titles(), std::optional<QStringList>(QStringList{"Fresh"}));
    QCOMPARE(t.changes(), 3);  // two starts, one outcome

    QTRY_COMPARE_WITH_TIMEOUT(env->repliesFrom(t.path), 2, 10000);
    QCOMPARE(t.titles(), std::optional<QStringList>(QStringList{"Fresh"}));
    QCOMPARE(t.answered(), quint64(2));
    QCOMPARE(t.changes(), 3);
    QCOMPARE(t.failure(), std::nullopt);
  }

  // A failed load is held with its message and told; the next load that
  // succeeds replaces it.
  void failureIsHeldWithItsMessage_data() { lists(); }
  void failureIsHeldWithItsMessage() {
    QFETCH(QString, name);
    ListUnderTest t = listNamed(name, *env, categoryId);
    t.add(*env, QStringLiteral("Fresh"));
    env->backend.failPath(t.path, 500, 1);

    t.load();
    QTRY_COMPARE_WITH_TIMEOUT(t.answered(), quint64(1), 10000);
    QCOMPARE(t.changes(), 2);
    QVERIFY(t.failure());
    QVERIFY2(t.failure()->contains(QStringLiteral("500")), qPrintable(*t.failure()));
    QCOMPARE(t.titles(), std::nullopt);

    t.load();
    QTRY_COMPARE_WITH_TIMEOUT(t.answered(), quint64(2), 10000);
    QCOMPARE(t.failure(), std::nullopt);
    QCOMPARE(t.titles(), std::optional<QStringList>(QStringList{"Fresh"}));
  }

  // The stores go (the session's world ends) while a load waits for its
  // reply: the reply that comes afterwards touches nothing of them.
  void storeGoneBeforeTheReply_data() { lists(); }
  void storeGoneBeforeTheReply() {
    QFETCH(QString, name);
    ListUnderTest t = listNamed(name, *env, categoryId);
    test::ScriptedReply slow = test::ScriptedReply::json(t.replyWith(QStringLiteral("Late")));
    slow.delayMs = 300;
    env->backend.script(t.path, slow, 1);
    QPointer<QObject> store(t.store);
    t.load();
    QTRY_COMPARE_WITH_TIMEOUT(env->requestsTo(t.path), 1, 10000);
    AppStores::instance().reset();
    QVERIFY(!store);
    QTRY_COMPARE_WITH_TIMEOUT(env->repliesFrom(t.path), 1, 10000);
  }

  // The lists and the additions are the signed-in doctor's, as the session
  // holds them.
  void requestsCarryTheSessionsDoctor() {
    const qint64 doctorId = env->backend.addDoctorWithId(5'000'000'000LL, "uid-2", "Dr. Two");
    SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), doctorId);
    test::await(TokenStore::instance().setToken(env->backend.issueToken(doctorId)));
    QCOMPARE(AppStores::instance().get<Session>().doctorId(), std::optional<qint64>(doctorId));
    CatalogStore& catalog = AppStores::instance().get<CatalogStore>();
    catalog.loadCategories();
    QTRY_COMPARE_WITH_TIMEOUT(catalog.categories().answered, quint64(1), 10000);
    QCOMPARE(env->lastTo(QStringLiteral("/v1/doctor/list-category/")).body,
             QByteArray("{\"doctor_id\":5000000000}"));
    const Meta added = test::await(catalog.addDisease(QStringLiteral("Gout")));
    QVERIFY(added.succeeded());
    QCOMPARE(env->backend.diseases(doctorId).size(), 1);
  }
};

QTEST_MAIN(BackendStoresTest)
#include "test_backend_stores.moc"
