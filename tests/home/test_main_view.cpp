// The main view's shell: the page switch and the life of its pages, the
// sidebar's highlight and collapse, the header's storage card and mode
// switch, the floating upload card, and the logout.
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "controller/background_task_manager.h"
#include "controller/catalog_store.h"
#include "controller/copy_record.h"
#include "controls/app_confirm_dialog.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/offline_widgets.h"
#include "home_fixture.h"
#include "main/my_app.h"
#include "services/auth/auth_session.h"
#include "view/browser/desktop_patients_details_files.h"
#include "view/browser/desktop_patients_details_folder.h"
#include "view/categories/desktop_manage_category.h"
#include "view/categories/desktop_manage_fields.h"
#include "view/diseases/desktop_manage_diseases.h"
#include "view/home/home/desktop_home.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"
#include "view/home/offline/task_indicator.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/home/shell/modern_header.h"
#include "view/home/shell/modern_sidebar.h"
#include "view/home/shell/upload_queue_card.h"
#include "view/home/tasks/tasks_panel_dialog.h"
#include "view/init_screen/splash.h"
#include "view/patients/desktop_patients_list.h"
#include "view/routes.h"
#include "view/settings/desktop_settings_page.h"
#include "view/sync/desktop_sync_screen.h"

using namespace vexo;

namespace {

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QStringList highlighted(ModernSidebar* sidebar) {
  QStringList lit;
  for (SidebarItem* item : sidebar->items())
    if (item->isSelected()) lit << item->label();
  if (sidebar->logoutItem()->isSelected()) lit << sidebar->logoutItem()->label();
  return lit;
}

}  // namespace

class MainViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<ui::Navigator> nav;
  QPointer<DesktopMainView> view;

  void openMainView(int width = 1280, int height = 720) {
    nav = std::make_unique<ui::Navigator>();
    nav->resize(width, height);
    view = new DesktopMainView;
    nav->push(view);
    nav->show();
    // The root shows what the session's changes lead to on this navigator.
    AuthSession::navigatorKey = nav.get();
    MyApp::followSession();
    QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
  }

  // Every request of the app's client has its reply (a finished reply has
  // been handed to its caller).
  bool requestsSettled() const {
    const auto replies = env->client->networkAccessManager()->findChildren<QNetworkReply*>();
    return std::none_of(replies.begin(), replies.end(),
                        [](QNetworkReply* r) { return r->isRunning(); });
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    Splash::delayMs() = 60000;  // the splash stays where the logout puts it
  }
  void init() { env = std::make_unique<test::HomeEnv>(); }
  void cleanup() {
    // The replies of loads still on their way land before the stores go.
    QTRY_VERIFY(requestsSettled());
    routes::setPageFactoryForTest(MainPage::syncCentre, {});
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    env.reset();
  }

  // A page is made only when the page its number maps to changes.
  void pagesLiveWhileTheirNumberMapsToThem() {
    routes::setPageFactoryForTest(MainPage::syncCentre, [](const PageArguments&) {
      auto* page = new QLabel(QStringLiteral("sync centre"));
      page->setObjectName(QStringLiteral("DesktopSyncScreen"));
      return page;
    });
    openMainView();
    DriveProvider& drive = env->drive();
    QPointer<QWidget> home = view->currentPageWidget();
    QVERIFY(qobject_cast<DesktopHome*>(home));
    QCOMPARE(view->pagesCreated(), 1);

    drive.updatePage(10);  // no page of its own: the same home page, same state
    QCOMPARE(view->currentPageWidget(), home.data());
    drive.updatePage(0);
    QCOMPARE(view->currentPageWidget(), home.data());
    QCOMPARE(view->pagesCreated(), 1);

    drive.updatePage(3);
    QCOMPARE(view->currentPage(), MainPage::syncCentre);
    QCOMPARE(view->currentPageWidget()->objectName(), QStringLiteral("DesktopSyncScreen"));
    QCOMPARE(view->pagesCreated(), 2);
    QTRY_VERIFY(!home);  // the old page is discarded
    QPointer<QWidget> sync = view->currentPageWidget();
    drive.updatePage(3);
    QCOMPARE(view->currentPageWidget(), sync.data());

    drive.updatePage(1);  // back home: a new home page
    QVERIFY(qobject_cast<DesktopHome*>(view->currentPageWidget()));
    QCOMPARE(view->pagesCreated(), 3);
    QTRY_VERIFY(!sync);

    // A number whose page is not in this build shows a placeholder naming
    // its screen, never the home page.
    QPointer<QWidget> again = view->currentPageWidget();
    drive.updatePage(2);
    QCOMPARE(view->currentPage(), MainPage::patientsList);
    QVERIFY(!qobject_cast<DesktopHome*>(view->currentPageWidget()));
    QCOMPARE(view->currentPageWidget()->objectName(), QStringLiteral("DesktopPatientsList"));
    QCOMPARE(view->pagesCreated(), 4);
    QTRY_VERIFY(!again);
  }

  // The offline explorer's pages: 13 and 14 each get their own page.
  void offlinePagesOpenFromTheirNumbers() {
    QTemporaryDir folder;
    PageState::shared().setOfflineRecordFolder(folder.path());
    PageState::shared().setOfflineFolder(folder.path());
    openMainView();
    env->drive().updatePage(13);
    QCOMPARE(view->currentPage(), MainPage::offlineSubFolders);
    QCOMPARE(view->currentPageWidget()->metaObject()->className(),
             "vexo::PatientsSubFolderListDesktop");
    env->drive().updatePage(14);
    QCOMPARE(view->currentPage(), MainPage::offlineFolderFiles);
    QCOMPARE(view->currentPageWidget()->metaObject()->className(),
             "vexo::DesktopSubFolderFilesList");
    QCOMPARE(highlighted(view->sidebar()), QStringList());
    env->drive().updatePage(1);
    QVERIFY(qobject_cast<DesktopHome*>(view->currentPageWidget()));
  }

  // The route table: every page number builds its own screen with the
  // arguments it was opened with; a page not in this build shows a
  // placeholder naming its screen; numbers without a page show home.
  void routeTableBuildsEveryPage() {
    QTemporaryDir sync;
    QVERIFY(QDir().mkpath(sync.filePath("Ann/Scans")));
    const QString record = sync.filePath("Ann");
    const QString folder = sync.filePath("Ann/Scans");
    openMainView();
    PageState& state = PageState::shared();
    const auto shown = [&] { return view->currentPageWidget(); };

    for (int number : {0, 7, 99, 1}) {
      state.setPage(number);
      QVERIFY2(qobject_cast<DesktopHome*>(shown()), qPrintable(QString::number(number)));
      QCOMPARE(view->currentPage(), MainPage::home);
    }
    state.setPage(2);
    QVERIFY(qobject_cast<DesktopPatientsList*>(shown()));
    QCOMPARE(view->currentPage(), MainPage::patientsList);
    state.setPage(6);
    QVERIFY(qobject_cast<DesktopSettingsPage*>(shown()));
    state.setPage(3);
    QVERIFY(qobject_cast<DesktopSyncScreen*>(shown()));
    QCOMPARE(view->currentPage(), MainPage::syncCentre);

    state.setPage(4);
    QVERIFY(qobject_cast<DesktopManageDiseases*>(shown()));
    state.setPage(5);
    QVERIFY(qobject_cast<DesktopManageCategory*>(shown()));
    CategoryData renal;
    renal.id = 3;
    renal.title = QStringLiteral("Renal");
    CatalogStore::shared().selectCategory(renal);
    state.open(MainPage::categoryFields);
    auto* fieldsPage = qobject_cast<DesktopManageFields*>(shown());
    QVERIFY(fieldsPage);
    QCOMPARE(fieldsPage->category(), renal);

    state.open(page_args::RecordFolders{"12/Ann", "Ann"});
    auto* recordPage = qobject_cast<DesktopPatientsDetailsFolder*>(shown());
    QVERIFY(recordPage);
    QCOMPARE(recordPage->titleText(), QStringLiteral("Ann"));
    // A folder opened without its record belongs to the record held: its
    // back leads there.
    state.open(page_args::FolderFiles{"12/Ann/Scans", "Scans"});
    auto* folderPage = qobject_cast<DesktopPatientsDetailsFiles*>(shown());
    QVERIFY(folderPage);
    QCOMPARE(folderPage->titleText(), QStringLiteral("Scans"));
    folderPage->_goBack();
    recordPage = qobject_cast<DesktopPatientsDetailsFolder*>(shown());
    QVERIFY(recordPage);
    QCOMPARE(recordPage->titleText(), QStringLiteral("Ann"));

    state.open(page_args::OfflineSubFolders{record});
    auto* subFolders = qobject_cast<PatientsSubFolderListDesktop*>(shown());
    QVERIFY(subFolders);
    QCOMPARE(subFolders->rootPath(), record);
    state.open(page_args::OfflineFolderFiles{folder, record});
    auto* files = qobject_cast<DesktopSubFolderFilesList*>(shown());
    QVERIFY(files);
    QCOMPARE(files->currentPath(), folder);
    QCOMPARE(files->backTarget(), 13);  // the record folder came along: it has a sub-folder

    // The pages still to come get their typed arguments from the table.
    QList<PageArguments> delivered;
    for (MainPage page : {MainPage::recordFolders, MainPage::folderFiles})
      routes::setPageFactoryForTest(page, [&delivered](const PageArguments& args) {
        delivered.append(args);
        return new QLabel;
      });
    state.open(page_args::RecordFolders{"12/Ann", "Ann"});
    env->drive().updatePage(12, "12/Ann/Scans", "Scans");
    for (MainPage page : {MainPage::recordFolders, MainPage::folderFiles})
      routes::setPageFactoryForTest(page, {});
    QCOMPARE(delivered.size(), 2);
    const auto* folders = std::get_if<page_args::RecordFolders>(&delivered[0]);
    QVERIFY(folders);
    QCOMPARE(folders->folderId, QStringLiteral("12/Ann"));
    QCOMPARE(folders->name, QStringLiteral("Ann"));
    const auto* folderFiles = std::get_if<page_args::FolderFiles>(&delivered[1]);
    QVERIFY(folderFiles);
    QCOMPARE(folderFiles->folderId, QStringLiteral("12/Ann/Scans"));
    QCOMPARE(folderFiles->name, QStringLiteral("Scans"));
  }

  void sidebarHighlight_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("lit");
    QTest::newRow("1") << 1 << QStringList{"Home"};
    QTest::newRow("3") << 3 << QStringList{"Cloud Sync"};
    QTest::newRow("6") << 6 << QStringList{"Settings"};
    for (int page : {0, 2, 4, 5, 7, 10, 11, 12, 13, 14, 15, 50, 51, 52})
      QTest::newRow(qPrintable(QString::number(page))) << page << QStringList{};
  }
  void sidebarHighlight() {
    QFETCH(int, page);
    QFETCH(QStringList, lit);
    openMainView();
    env->drive().updatePage(page);
    QCOMPARE(highlighted(view->sidebar()), lit);
  }

  void sidebarItemsSwitchPages() {
    openMainView();
    click(view->sidebar()->items()[2]);
    QCOMPARE(env->drive().page(), 6);
    click(view->sidebar()->items()[1]);
    QCOMPARE(env->drive().page(), 3);
    QCOMPARE(env->drive().previousPage(), 6);
    click(view->sidebar()->items()[0]);
    QCOMPARE(env->drive().page(), 1);
  }

  // A copy that fails tells the user on whatever page they are, with a way
  // to the tasks panel; the header's indicator leads there while failed
  // tasks wait (on the offline pages their own indicator does).
  void failedCopyIsToldWithAWayToThePanel() {
    messages::snackBarDurationMs() = 60000;
    openMainView();
    auto& tasks = AppStores::instance().get<BackgroundTaskManager>();
    QTemporaryDir dir;
    tasks.addUploadTasks(dir.path(), {dir.filePath("missing.pdf")});
    QWidget* snack = nullptr;
    QTRY_VERIFY((snack = nav->findChild<QWidget*>(QStringLiteral("SnackBar"))) != nullptr);
    const QString text = snack->findChild<QLabel*>(QStringLiteral("snackText"))->text();
    QVERIFY2(text.startsWith(
                 QStringLiteral("Copy of missing.pdf failed: Exception: Source file not found")),
             qPrintable(text));
    TaskIndicator* indicator = view->header()->taskIndicator();
    QVERIFY(indicator->isVisibleTo(view));
    QCOMPARE(indicator->text(), QStringLiteral("1 failed"));

    snack->findChild<QPushButton*>(QStringLiteral("snackAction"))->click();
    TasksPanelDialog* panel = nullptr;
    QTRY_VERIFY((panel = nav->findChild<TasksPanelDialog*>()) != nullptr);
    QCOMPARE(panel->badgeCounts(), QList<int>({0, 0, 1}));
    nav->pop();
    QTRY_VERIFY(!nav->findChild<TasksPanelDialog*>());
    click(indicator);
    QTRY_VERIFY(nav->findChild<TasksPanelDialog*>());
    nav->pop();

    PageState::shared().setOfflineFolder(dir.path());
    env->drive().updatePage(14);
    QVERIFY(!indicator->isVisibleTo(view));
    env->drive().updatePage(1);
    QVERIFY(indicator->isVisibleTo(view));
    tasks.clearCompleted();
    QVERIFY(!indicator->isVisibleTo(view));
  }

  // A copy that an earlier run left unfinished (its process killed) is told
  // when the view opens, naming the folder and where it went, until it is
  // dismissed; its record goes, so that the next start tells nothing.
  void unfinishedCopyIsToldAtStart() {
    QTemporaryDir usb;
    QVERIFY(QDir().mkpath(CopyRecord::folder()));
    QFile record(CopyRecord::folder() + QStringLiteral("/copy-1.json"));
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("Scans")},
                                           {QStringLiteral("source"), QStringLiteral("/r/Scans")},
                                           {QStringLiteral("destination"),
                                            usb.filePath(QStringLiteral("Scans"))}})
                     .toJson());
    record.close();
    openMainView();
    QWidget* snack = nullptr;
    QTRY_VERIFY((snack = nav->findChild<QWidget*>(QStringLiteral("SnackBar"))) != nullptr);
    QCOMPARE(snack->findChild<QLabel*>(QStringLiteral("snackText"))->text(),
             QStringLiteral("The copy of \"Scans\" into %1 did not finish. Run it again to copy "
                            "what is missing.")
                 .arg(QDir::toNativeSeparators(usb.path())));
    QCOMPARE(snack->property("snackKind").toString(), QStringLiteral("failure"));
    QVERIFY(snack->findChild<QToolButton*>(QStringLiteral("snackClose")));
    QVERIFY(QDir(CopyRecord::folder()).isEmpty());
  }

  // Below 1280 the sidebar is always collapsed; from 1280 the toggle works.
  void sidebarCollapse() {
    openMainView(1279, 720);
    QTRY_VERIFY(!view->sidebarExpanded());
    ModernSidebar* sidebar = view->sidebar();
    QVERIFY(!sidebar->isExpanded());
    QCOMPARE(sidebar->targetWidth(), 76);
    click(sidebar->collapseButton());
    QTRY_VERIFY(!view->sidebarExpanded());  // the next frame sets it back
    QVERIFY(!sidebar->isExpanded());
    QTRY_COMPARE(sidebar->currentWidth(), 76);
    QVERIFY(!sidebar->items().first()->showsLabel());

    // Widened past 1280: still collapsed until the user expands it.
    nav->resize(1400, 800);
    QTRY_COMPARE(view->width(), 1400);
    QVERIFY(!sidebar->isExpanded());
    QCOMPARE(sidebar->targetWidth(), 88);
    click(sidebar->collapseButton());
    QVERIFY(sidebar->isExpanded());
    QCOMPARE(sidebar->targetWidth(), 260);
    QTRY_COMPARE(sidebar->currentWidth(), 260);  // animated
    QVERIFY(sidebar->items().first()->showsLabel());
    click(sidebar->collapseButton());
    QTRY_COMPARE(sidebar->currentWidth(), 88);
  }

  void sidebarItemLightsUnderThePointer() {
    openMainView();
    view->toggleSidebar();  // collapsed
    SidebarItem* settings = view->sidebar()->items()[2];
    QVERIFY(!settings->isLit());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(settings, &enter);
    QVERIFY(settings->isLit());
    QVERIFY(!settings->showsLabel());
    QCOMPARE(settings->iconColor(), QColor(0x7D, 0xD3, 0xFC));
    SidebarItem* logout = view->sidebar()->logoutItem();
    QApplication::sendEvent(logout, &enter);
    QCOMPARE(logout->iconColor(), QColor(0xF8, 0x71, 0x71));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(logout, &leave);
    QVERIFY(!logout->isLit());
  }

  // The header follows the store: storage texts, and the mode switch.
  void headerStorageAndModeSwitch() {
    QTemporaryDir sync;
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath),
                                            sync.path());
    openMainView();
    ModernHeader* header = view->header();
    QTRY_COMPARE(header->storageText()->text(), QStringLiteral("0/0 GB"));
    QCOMPARE(header->storagePercent()->text(), QStringLiteral("0%"));
    QCOMPARE(header->modeText()->text(), QStringLiteral("Online"));

    click(header->modeSwitch());
    QTRY_COMPARE(header->modeText()->text(), QStringLiteral("Offline"));
    QCOMPARE(header->modeIcon()->icon(), Icon::wifiOff);
    QCOMPARE(SharedPreferences::instance().getBool(QString::fromLatin1(prefs::kDesktopOfflineMode)),
             std::optional<bool>(true));
    QVERIFY(env->drive().isOffline());
    QVERIFY(env->drive().backend() == StorageBackend::device);
    // The store's figures after the device quota: "<used>/<total> GB".
    QTRY_COMPARE(env->drive().totalStorageText(), QStringLiteral("15"));
    QCOMPARE(header->storageText()->text(),
             env->drive().usedStorageText() + QStringLiteral("/15 GB"));

    click(header->modeSwitch());
    QTRY_COMPARE(header->modeText()->text(), QStringLiteral("Online"));
    QCOMPARE(SharedPreferences::instance().getBool(QString::fromLatin1(prefs::kDesktopOfflineMode)),
             std::optional<bool>(false));
  }

  // The switch under a record's folders: the page is made again for the new
  // backend when the record is there, and home follows when it is not.
  void switchRemakesTheRecordPageForTheNewBackend() {
    QTemporaryDir sync;
    const QString record = QString::number(env->doctorId) + QStringLiteral("/Ann");
    QVERIFY(QDir().mkpath(sync.filePath(record)));
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath),
                                            sync.path());
    QStringList made;  // the backend each page was made for
    routes::setPageFactoryForTest(MainPage::recordFolders, [&](const PageArguments& args) {
      made.append(toString(env->drive().backend()));
      auto* page = new QLabel(std::get<page_args::RecordFolders>(args).folderId);
      return page;
    });
    const auto restore =
        qScopeGuard([] { routes::setPageFactoryForTest(MainPage::recordFolders, {}); });
    openMainView();
    PageState::shared().open(page_args::RecordFolders{record, QStringLiteral("Ann")});
    QCOMPARE(made, QStringList{toString(StorageBackend::cloud)});

    click(view->header()->modeSwitch());
    QTRY_COMPARE(made.size(), 2);
    QCOMPARE(made.last(), toString(StorageBackend::device));
    QCOMPARE(view->currentPage(), MainPage::recordFolders);

    // Online again: the cloud holds no such record, so home.
    click(view->header()->modeSwitch());
    QTRY_COMPARE(view->currentPage(), MainPage::home);
    QVERIFY(qobject_cast<DesktopHome*>(view->currentPageWidget()));
    QCOMPARE(made.size(), 2);
    QVERIFY(QDir(sync.filePath(record)).isEmpty());
  }

  // The stored mode is restored after the first frame.
  void modeIsRestoredWhenTheViewOpens() {
    SharedPreferences::instance().setBool(QString::fromLatin1(prefs::kDesktopOfflineMode), true);
    openMainView();
    QTRY_VERIFY(env->drive().isOffline());
    QTRY_COMPARE(view->header()->modeText()->text(), QStringLiteral("Offline"));
    auto* home = qobject_cast<DesktopHome*>(view->currentPageWidget());
    QVERIFY(home);
    QTRY_VERIFY(home->offlineView()->isVisible());
  }

  void uploadCard() {
    UploadQueueCard card;
    card.refresh({});
    QVERIFY(card.isHidden());
    UploadQueueItem first(QStringLiteral("1/Ann"), QStringLiteral("scan.pdf"),
                          QStringLiteral("/tmp/scan.pdf"));
    UploadQueueItem second(QStringLiteral("1/Ann"), QStringLiteral("x-ray.png"),
                           QStringLiteral("/tmp/x.png"));
    card.refresh({&first});
    QVERIFY(!card.isHidden());
    QCOMPARE(card.titleText(), QStringLiteral("Uploading 1 file..."));
    card.refresh({&first, &second});
    QCOMPARE(card.titleText(), QStringLiteral("Uploading 2 files..."));
    QCOMPARE(card.rows().size(), 2);
    QCOMPARE(card.rows()[0]->item(), &first);  // queue order
    first.setProgress(0.5);                    // the row follows its item by itself
    QCOMPARE(card.rows()[0]->percentText(), QStringLiteral("50%"));
    first.setProgress(0.999);
    QCOMPARE(card.rows()[0]->percentText(), QStringLiteral("99%"));
    QCOMPARE(card.width(), 320);
    // Many items: the list stops growing at 180 and scrolls.
    QList<UploadQueueItem*> many;
    std::vector<std::unique_ptr<UploadQueueItem>> items;
    for (int i = 0; i < 8; ++i) {
      items.push_back(std::make_unique<UploadQueueItem>("f", QString::number(i), "/tmp/x"));
      many << items.back().get();
    }
    card.refresh(many);
    QVERIFY(card.findChild<QScrollArea*>()->height() <= 180);
    card.refresh({});
    QVERIFY(card.isHidden());
  }

  void logoutCancelChangesNothing() {
    openMainView();
    click(view->sidebar()->logoutItem());
    auto* dialog = qobject_cast<AppConfirmDialog*>(nav->top());
    QVERIFY(dialog);
    click(dialog->cancelButton());
    QTRY_COMPARE(nav->top(), view.data());
    QVERIFY(
        SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId)).has_value());
    QVERIFY(TokenStore::instance().token().has_value());
  }

  // "Logout" leaves no preferences, no server token and the splash screen as
  // the only screen; the remembered cloud credentials stay.
  void logoutEndsTheSession() {
    env->secrets.values["desktop_fb_email"] = "doc@vexo.test";
    env->secrets.values["desktop_fb_password"] = "secret";
    QVERIFY(env->secrets.values.count("server_jwt"));
    test::LogCapture log;
    openMainView();
    click(view->sidebar()->logoutItem());
    auto* dialog = qobject_cast<AppConfirmDialog*>(nav->top());
    QVERIFY(dialog);
    click(dialog->confirmButton());
    QTRY_VERIFY(qobject_cast<Splash*>(nav->top()));
    QCOMPARE(nav->depth(), 1);
    QTRY_VERIFY(!view);
    QTRY_COMPARE(SharedPreferences::instance().keys(), QStringList());
    QVERIFY(!env->secrets.values.count("server_jwt"));
    QVERIFY(!TokenStore::instance().token().has_value() ||
            TokenStore::instance().token()->isEmpty());
    QCOMPARE(env->secrets.values["desktop_fb_email"], QStringLiteral("doc@vexo.test"));
    QTRY_VERIFY(test::cloudAuthFake().take().contains("signOut"));
    // The drive's own sign-out runs on after the splash shows; it has ended
    // when it says so.
    QTRY_VERIFY(log.contains("User signed out successfully"));
  }
};

QTEST_MAIN(MainViewTest)
#include "test_main_view.moc"
