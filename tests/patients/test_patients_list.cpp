// Page 2, the patients list, against the backend stand-in: the page table,
// its layout, the sort and the search, where a card's open, Edit and Delete
// lead, the empty account, failed loads with their Retry, and pictures
// asked for only by the cards drawn.
#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "controls/app_confirm_dialog.h"
#include "controls/card_grid_view.h"
#include "controls/no_page_found.h"
#include "controls/spinner.h"
#include "home/home_fixture.h"
#include "services/api/avatar_cache.h"
#include "view/home/home/delete_patients.h"
#include "view/patients/desktop_patients_list.h"
#include "view/patients/patients_search_bar.h"
#include "view/routes.h"

using namespace vexo;

namespace {

const QString kListPath = QStringLiteral("/v1/doctor/list-patient/");
const QString kDeletePath = QStringLiteral("/v1/doctor/delete-patient/");

QStringList names(const QList<ListPatientsResponseDatum>& records) {
  QStringList out;
  for (const auto& r : records) out << r.nameOfPatient.value_or(QStringLiteral("<none>"));
  return out;
}

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QByteArray png() {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

class PatientsListTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<ui::Navigator> nav;
  QPointer<DesktopPatientsList> page;

  void openPage(int width = 1040, int height = 680) {
    nav = std::make_unique<ui::Navigator>();
    nav->resize(width, height);
    page = qobject_cast<DesktopPatientsList*>(routes::makePage(MainPage::patientsList, {}));
    QVERIFY(page);
    nav->push(page);
    nav->show();
  }
  bool waitForReply() {
    return QTest::qWaitFor([this] { return page && page->hasReply(); }, 30000);
  }
  QLineEdit* field() const { return page->searchBar()->lineEdit(); }
  int indexOf(const QString& name) const { return int(names(page->shownRecords()).indexOf(name)); }
  void clickCard(int index) {
    QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {},
                      page->grid()->cardRect(index).center() + QPoint(0, 30));
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    delete_patients::closeDelayMs() = 50;
  }
  void init() { env = std::make_unique<test::HomeEnv>(); }
  void cleanup() {
    nav.reset();
    env.reset();
  }

  void pageTwoIsTheListInItsLayout() {
    QVERIFY(routes::isPageBuilt(MainPage::patientsList));
    for (int i = 0; i < 4; ++i) env->addRecord(QStringLiteral("Record %1").arg(i));
    openPage();
    QVERIFY(!page->isLoading());
    QVERIFY(page->spinner()->isVisible());  // the list is on its way
    QVERIFY(!page->grid()->isVisible());
    QVERIFY(waitForReply());
    QVERIFY(!page->spinner()->isVisible());
    QVERIFY(page->grid()->isVisible());
    QCOMPARE(page->searchBar()->height(), 65);
    QCOMPARE(field()->placeholderText(), QStringLiteral("Search"));
    QCOMPARE(field()->hasFrame(), false);
    CardGridView* grid = page->grid();
    QCOMPARE(grid->columns(), 3);
    QCOMPARE(grid->spacing(), 50);
    QCOMPARE(grid->count(), 4);
    // Once the grid's layout has settled.
    const auto checkCells = [grid] {
      QTRY_VERIFY2(qAbs(grid->cardRect(0).width() - 1.5 * grid->cardRect(0).height()) <= 1.5,
                   qPrintable(QStringLiteral("%1 x %2")
                                  .arg(grid->cardRect(0).width())
                                  .arg(grid->cardRect(0).height())));
      const QRect first = grid->cardRect(0);
      QCOMPARE(grid->cardRect(1).left() - first.right() - 1, 50);
      QCOMPARE(grid->cardRect(3).top() - first.bottom() - 1, 50);
    };
    checkCells();
    // With more rows than fit, beside the scroll bar.
    for (int i = 4; i < 30; ++i) env->addRecord(QStringLiteral("Record %1").arg(i, 2));
    page->patientsList();
    QVERIFY(waitForReply());
    QTRY_VERIFY(grid->verticalScrollBar()->maximum() > 0);
    checkCells();
  }

  // Code unit order: upper case before lower case, no locale rules; records
  // without a name come first, in the backend's order.
  void sortsByCodeUnits() {
    for (const char* name : {"bob", "Alice", "alice", "Zoe", "adam"}) env->addRecord(name);
    env->backend.addPatient(env->doctorId, {{"useCase", "doctor"}, {"phone_of_patient", "1"}});
    env->addRecord(QString::fromUtf8("Émile"));
    openPage();
    QVERIFY(waitForReply());
    QCOMPARE(names(page->shownRecords()), (QStringList{"<none>", "Alice", "Zoe", "adam", "alice",
                                                       "bob", QString::fromUtf8("Émile")}));
    QCOMPARE(page->grid()->count(), 7);
  }

  // The search text, lower-cased and untrimmed, against name, disease
  // title, phone, age and sex; a value the record lacks never matches.
  void searchTable() {
    const qint64 asthma = env->backend.addDisease(env->doctorId, "Asthma");
    env->addRecord("Alice", "doctor", {{"age", 30}, {"sex", "Female"}});
    env->addRecord("Bob", "doctor", {{"age", 45}, {"sex", "Male"}});
    env->addRecord("Carl", "doctor", {{"phone_of_patient", "0451 222"}, {"disease", asthma}});
    env->addRecord("Xavier study", "research");
    env->backend.addPatient(env->doctorId, {{"useCase", "research"}});  // nothing to find it by
    // Letters whose lower case is longer than one unit, or outside the
    // basic plane.
    const QString istanbul = QString::fromUtf8("\u0130stanbul trip");
    const QString deseret = QString::fromUtf8("\U00010400ana");
    env->addRecord(istanbul, "personalPhotos");
    env->addRecord(deseret, "research");
    openPage();
    QVERIFY(waitForReply());
    QCOMPARE(page->shownRecords().size(), 7);

    const struct {
      const char* query;
      QStringList found;
    } rows[] = {
        {"ALI", {"Alice"}},
        {"45", {"Bob", "Carl"}},
        {"ASTH", {"Carl"}},
        {"female", {"Alice"}},
        {"male", {"Alice", "Bob"}},
        {"xavier", {"Xavier study"}},
        {"null", {}},
        {"ali ", {}},
        {" ali", {}},
        {"i\u0307st", {istanbul}},
        {"\U00010428ANA", {deseret}},
        // Every record with at least one searched value.
        {"", {"Alice", "Bob", "Carl", "Xavier study", istanbul, deseret}},
    };
    for (const auto& row : rows) {
      field()->setText(QString::fromUtf8(row.query));
      QVERIFY2(names(page->shownRecords()) == row.found,
               qPrintable(
                   QStringLiteral("'%1' found %2")
                       .arg(QString::fromUtf8(row.query), names(page->shownRecords()).join(", "))));
      QCOMPARE(page->grid()->count(), int(row.found.size()));
    }
    // Nothing found: the empty state.
    field()->setText(QStringLiteral("zzz"));
    QVERIFY(page->emptyState()->isVisible());
    QVERIFY(!page->grid()->isVisible());
  }

  // A reload keeps the search: the records left that match the text in the
  // field show; the deletion leaves its messages to its dialog.
  void deleteShowsEveryRemainingRecord() {
    test::await(env->drive().initDeviceRoot(int(env->doctorId)));
    env->drive().setBackend(StorageBackend::device);
    env->addRecord("Alice");
    env->addRecord("Alina");
    env->addRecord("Bob");
    openPage();
    QVERIFY(waitForReply());
    QTest::keyClicks(field(), "ali");
    QCOMPARE(names(page->shownRecords()), (QStringList{"Alice", "Alina"}));
    const int lists = env->requestsTo(kListPath);
    page->runCardMenuEntry(indexOf("Alina"), 2);
    auto* dialog = qobject_cast<AppConfirmDialog*>(nav->top());
    QVERIFY(dialog);
    QVERIFY(!nav->dismissTop());  // a click outside does not close it
    QCOMPARE(nav->top(), dialog);
    click(dialog->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(nav->top() == page, 10000);
    QTRY_VERIFY(env->requestsTo(kListPath) > lists);
    QTRY_COMPARE(names(page->shownRecords()), QStringList{"Alice"});
    QCOMPARE(field()->text(), QStringLiteral("ali"));
    QCOMPARE(test::toastText(nav.get()), QString());
    // The text filters again at its next change.
    QTest::keyClick(field(), Qt::Key_End);
    QTest::keyClick(field(), Qt::Key_Backspace);
    QCOMPARE(field()->text(), QStringLiteral("al"));
    QCOMPARE(names(page->shownRecords()), QStringList{"Alice"});
    field()->clear();
    QCOMPARE(names(page->shownRecords()), (QStringList{"Alice", "Bob"}));
  }

  // A spreadsheet record pushes the editor (the list loads again when it
  // closes); any other goes to its folders view; Edit picks the form by the exact kind
  // name and the list reloads when the dialog closes.
  void cardActionsLeadByKind() {
    env->addRecord("Book", "excel",
                   {{"category_data", QJsonArray{QJsonObject{{"id", 1}, {"text", "Dose"}}}}});
    env->addRecord("Camera", "personalPhotos");
    env->addRecord("Dots", "PERSONAL_PHOTOS");
    env->addRecord("Empty sheet", "excel");
    std::optional<routes::ExcelViewerArgs> opened;
    routes::setExcelViewerFactory([&opened](const routes::ExcelViewerArgs& args) {
      opened = args;
      auto* screen = new QWidget;
      screen->setObjectName(QStringLiteral("registeredEditor"));
      return screen;
    });
    const auto restore = qScopeGuard([] { routes::setExcelViewerFactory({}); });
    openPage();
    QVERIFY(waitForReply());

    int lists = env->requestsTo(kListPath);
    clickCard(indexOf("Book"));
    QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("registeredEditor"));
    QCOMPARE(opened->title, QStringLiteral("Book"));
    QCOMPARE(opened->path, QString::number(env->doctorId) + "/Book");
    QCOMPARE(opened->columns, (QList<routes::GridColumn>{{1, QStringLiteral("Dose"), QString()}}));
    // Closing the editor loads the list again: a copy it made shows, the
    // search typed stays.
    QPointer<QWidget> editor = nav->top();
    QTest::keyClicks(field(), "boo");
    env->addRecord("Book copy", "excel");
    nav->pop();
    QTRY_VERIFY(!editor);
    QTRY_COMPARE(env->requestsTo(kListPath), lists + 1);
    QTRY_COMPARE(names(page->shownRecords()), (QStringList{"Book", "Book copy"}));
    QCOMPARE(field()->text(), QStringLiteral("boo"));
    field()->clear();
    page->openRecord(indexOf("Empty sheet"));
    QCOMPARE(nav->top()->objectName(), QStringLiteral("registeredEditor"));
    QVERIFY(opened->columns.isEmpty());
    nav->pop();
    QTRY_COMPARE(env->requestsTo(kListPath), lists + 2);

    clickCard(indexOf("Camera"));
    QTRY_COMPARE(env->drive().page(), 11);
    QCOMPARE(env->drive().fileId(), QString::number(env->doctorId) + "/Camera");
    QCOMPARE(env->drive().fileName(), QStringLiteral("Camera"));

    const struct {
      const char* name;
      const char* form;
    } edits[] = {{"Camera", "DesktopAddPersonalPhotos"},
                 {"Dots", "DesktopAddPatients"},  // not an exact kind name
                 {"Book", "DesktopAddExcel"}};
    for (const auto& edit : edits) {
      QVERIFY(waitForReply());
      lists = env->requestsTo(kListPath);
      page->runCardMenuEntry(indexOf(QString::fromUtf8(edit.name)), 1);
      QCOMPARE(nav->top()->objectName(), QStringLiteral("entryFormDialog"));
      QVERIFY2(nav->top()->findChild<QWidget*>(QString::fromUtf8(edit.form)), edit.form);
      QVERIFY(nav->dismissTop());  // a click outside closes it
      QTRY_COMPARE(env->requestsTo(kListPath), lists + 1);
    }
  }

  // A reload after a form closes keeps the place scrolled to.
  void reloadKeepsTheScroll() {
    for (int i = 0; i < 40; ++i) env->addRecord(QStringLiteral("Rec %1").arg(i, 2, 10, QChar('0')));
    openPage();
    QVERIFY(waitForReply());
    QScrollBar* bar = page->grid()->verticalScrollBar();
    QVERIFY(bar->maximum() > 100);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    const int lists = env->requestsTo(kListPath);
    page->runCardMenuEntry(0, 1);
    QCOMPARE(nav->top()->objectName(), QStringLiteral("entryFormDialog"));
    env->addRecord("Rec new");
    QVERIFY(nav->dismissTop());
    QTRY_COMPARE(env->requestsTo(kListPath), lists + 1);
    QTRY_COMPARE(page->shownRecords().size(), 41);
    QCOMPARE(bar->value(), scrolled);
  }

  // The page closes while its list is sorted: the load ends without
  // touching it, and the next page shows the list in order.
  void closedWhileTheListIsSorted() {
    for (int i = 0; i < 3000; ++i) env->addRecord(QStringLiteral("Rec %1").arg(2999 - i, 4));
    openPage();
    connect(page.data(), &DesktopPatientsList::recordsReplyArrived, this, [this] {
      QMetaObject::invokeMethod(
          this, [this] { nav.reset(); }, Qt::QueuedConnection);
    });
    QTRY_VERIFY(!page);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    openPage();
    QVERIFY(waitForReply());
    QCOMPARE(page->grid()->count(), 3000);
    QCOMPARE(page->shownRecords().first().nameOfPatient, QStringLiteral("Rec    0"));
  }

  void emptyAccount() {
    openPage();
    QVERIFY(waitForReply());
    QVERIFY(page->emptyState()->isVisible());
    QVERIFY(!page->grid()->isVisible());
    QVERIFY(!page->spinner()->isVisible());
    QCOMPARE(page->emptyState()->findChild<QLabel*>(QStringLiteral("noPageTitle"))->text(),
             QStringLiteral("Opps, No Patients Found"));
    QStringList texts;
    for (QLabel* label : page->emptyState()->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(
        texts.join(' ').contains(QStringLiteral("Please click on add icon to add a new Patient")));
  }

  // A failed load shows why, with a Retry that loads again.
  void failedLoadOffersRetry_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("detail");
    QTest::newRow("server error") << "500"
                                  << "500";
    QTest::newRow("undecodable record") << "record"
                                        << "age";
    QTest::newRow("no list") << "no list"
                             << "data";
  }
  void failedLoadOffersRetry() {
    QFETCH(QString, how);
    QFETCH(QString, detail);
    env->addRecord("Alice");
    env->addRecord("Bob");
    if (how == QLatin1String("500")) {
      env->backend.failPath(kListPath, 500, 1);
    } else if (how == QLatin1String("record")) {
      env->backend.script(
          kListPath,
          test::ScriptedReply::json(
              R"({"meta": {"code": 200, "success": true, "message": "ok"}, "data": [)"
              R"({"id": 1, "name_of_patient": "Good", "useCase": "doctor"},)"
              R"({"id": 2, "name_of_patient": "Bad", "age": "forty"}]})"),
          1);
    } else {
      env->backend.script(
          kListPath,
          test::ScriptedReply::json(
              R"({"meta": {"code": 200, "success": true, "message": "ok"}, "data": {"id": 1}})"),
          1);
    }
    openPage();
    QTRY_VERIFY_WITH_TIMEOUT(page->failureView()->isVisible(), 10000);
    QVERIFY(!page->spinner()->isVisible());
    QVERIFY(!page->grid()->isVisible());
    QVERIFY(!page->emptyState()->isVisible());
    const QString text = page->failureLabel()->text();
    QVERIFY2(text.startsWith(QStringLiteral("Could not load records: ")) && text.size() > 24,
             qPrintable(text));
    QVERIFY2(text.contains(detail, Qt::CaseInsensitive), qPrintable(text));
    QCOMPARE(page->retryButton()->text(), QStringLiteral("Retry"));
    // The search does nothing without a list.
    field()->setText(QStringLiteral("a"));
    QVERIFY(page->failureView()->isVisible());

    // The list that arrives shows what the text typed meanwhile finds.
    click(page->retryButton());
    QVERIFY(waitForReply());
    QVERIFY(!page->failureView()->isVisible());
    QVERIFY(page->grid()->isVisible());
    QCOMPARE(names(page->shownRecords()), QStringList{"Alice"});
    field()->clear();
    QCOMPARE(names(page->shownRecords()), (QStringList{"Alice", "Bob"}));
  }

  // Only the cards drawn ask for their pictures.
  void onlyDrawnCardsFetchPictures() {
    test::HttpStandIn pictures;
    test::ScriptedReply picture = test::ScriptedReply::json(png());
    picture.contentType = "image/png";
    pictures.script("GET", "/p/*", picture);
    for (int i = 0; i < 60; ++i)
      env->addRecord(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')), "doctor",
                     {{"avatar_url", pictures.origin() + QStringLiteral("/p/%1.png").arg(i)}});
    QSignalSpy arrived(AvatarCache::shared(), &AvatarCache::arrived);
    openPage();
    QVERIFY(waitForReply());
    QTRY_VERIFY(page->grid()->count() == 60);
    const QRect view = page->grid()->viewport()->rect();
    int visible = 0;
    for (int i = 0; i < 60; ++i)
      if (page->grid()->cardRect(i).adjusted(-8, -8, 8, 8).intersects(view)) ++visible;
    QVERIFY(visible > 0 && visible < 60);
    QTRY_VERIFY_WITH_TIMEOUT(arrived.size() >= visible, 10000);
    QCOMPARE(int(pictures.requests().size()), visible);
  }
};

QTEST_MAIN(PatientsListTest)
#include "test_patients_list.moc"
