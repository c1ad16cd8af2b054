// The home page against the backend stand-in: the record grid with its sort,
// search and kind filter, overlapping loads, the record deletion dialog and
// its failure paths, the offline explorer, and a grid of 2,000 records.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>

#include "controls/app_confirm_dialog.h"
#include "controls/asset_picture.h"
#include "controls/card_grid_view.h"
#include "controls/loading_widget.h"
#include "controls/no_page_found.h"
#include "controls/record_card_painter.h"
#include "home_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "standins/storage_standin.h"
#include "utils/app_settings.h"
#include "utils/on_worker.h"
#include "view/home/home/create_new_dialog.h"
#include "view/home/home/delete_patients.h"
#include "view/home/home/desktop_home.h"
#include "view/home/home/home_filter_dialog.h"
#include "view/home/home/home_header.h"
#include "view/routes.h"

using namespace vexo;

namespace {

const QString kListPath = QStringLiteral("/v1/doctor/list-patient/");
const QString kDeletePath = QStringLiteral("/v1/doctor/delete-patient/");

QStringList names(const QList<ListPatientsResponseDatum>& records) {
  QStringList out;
  for (const auto& r : records) out << r.nameOfPatient.value_or(QString());
  return out;
}

QWidget* topDialog(ui::Navigator& nav) { return nav.top(); }

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace

class HomePageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<ui::Navigator> nav;
  QPointer<DesktopHome> home;

  void openHome(int width = 1280, int height = 720) {
    nav = std::make_unique<ui::Navigator>();
    nav->resize(width, height);
    home = new DesktopHome;
    nav->push(home);
    nav->show();
  }
  bool waitForReply() {
    return QTest::qWaitFor([this] { return home && home->hasReply(); }, 10000);
  }
  // The record folder on the device, as the drive names it.
  QString deviceFolder(const QString& name) {
    return env->drive().deviceRootPath() + QLatin1Char('/') + QString::number(env->doctorId) +
           QLatin1Char('/') + name;
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    delete_patients::closeDelayMs() = 50;
  }

  void init() { env = std::make_unique<test::HomeEnv>(); }

  void cleanup() {
    nav.reset();
    // Loads still on their way end as the test's network manager goes first.
    env.reset();
  }

  void gridShowsRecordsInCodeUnitOrder() {
    env->addRecord("bob");
    env->addRecord("Alice", "research");
    env->addRecord("Carl", "excel");
    openHome();
    QVERIFY(waitForReply());
    QCOMPARE(names(home->filteredPatientsData()), (QStringList{"Alice", "Carl", "bob"}));
    QCOMPARE(home->grid()->count(), 3);
    QVERIFY(home->grid()->isVisible());
    QVERIFY(!home->emptyState() || !home->emptyState()->isVisible());
    QCOMPARE(home->header()->nameLabel()->text(), QStringLiteral("Dr. Who"));
    // 1280 wide page: 3 columns of 145.
    QCOMPARE(home->grid()->columns(), 3);
    QCOMPARE(home->grid()->cardHeight(), 145);
  }

  // The search field and the filter dialog, as the user works them.
  void searchAndKindFilterTogether() {
    env->addRecord("John");
    env->addRecord("Xavier study", "research");
    env->addRecord("Lab x", "research");
    env->addRecord("Party", "personalPhotos", {{"phone_of_patient", "Beach"}});
    const qint64 joint = env->backend.addDisease(env->doctorId, "Joint pain");
    env->addRecord("Mary", "doctor", {{"disease", joint}});
    openHome();
    QVERIFY(waitForReply());

    QLineEdit* field = home->header()->searchField()->lineEdit();
    QTest::keyClicks(field, "jo");
    QCOMPARE(names(home->filteredPatientsData()), (QStringList{"John", "Mary"}));

    // The filter dialog's "×" closes it and changes nothing.
    click(home->header()->filterButton());
    auto* unwanted = qobject_cast<HomeFilterDialog*>(topDialog(*nav));
    QVERIFY(unwanted);
    auto* close = unwanted->findChild<QToolButton*>(QStringLiteral("dialogClose"));
    QVERIFY(close && close->isVisible());
    QCOMPARE(close->toolTip(), QStringLiteral("Close"));
    click(close);
    QTRY_VERIFY(nav->top() == home);
    QCOMPARE(home->kindFilter(), std::nullopt);

    // Filter "Research" through the dialog.
    field->clear();
    QTest::keyClicks(field, "x");
    click(home->header()->filterButton());
    auto* dialog = qobject_cast<HomeFilterDialog*>(topDialog(*nav));
    QVERIFY(dialog);
    QVERIFY(dialog->tiles().first()->isSelectedOption());  // "All Items"
    click(dialog->tiles()[3]);                             // "Research"
    QTRY_VERIFY(nav->top() == home);
    QCOMPARE(home->kindFilter(), std::optional<UseCaseType>(UseCaseType::research));
    QCOMPARE(names(home->filteredPatientsData()), (QStringList{"Lab x", "Xavier study"}));
    QVERIFY(home->filterChip()->isVisible());
    QCOMPARE(home->filterChip()->text(), QStringLiteral("Showing: Research"));
    QVERIFY(home->header()->filterButton()->isMarked());
    QCOMPARE(field->placeholderText(), QStringLiteral("Search Research"));

    // Clearing the chip keeps the search.
    QTest::mouseClick(home->filterChip(), Qt::LeftButton, {},
                      home->filterChip()->closeRect().center());
    QCOMPARE(home->kindFilter(), std::nullopt);
    QVERIFY(!home->filterChip()->isVisible());
    QCOMPARE(names(home->filteredPatientsData()), (QStringList{"Lab x", "Xavier study"}));

    // The clear icon empties the field and shows every record again.
    click(home->header()->searchField()->clearButton());
    QCOMPARE(field->text(), QString());
    QCOMPARE(home->filteredPatientsData().size(), 5);
  }

  void emptyStateFollowsTheFilter() {
    env->addRecord("Only patient");
    openHome();
    QVERIFY(waitForReply());
    home->setKindFilter(UseCaseType::excel);
    QVERIFY(home->emptyState() && home->emptyState()->isVisible());
    QVERIFY(!home->grid()->isVisible());
    QVERIFY(home->emptyState()->findChild<QLabel*>(QStringLiteral("noPageTitle")));
    QCOMPARE(home->emptyState()->findChild<QLabel*>(QStringLiteral("noPageTitle"))->text(),
             QStringLiteral("No Spreadsheets Found"));
  }

  // A reload started before the previous reply arrived: only the newest
  // load's reply is shown, also when the older one arrives last.
  void newestLoadWins() {
    env->addRecord("New record");
    test::ScriptedReply slow = test::ScriptedReply::json(
        R"({"meta": {"code": 200, "success": true, "message": "ok"},)"
        R"( "data": [{"id": 99, "name_of_patient": "Stale record", "useCase": "doctor"}]})");
    slow.delayMs = 700;
    env->backend.script(kListPath, slow, 1);
    openHome();  // load 1: slow, stale
    QTRY_COMPARE(env->requestsTo(kListPath), 1);
    home->patientsList();  // load 2: fresh
    QVERIFY(QTest::qWaitFor([this] { return home->hasReply(); }, 5000));
    QCOMPARE(names(home->filteredPatientsData()), QStringList{"New record"});
    // The stale reply has come and gone.
    QTRY_COMPARE_WITH_TIMEOUT(env->repliesFrom(kListPath), 2, 10000);
    QCOMPARE(names(home->filteredPatientsData()), QStringList{"New record"});
    QCOMPARE(home->grid()->count(), 1);
  }

  // A search typed while the list is on its way applies to the sorted list,
  // which the grid takes in one step.
  void searchTypedWhileTheListLoads() {
    test::ScriptedReply slow = test::ScriptedReply::json(
        R"({"meta": {"code": 200, "success": true, "message": "ok"}, "data": [)"
        R"({"id": 1, "name_of_patient": "bob"}, {"id": 2, "name_of_patient": "alice"},)"
        R"({"id": 3}, {"id": 4, "name_of_patient": "Bea"}, {"id": 5, "name_of_patient": "Abe"}]})");
    slow.delayMs = 300;
    env->backend.script(kListPath, slow, 1);
    openHome();
    int shownAfterReply = 0;
    connect(home.data(), &DesktopHome::recordsReplyArrived, this, [&] {
      connect(home.data(), &DesktopHome::recordsShown, this, [&] { ++shownAfterReply; });
    });
    QTest::keyClicks(home->header()->searchField()->lineEdit(), "b");
    QVERIFY(!home->hasReply());
    QVERIFY(waitForReply());
    QCOMPARE(names(home->filteredPatientsData()), (QStringList{"Abe", "Bea", "bob"}));
    QCOMPARE(home->grid()->count(), 3);
    QCOMPARE(shownAfterReply, 1);
    home->header()->searchField()->lineEdit()->clear();
    QCOMPARE(names(home->filteredPatientsData()), (QStringList{"", "Abe", "Bea", "alice", "bob"}));
  }

  // The page closes before its list arrives, or while the list is sorted:
  // the load ends without touching it, and the next page shows the list.
  void listArrivingAfterThePageIsGone_data() {
    QTest::addColumn<bool>("whileSorting");
    QTest::newRow("before the reply") << false;
    QTest::newRow("while sorting") << true;
  }
  void listArrivingAfterThePageIsGone() {
    QFETCH(bool, whileSorting);
    for (int i = 0; i < 3000; ++i) env->addRecord(QStringLiteral("Patient %1").arg(2999 - i));
    if (!whileSorting) {
      test::ScriptedReply slow = test::ScriptedReply::json(
          R"({"meta": {"code": 200, "success": true, "message": "ok"},)"
          R"( "data": [{"id": 99, "name_of_patient": "Late record", "useCase": "doctor"}]})");
      slow.delayMs = 300;
      env->backend.script(kListPath, slow, 1);
    }
    openHome();
    if (whileSorting) {
      // Closed on the next turn of the event loop, as the sort has started.
      connect(home.data(), &DesktopHome::recordsReplyArrived, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { nav.reset(); }, Qt::QueuedConnection);
      });
    } else {
      QTRY_COMPARE(env->requestsTo(kListPath), 1);
      nav.reset();
    }
    QTRY_VERIFY(!home);
    QTRY_COMPARE_WITH_TIMEOUT(env->repliesFrom(kListPath), 1, 10000);
    // The sort's outcome reaches the load, which ends without the page.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();

    openHome();
    QVERIFY(waitForReply());
    QCOMPARE(home->grid()->count(), 3000);
    QCOMPARE(home->filteredPatientsData().first().nameOfPatient, QStringLiteral("Patient 0"));
  }

  // The empty state is one block for a filter: the rebuilds while the list
  // is empty (the steps of the start sequence, a search, a failed reload)
  // keep it; another filter makes the block of its own texts. Its picture
  // comes at the size drawn.
  void emptyStateIsMadeOncePerFilter() {
    env->backend.failPath(kListPath, 500);
    openHome();
    const QPointer<NoPageFound> block = home->emptyState();
    QVERIFY(block && block->isVisible());
    QTRY_COMPARE(env->repliesFrom(kListPath), 1);
    QTRY_VERIFY(env->settled());
    home->search(QStringLiteral("x"));
    home->patientsList();
    QTRY_COMPARE(env->repliesFrom(kListPath), 2);
    QVERIFY2(block, "the empty state was made again");
    QCOMPARE(home->emptyState(), block.data());
    QTRY_VERIFY(!block->imageLabel()->pixmap().isNull());
    QCOMPARE(block->imageLabel()->pixmap().size(), QSize(400, 400));

    home->setKindFilter(UseCaseType::research);
    QVERIFY(!block);
    QCOMPARE(home->emptyState()->findChild<QLabel*>(QStringLiteral("noPageTitle"))->text(),
             QStringLiteral("No Research Found"));
    // Decoded once: the new block shows the picture at once.
    QVERIFY(!home->emptyState()->imageLabel()->pixmap().isNull());
  }

  // The bundle's pictures are decoded on a worker, once for each size, and
  // look as the picture scaled on the UI thread did: the labels waiting for
  // one get it when the worker is done, a later label at once; a label gone
  // meanwhile, or that asked for another size since, is left alone; a
  // picture that cannot be read leaves its label empty.
  void assetPicturesAreDecodedOnAWorker() {
    const QString key = QStringLiteral("asstes/images/folder.jpg");
    const QSize box(150, 150);
    QVERIFY(!asset_picture::isReady(key, box));
    // Every job waits for the gate; opening it lets them all through.
    constexpr int kJobs = 100;
    QSemaphore gate;
    std::atomic<QThread*> ranOn{nullptr};
    setWorkerHook([&] {
      ranOn = QThread::currentThread();
      gate.tryAcquire(1, 30000);
    });
    const auto release = qScopeGuard([&] {
      gate.release(kJobs);
      setWorkerHook({});
    });
    QLabel first;
    QLabel second;
    QLabel resized;
    auto gone = std::make_unique<QLabel>();
    asset_picture::show(&first, key, box);
    asset_picture::show(&second, key, box);
    asset_picture::show(gone.get(), key, box);
    asset_picture::show(&resized, key, box);
    asset_picture::show(&resized, key, QSize(60, 60));
    QTRY_VERIFY(ranOn.load());
    QVERIFY(ranOn.load() != QThread::currentThread());
    QVERIFY(first.pixmap().isNull());
    gone.reset();
    gate.release(kJobs);
    QTRY_VERIFY(!first.pixmap().isNull());
    const auto pixels = [](const QPixmap& pixmap) {
      return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage expected = pixels(
        QPixmap(assets::path(key)).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QCOMPARE(pixels(first.pixmap()), expected);
    QCOMPARE(pixels(second.pixmap()), expected);
    // A picture with an alpha channel blends its edges as before too.
    const QString logo = QStringLiteral("asstes/icons/vexologo.png");
    const QSize logoBox(400, 400);
    QLabel withAlpha;
    asset_picture::show(&withAlpha, logo, logoBox);
    QTRY_VERIFY(!withAlpha.pixmap().isNull());
    QCOMPARE(pixels(withAlpha.pixmap()),
             pixels(QPixmap(assets::path(logo))
                        .scaled(logoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    QTRY_VERIFY(!resized.pixmap().isNull());
    QCOMPARE(resized.pixmap().size(), QSize(60, 60));

    QLabel later;
    asset_picture::show(&later, key, box);
    QCOMPARE(pixels(later.pixmap()), expected);

    QLabel missing;
    asset_picture::show(&missing, QStringLiteral("asstes/images/none.jpg"), box);
    QTRY_VERIFY(asset_picture::isReady(QStringLiteral("asstes/images/none.jpg"), box));
    QVERIFY(missing.pixmap().isNull());
  }

  // The list of records, which can be long, is received off the UI thread;
  // the short replies of the page are not.
  void recordListIsReceivedOffTheUiThread() {
    env->addRecord("Alice");
    openHome();
    QVERIFY(waitForReply());
    QVERIFY(env->headThread(kListPath));
    QVERIFY(env->headThread(kListPath) != QThread::currentThread());
    QTRY_COMPARE(env->headThread(QStringLiteral("/v1/doctor/list-disease/")),
                 QThread::currentThread());
    QCOMPARE(names(home->filteredPatientsData()), QStringList{"Alice"});
  }

  void failedLoadShowsTheEmptyState() {
    env->addRecord("Hidden");
    env->backend.failPath(kListPath, 500);
    openHome();
    QTRY_COMPARE(env->repliesFrom(kListPath), 1);
    QVERIFY(!home->hasReply());
    QVERIFY(home->emptyState() && home->emptyState()->isVisible());
    QCOMPARE(test::toastText(nav.get()), QString());
  }

  // Open, Edit and Add: where each leads, and which of them reload the list.
  // A spreadsheet record opens the registered editor with its title, folder
  // and its "category_data" columns as typed columns; an entry that is not a
  // column object still takes its place.
  void spreadsheetEditorGetsTypedColumns() {
    env->addRecord(
        "Book", "excel",
        {{"category_data", QJsonArray{QJsonObject{{"id", 4}, {"text", "Dose"}, {"type", "number"}},
                                      QJsonObject{{"id", 5}, {"text", "Scan"}}, 7}}});
    std::optional<routes::ExcelViewerArgs> opened;
    routes::setExcelViewerFactory([&opened](const routes::ExcelViewerArgs& args) {
      opened = args;
      auto* screen = new QWidget;
      screen->setObjectName(QStringLiteral("registeredEditor"));
      return screen;
    });
    const auto restore = qScopeGuard([] { routes::setExcelViewerFactory({}); });
    openHome();
    QVERIFY(waitForReply());
    QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {},
                      home->grid()->cardRect(0).center() + QPoint(0, 30));
    QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("registeredEditor"));
    QVERIFY(opened);
    QCOMPARE(opened->title, QStringLiteral("Book"));
    QCOMPARE(opened->path, QString::number(env->doctorId) + "/Book");
    const QList<routes::GridColumn> expected{{4, QStringLiteral("Dose"), QStringLiteral("number")},
                                             {5, QStringLiteral("Scan"), QString()},
                                             {std::nullopt, QString(), QString()}};
    QCOMPARE(opened->columns, expected);
    nav->pop();
  }

  void cardActionsAndForms() {
    env->addRecord("Ann", "doctor");
    env->addRecord("Book", "excel",
                   {{"category_data", QJsonArray{QJsonObject{{"title", "Dose"}}}}});
    env->addRecord("Loud", "EXCEL");
    openHome();
    QVERIFY(waitForReply());
    const QStringList order = names(home->filteredPatientsData());
    QCOMPARE(order, (QStringList{"Ann", "Book", "Loud"}));

    // A patient opens its folders on page 11.
    const QRect annCard = home->grid()->cardRect(0);
    QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {},
                      annCard.center() + QPoint(0, 30));
    QTRY_COMPARE(env->drive().page(), 11);
    QCOMPARE(env->drive().fileId(), QString::number(env->doctorId) + "/Ann");
    QCOMPARE(env->drive().fileName(), QStringLiteral("Ann"));
    QCOMPARE(env->drive().folderId(), QString::number(env->doctorId) + "/Ann");
    QCOMPARE(env->drive().folderName(), QStringLiteral("Ann"));

    // A spreadsheet pushes the editor; closing it reloads the list, which
    // then shows what the editor did (here a copy of the record).
    int lists = env->requestsTo(kListPath);
    const QRect bookCard = home->grid()->cardRect(1);
    QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {},
                      bookCard.center() + QPoint(0, 30));
    QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("DesktopExcelViewer"));
    QPointer<QWidget> editor = nav->top();
    env->addRecord("Book (copy)", "excel");
    nav->pop();
    QTRY_VERIFY(!editor);  // the editor's route has ended
    QTRY_COMPARE(env->requestsTo(kListPath), lists + 1);
    QTRY_COMPARE(names(home->filteredPatientsData()),
                 (QStringList{"Ann", "Book", "Book (copy)", "Loud"}));
    // "EXCEL" is no exact kind name: it opens as a patient record.
    QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {},
                      home->grid()->cardRect(3).center() + QPoint(0, 30));
    QTRY_COMPARE(env->drive().fileName(), QStringLiteral("Loud"));

    // Edit opens the kind's form in a dialog; dismissing it reloads.
    test::LogCapture log;
    home->runCardMenuEntry(3, 1);
    QCOMPARE(nav->top()->objectName(), QStringLiteral("entryFormDialog"));
    QVERIFY(nav->top()->findChild<QWidget*>(QStringLiteral("DesktopAddPatients")));
    QCOMPARE(nav->top()->findChild<QWidget*>(QStringLiteral("DesktopAddPatients"))->size(),
             QSize(490, 700));
    QVERIFY(log.indexOf("_navigateToEditScreen") >= 0);
    QVERIFY(log.indexOf("UseCaseType.doctor") > log.indexOf("_navigateToEditScreen"));
    lists = env->requestsTo(kListPath);
    nav->pop();
    QTRY_COMPARE(env->requestsTo(kListPath), lists + 1);

    // The create dialog: "Cancel" opens nothing and does not reload.
    QVERIFY(waitForReply());
    lists = env->requestsTo(kListPath);
    click(home->header()->addButton());
    auto* create = qobject_cast<CreateNewDialog*>(nav->top());
    QVERIFY(create);
    QPointer<QWidget> createDialog = create;
    click(create->cancelButton());
    QTRY_COMPARE(nav->top(), home.data());
    QTRY_VERIFY(!createDialog);  // its route has ended
    QVERIFY(home->hasReply());   // a reload would have dropped the shown reply
    QCOMPARE(env->requestsTo(kListPath), lists);
    // A kind closes the dialog, then opens its form.
    click(home->header()->addButton());
    create = qobject_cast<CreateNewDialog*>(nav->top());
    click(create->tiles()[2]);  // "Research"
    QTRY_VERIFY(nav->top()->findChild<QWidget*>(QStringLiteral("DesktopAddResearch")));
    QCOMPARE(nav->depth(), 2);
  }

  // A reload after a form closes keeps the search typed and the place
  // scrolled to, and shows the record changed meanwhile.
  void reloadKeepsSearchAndScroll() {
    for (int i = 0; i < 30; ++i) env->addRecord(QStringLiteral("Rec %1").arg(i, 2, 10, QChar('0')));
    env->addRecord("Other");
    openHome(1280, 600);
    QVERIFY(waitForReply());
    QLineEdit* field = home->header()->searchField()->lineEdit();
    QTest::keyClicks(field, "rec");
    QCOMPARE(home->filteredPatientsData().size(), 30);
    QScrollBar* bar = home->grid()->verticalScrollBar();
    QVERIFY(bar->maximum() > 100);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    const int lists = env->requestsTo(kListPath);
    home->runCardMenuEntry(0, 1);
    QCOMPARE(nav->top()->objectName(), QStringLiteral("entryFormDialog"));
    env->addRecord("Rec new");
    nav->pop();
    QTRY_COMPARE(env->requestsTo(kListPath), lists + 1);
    QTRY_COMPARE(home->filteredPatientsData().size(), 31);
    QCOMPARE(field->text(), QStringLiteral("rec"));
    QVERIFY(!names(home->filteredPatientsData()).contains("Other"));
    QCOMPARE(bar->value(), scrolled);
  }

  // ---- Avatars -----------------------------------------------------------------

  // Pictures are fetched once for the process, whatever the number of visits
  // to home, and a redirect to another origin is not followed.
  void avatarsAreSharedAndStayWithinTheirOrigin() {
    test::HttpStandIn pictures, other;
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    test::ScriptedReply picture = test::ScriptedReply::json(png);
    picture.contentType = "image/png";
    pictures.script("GET", "/a.png", picture);
    other.script("GET", "/b.png", picture);
    test::ScriptedReply away = test::ScriptedReply::json("", 302);
    away.headers.insert("Location", other.origin() + "/b.png");
    pictures.script("GET", "/away", away);
    const QString near = pictures.origin() + "/a.png";
    const QString far = pictures.origin() + "/away";
    env->addRecord("Ann", "doctor", {{"avatar_url", near}});
    env->addRecord("Bob", "doctor", {{"avatar_url", far}});

    QSignalSpy arrived(AvatarCache::shared(), &AvatarCache::arrived);
    openHome();
    QVERIFY(waitForReply());
    auto ended = [&arrived](const QString& url) {
      for (const QList<QVariant>& signal : arrived)
        if (signal.first().toString() == url) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(near) && ended(far), 10000);
    QVERIFY(!AvatarCache::shared()->picture(near).isNull());
    QVERIFY(AvatarCache::shared()->picture(far).isNull());
    QCOMPARE(other.requests().size(), 0);

    // The next visit draws the picture at once, without fetching it again.
    nav.reset();
    openHome();
    QVERIFY(waitForReply());
    const QRect card = home->grid()->cardRect(0);
    const QImage frame = home->grid()->viewport()->grab().toImage();
    const QPoint inAvatar = card.topLeft() + QPoint(16 + 6, 16 + 20);
    const qreal ratio = frame.devicePixelRatio();
    QCOMPARE(QColor(frame.pixel(inAvatar * ratio)).red(), 255);
    QCOMPARE(pictures.requests().size(), 2);
  }

  // ---- Deletion ---------------------------------------------------------------

  void deletionRemovesTheRecordThenItsFolder() {
    const qint64 id = env->addRecord("Smith");
    env->addRecord("Keep me");
    test::await(env->drive().initDeviceRoot(int(env->doctorId)));
    env->drive().setBackend(StorageBackend::device);
    QVERIFY(QDir().mkpath(deviceFolder("Smith") + "/Scans"));
    openHome();
    QVERIFY(waitForReply());
    // Slow the delete so that the busy state can be seen.
    test::ScriptedReply slow = test::ScriptedReply::json(
        R"({"meta": {"code": 200, "success": true, "message": "Deleted"}, "data": 1})");
    slow.delayMs = 300;
    const int listsBefore = env->requestsTo(kListPath);

    const int index = int(names(home->filteredPatientsData()).indexOf("Smith"));
    home->runCardMenuEntry(index, 2);
    auto* dialog = qobject_cast<AppConfirmDialog*>(topDialog(*nav));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("deleteText"))->text(),
             QStringLiteral("Delete Smith"));
    // The stand-in's real delete runs after the scripted delay.
    env->backend.script(kDeletePath, slow, 1);
    click(dialog->confirmButton());
    QVERIFY(dialog->isBusy());
    QVERIFY(!dialog->confirmButton()->isEnabled());
    QVERIFY(dialog->findChild<LoadingWidget*>()->isVisible());
    QVERIFY(QFileInfo::exists(deviceFolder("Smith")));  // nothing gone before the backend answers
    QTRY_VERIFY_WITH_TIMEOUT(nav->top() == home, 5000);
    QVERIFY(!QFileInfo::exists(deviceFolder("Smith")));
    QCOMPARE(test::toastText(nav.get()), QStringLiteral("Success: Patient deleted Successfully"));
    QTRY_VERIFY(env->requestsTo(kListPath) > listsBefore);
    const auto deletes = env->backend.http().requests();
    bool sent = false;
    for (const auto& r : deletes)
      if (r.path == kDeletePath)
        sent = r.body.contains(QByteArray("\"patient_id\":") + QByteArray::number(id));
    QVERIFY(sent);
    Q_UNUSED(id);
  }

  // Refused or failed backend deletes leave the files, show an error toast
  // and keep the dialog open.
  void failedDeletionKeepsTheFiles_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    QTest::newRow("server error") << 500 << QByteArray() << "Something went wrong: Delete failed: ";
    QTest::newRow("not successful")
        << 200
        << QByteArray(
               R"({"meta": {"code": 403, "success": false, "message": "Not allowed"}, "data": null})")
        << "Something went wrong: Delete failed: Not allowed";
  }
  void failedDeletionKeepsTheFiles() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    const qint64 id = env->addRecord("Smith");
    test::await(env->drive().initDeviceRoot(int(env->doctorId)));
    env->drive().setBackend(StorageBackend::device);
    QVERIFY(QDir().mkpath(deviceFolder("Smith")));
    if (body.isEmpty())
      env->backend.failPath(kDeletePath, status);
    else
      env->backend.script(kDeletePath, test::ScriptedReply::json(body, status));
    openHome();
    QVERIFY(waitForReply());
    home->deletePatientsDialog(QString::number(id), QString::number(env->doctorId) + "/Smith",
                               "Smith");
    auto* dialog = qobject_cast<AppConfirmDialog*>(topDialog(*nav));
    QVERIFY(dialog);
    click(dialog->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 5000);
    QCOMPARE(nav->top(), dialog);  // still open
    QVERIFY(dialog->confirmButton()->isEnabled());
    QVERIFY(QFileInfo::exists(deviceFolder("Smith")));
    QVERIFY2(test::toastText(nav.get()).startsWith(toast), qPrintable(test::toastText(nav.get())));
    QCOMPARE(env->backend.patients(env->doctorId).size(), 1);
  }

  void recordWithoutIdDeletesNothing() {
    env->addRecord("Smith");
    test::await(env->drive().initDeviceRoot(int(env->doctorId)));
    env->drive().setBackend(StorageBackend::device);
    QVERIFY(QDir().mkpath(deviceFolder("Smith")));
    openHome();
    QVERIFY(waitForReply());
    home->deletePatientsDialog(QString(), QString::number(env->doctorId) + "/Smith", "Smith");
    auto* dialog = qobject_cast<AppConfirmDialog*>(topDialog(*nav));
    click(dialog->confirmButton());
    QTRY_VERIFY(test::toastText(nav.get()).startsWith("Something went wrong: Delete failed: "));
    QCOMPARE(env->requestsTo(kDeletePath), 0);
    QVERIFY(QFileInfo::exists(deviceFolder("Smith")));
    QCOMPARE(nav->top(), dialog);
  }

  void cancelDeletesNothingAndReloads() {
    const qint64 id = env->addRecord("Smith");
    openHome();
    QVERIFY(waitForReply());
    const int lists = env->requestsTo(kListPath);
    home->deletePatientsDialog(QString::number(id), QString::number(env->doctorId) + "/Smith",
                               "Smith");
    auto* dialog = qobject_cast<AppConfirmDialog*>(topDialog(*nav));
    click(dialog->cancelButton());
    QTRY_VERIFY(nav->top() == home);
    QTRY_VERIFY(env->requestsTo(kListPath) == lists + 1);
    QCOMPARE(env->requestsTo(kDeletePath), 0);
    QCOMPARE(test::toastText(nav.get()), QString());
  }

  // The backend deleted the record but the folder could not go: the user is told.
  void folderFailureAfterTheRecordIsGoneIsReported() {
    const qint64 id = env->addRecord("Smith");
    openHome();  // the cloud backend, with no cloud session: the folder delete fails
    QVERIFY(waitForReply());
    home->deletePatientsDialog(QString::number(id), QString::number(env->doctorId) + "/Smith",
                               "Smith");
    click(qobject_cast<AppConfirmDialog*>(topDialog(*nav))->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(nav->top() == home, 5000);
    QTRY_VERIFY(test::toastText(nav.get()).startsWith(
        "Something went wrong: Patient deleted, but its folder could not be removed: "));
    QCOMPARE(env->backend.patients(env->doctorId).size(), 0);
  }

  // "Cancel" while the deletion runs closes the dialog at once and the list
  // reloads; the deletion goes on, and its folder failure is still told.
  void cancelDuringTheDeletionLetsItFinish() {
    const qint64 id = env->addRecord("Smith");
    openHome();  // the cloud backend, with no cloud session: the folder delete fails
    QVERIFY(waitForReply());
    test::ScriptedReply slow = test::ScriptedReply::json(
        R"({"meta": {"code": 200, "success": true, "message": "Deleted"}, "data": 1})");
    slow.delayMs = 300;
    env->backend.script(kDeletePath, slow, 1);
    const int lists = env->requestsTo(kListPath);
    home->deletePatientsDialog(QString::number(id), QString::number(env->doctorId) + "/Smith",
                               "Smith");
    auto* dialog = qobject_cast<AppConfirmDialog*>(topDialog(*nav));
    QVERIFY(dialog);
    click(dialog->confirmButton());
    QVERIFY(dialog->isBusy());
    QVERIFY(dialog->cancelButton()->isEnabled());
    click(dialog->cancelButton());
    QTRY_VERIFY(nav->top() == home);
    QTRY_VERIFY(env->requestsTo(kListPath) > lists);
    // The reload may reach the server first: the list is received on a
    // connection of its own.
    QTRY_COMPARE(env->requestsTo(kDeletePath), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        test::toastText(nav.get()).startsWith(
            "Something went wrong: Patient deleted, but its folder could not be removed: "),
        5000);
  }

  // Cloud files that refuse their delete: the record is gone, and the toast
  // says how many of its files are left.
  void partialFolderDeleteCountsTheFilesLeft() {
    test::StorageStandIn storage;
    qputenv("VEXO_STORAGE_ORIGIN", storage.origin().toUtf8());
    qputenv("VEXO_STORAGE_BUCKET", storage.bucket().toUtf8());
    AppSettings::instance().reload();
    const auto restore = qScopeGuard([] {
      // Idle connections to the stand-in go before it stops.
      DesktopStorageRest::networkAccessManager()->clearConnectionCache();
      qunsetenv("VEXO_STORAGE_ORIGIN");
      qunsetenv("VEXO_STORAGE_BUCKET");
      AppSettings::instance().reload();
    });
    const qint64 id = env->addRecord("Smith");
    const QString folder = QString::number(env->doctorId) + "/Smith";
    for (const char* leaf : {"/.keep", "/a.pdf", "/Scans/b.pdf"})
      storage.putObject(folder + QLatin1String(leaf), "x");
    test::StorageStandIn::Failure refused;
    refused.operation = test::StorageStandIn::kDelete;
    refused.name = folder + "/a.pdf";
    refused.status = 403;
    storage.addFailure(refused);
    openHome();
    QVERIFY(waitForReply());
    home->deletePatientsDialog(QString::number(id), folder, "Smith");
    click(qobject_cast<AppConfirmDialog*>(topDialog(*nav))->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(nav->top() == home, 5000);
    QTRY_COMPARE(test::toastText(nav.get()),
                 "Something went wrong: Patient deleted, but its folder could not be removed: 1 "
                 "file is left. Exception: 1 of 3 files could not be deleted: " +
                     folder + "/a.pdf");
    QCOMPARE(storage.objectNames().filter(folder + "/"), QStringList({folder + "/a.pdf"}));
    QCOMPARE(env->backend.patients(env->doctorId).size(), 0);
  }

  // ---- Offline ----------------------------------------------------------------

  void offlineViewShowsTheSyncFolder() {
    QTemporaryDir sync;
    QVERIFY(QDir().mkpath(sync.filePath("John-12")));
    QVERIFY(QDir().mkpath(sync.filePath("Ledger")));
    QFile csv(sync.filePath("Ledger/book.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.close();
    QFile json(sync.filePath("patients_data.json"));
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(R"([{"id": 30, "name_of_patient": "Nobody", "useCase": "research"}])");
    json.close();
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath),
                                            sync.path());
    openHome();
    QVERIFY(waitForReply());
    test::await(env->drive().changeSwitch(true));
    QVERIFY(home->offlineView()->isVisible());
    QVERIFY(!home->onlineView()->isVisible());
    QTRY_COMPARE(home->offlineRecords().size(), 3);
    QCOMPARE(names(home->offlineRecords()), (QStringList{"Nobody", "John", "Ledger"}));
    QCOMPARE(home->offlineHeader()->badgeText(), QStringLiteral("3 Folders"));
    QCOMPARE(home->offlineHeader()->pathText(), sync.path());
    QCOMPARE(home->offlineGrid()->count(), 3);
    QCOMPARE(home->offlineGrid()->cardHeight(), 200);

    // A record without a folder: "Folder not found".
    home->openOfflineRecord(0);
    auto* snack = nav->findChild<QWidget*>(QStringLiteral("SnackBar"));
    QVERIFY(snack);
    QCOMPARE(snack->findChild<QLabel*>(QStringLiteral("snackText"))->text(),
             QStringLiteral("Folder not found"));
    // A record folder opens the offline sub-folder page.
    home->openOfflineRecord(1);
    QTRY_COMPARE(env->drive().page(), 13);
    QCOMPARE(env->drive().offlinePatientFolder(), sync.filePath("John-12"));

    // A spreadsheet folder opens its ".csv" file in the editor; the folder is
    // read again when the editor closes.
    QSignalSpy reads(home.data(), &DesktopHome::offlineDataLoaded);
    home->openOfflineRecord(2);
    QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("DesktopExcelViewer"));
    nav->pop();
    QTRY_COMPARE(reads.count(), 1);

    // Back online: the grid of the backend again, the offline data kept.
    test::await(env->drive().changeSwitch(false));
    QVERIFY(home->onlineView()->isVisible());
    QCOMPARE(home->offlineRecords().size(), 3);
  }

  void offlineWithoutSyncFolder() {
    openHome();
    test::await(env->drive().changeSwitch(true));
    QVERIFY(home->offlineEmptyState() && home->offlineEmptyState()->isVisible());
    QCOMPARE(home->offlineEmptyState()->findChild<QLabel*>(QStringLiteral("noPageTitle"))->text(),
             QStringLiteral("Sync Folder Not Set"));
    QVERIFY(!home->offlineHeader()->isVisible());
  }

  // ---- Many records -------------------------------------------------------------

  void twoThousandRecords() {
    for (int i = 0; i < 2000; ++i)
      env->addRecord(QStringLiteral("Patient %1").arg(i, 4, 10, QLatin1Char('0')),
                     i % 4 == 0 ? "excel" : "doctor",
                     {{"phone_of_patient", QString::number(5550000 + i)}});
    QElapsedTimer sinceReply;
    qint64 drawnAfterMs = -1;
    openHome(1920, 1080);
    connect(home.data(), &DesktopHome::recordsReplyArrived, this, [&] { sinceReply.start(); });
    connect(home->grid(), &CardGridView::painted, this, [&] {
      if (sinceReply.isValid() && drawnAfterMs < 0 && home->grid()->count() == 2000)
        drawnAfterMs = sinceReply.elapsed();
    });
    QVERIFY(QTest::qWaitFor([&] { return drawnAfterMs >= 0; }, 30000));
    // Times are reported, not asserted: the suite runs on loaded machines.
    qInfo("2,000 records: reply to grid drawn in %lld ms", drawnAfterMs);

    // Scrolling through the whole grid: each frame draws only what is in view.
    QTRY_VERIFY(env->settled());  // the other loads of the page settle first
    CardGridView* grid = home->grid();
    QScrollBar* bar = grid->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int stride = grid->cardHeight() + grid->spacing();
    const int inView = (grid->viewport()->height() / stride + 2) * grid->columns();
    int mostInAFrame = 0;
    connect(grid, &CardGridView::painted, this,
            [&](int cardsDrawn) { mostInAFrame = qMax(mostInAFrame, cardsDrawn); });
    QElapsedTimer scroll;
    scroll.start();
    int frames = 0;
    for (int value = 0; value <= bar->maximum(); value += bar->maximum() / 60) {
      bar->setValue(value);
      grid->viewport()->repaint();
      ++frames;
    }
    qInfo("scrolling: %d frames, %.1f ms a frame, at most %d cards drawn in one (%d in view)",
          frames, double(scroll.elapsed()) / frames, mostInAFrame, inView);
    QVERIFY(mostInAFrame > 0);
    QVERIFY2(mostInAFrame <= inView, qPrintable(QString::number(mostInAFrame)));

    // Search over 2,000 records stays quick too.
    QElapsedTimer searching;
    searching.start();
    QTest::keyClicks(home->header()->searchField()->lineEdit(), "55501");
    qInfo("search of 5 keys: %lld ms", searching.elapsed());
    QCOMPARE(home->filteredPatientsData().size(), 100);
  }
};

QTEST_MAIN(HomePageTest)
#include "test_home_page.moc"
