// The sync centre screen and its cloud copy tab, against the storage stand-in.
#include <ui_engine/ui_app.h>

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "controller/drive_provider.h"
#include "controller/main_page.h"
#include "controller/wifi_sync_session.h"
#include "controls/look/messages.h"
#include "drive/drive_fixture.h"
#include "support/test_support.h"
#include "sync_centre/sync_fixture.h"
#include "utils/app_stores.h"
#include "view/routes.h"
#include "view/sync/cloud_sync_dialog.h"
#include "view/sync/cloud_sync_tab.h"
#include "view/sync/desktop_sync_screen.h"
#include "view/sync/sync_tab_view.h"
#include "view/sync/wifi_sync_tab.h"

using namespace vexo;

namespace {

// Anchored at both ends, so the label must hold exactly "Last sync: " and a date and time in the
// form 2024-01-31 09:05, with nothing before or after.
const QRegularExpression kLastSync(
    QStringLiteral("^Last sync: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));

}  // namespace

class SyncCentreTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::DriveFixture> fx;
  // Owns the page: resetting it destroys the screen, which is why cleanup() clears `screen` right
  // after.
  std::unique_ptr<ui::Navigator> nav;
  // Borrowed from `nav`; it dangles once the page is replaced, so tests that replace it set this
  // to null.
  DesktopSyncScreen* screen = nullptr;
  QString picked;  // what the directory chooser answers ("" = cancelled)
  // Counts the getDirectoryPath calls the fake chooser answered. Comparing it before and after a
  // click tells whether the chooser was really asked.
  int chooserCalls = 0;

  // The store's DriveProvider is built by the factory init() registers, from this test's fixture.
  DriveProvider& drive() { return AppStores::instance().get<DriveProvider>(); }

  // The page as the main view builds it, on a navigator `width` wide.
  void open(int width = 1280) {
    // A new navigator replaces any earlier one, and with it any earlier page.
    nav = std::make_unique<ui::Navigator>();
    // Only the width matters to the layout: the tests below show 1100 and up as wide and 1099 as
    // compact.
    nav->resize(width, 800);
    // qobject_cast yields null when the route builds some other page; QVERIFY then fails the test
    // and returns from open().
    screen = qobject_cast<DesktopSyncScreen*>(routes::makePage(MainPage::syncCentre, {}));
    QVERIFY(screen);
    nav->push(screen);
    nav->show();
    // Visibility and geometry checks below are only meaningful once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
  }

  // Null while the WiFi tab is current, since the tab view keeps only the tab on view.
  CloudSyncTab* cloudTab() { return qobject_cast<CloudSyncTab*>(screen->tabView()->current()); }
  QPushButton* startButton() {
    return test::shown<QPushButton>(screen, QStringLiteral("startButton"));
  }

  // The answer is set before the click because the fake channel reads `picked` when the chooser is
  // called. Both the call and the tab's update happen later, so each is waited for.
  void chooseFolder(const QString& path) {
    picked = path;
    const int before = chooserCalls;
    test::clickOn(test::shown<QPushButton>(screen, QStringLiteral("browseButton")));
    QTRY_COMPARE(chooserCalls, before + 1);
    QTRY_COMPARE(cloudTab()->selectedFolder(), path);
  }

  // Start, then "Start Sync" in the confirmation.
  void startCopy() {
    test::clickOn(startButton());
    QTRY_VERIFY(test::topOf<CloudSyncDialog>(*nav));
    // Clicking the dialog's own start button; its Cancel and a click outside it start nothing.
    test::clickOn(nav->top()->findChild<QPushButton*>(QStringLiteral("dialogStart")));
  }

 private slots:
  // A 60 s snack bar stays up while QTRY_COMPARE polls for its text.
  void initTestCase() { messages::snackBarDurationMs() = 60000; }

  void init() {
    // The object names the tests store begin with the same 12, and failure messages report names
    // without that "12/" part.
    fx = std::make_unique<test::DriveFixture>(12);
    // The fixture's end drops every faked channel: this one is made per test.
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [this](const QString& method, const QCborValue&) -> QCborValue {
                        // Any other method gets an empty reply.
                        if (method != QLatin1String("getDirectoryPath")) return {};
                        ++chooserCalls;
                        // A null reply stands for a cancelled chooser.
                        return picked.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(picked);
                      });
    // Reset before providing, so no store built in an earlier test survives into this one.
    AppStores::instance().reset();
    test::DriveFixture* f = fx.get();
    AppStores::instance().provide<DriveProvider>(
        [f] { return f->makeDrive(StorageBackend::cloud).release(); });
    AppStores::instance().provide<WifiSyncSession>([] { return new WifiSyncSession; });
    picked.clear();
    chooserCalls = 0;
  }

  void cleanup() {
    nav.reset();
    screen = nullptr;
    QTRY_VERIFY(!drive().isLoading());  // a copy still running ends before its stand-in goes
    AppStores::instance().reset();
    test::DriveFixture::dropConnections();
    fx.reset();
  }

  // 1100 and 1099 straddle the wide/compact boundary; 800 is well inside compact.
  void layoutFollowsWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("1100 wide") << 1100 << true;
    QTest::newRow("1099 compact") << 1099 << false;
    QTest::newRow("800 compact") << 800 << false;
  }
  void layoutFollowsWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    open(width);
    QCOMPARE(screen->width(), width);
    QCOMPARE(screen->isWide(), wide);
    QCOMPARE(bool(test::shown(screen, QStringLiteral("syncSidebar"))), wide);
    QCOMPARE(bool(test::shown(screen, QStringLiteral("syncHeader"))), wide);
    QCOMPARE(bool(test::shown(screen, QStringLiteral("compactHeader"))), !wide);
    QCOMPARE(bool(test::shown(screen, QStringLiteral("compactTabs"))), !wide);
    // The sidebar exists only in the wide layout, so its width is read only there.
    if (wide) QCOMPARE(test::shown(screen, QStringLiteral("syncSidebar"))->width(), 280);
    QCOMPARE(test::labelText(screen, QStringLiteral("headerTitle")), QStringLiteral("Cloud Sync"));
    QCOMPARE(test::labelText(screen, QStringLiteral("headerSubtitle")),
             QStringLiteral("Sync files from Firebase cloud storage"));
    QVERIFY(cloudTab());
    // The same screen narrowed changes layout.
    nav->resize(wide ? 1099 : 1100, 800);
    // The layout changes after the resize event is handled, hence the polling compare.
    QTRY_COMPARE(screen->isWide(), !wide);
    QCOMPARE(bool(test::shown(screen, QStringLiteral("syncSidebar"))), !wide);
  }

  void methodSwitchesHeaderAndHighlight_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("control");  // what is clicked for the second tab
    QTest::newRow("sidebar item") << 1280 << QStringLiteral("sidebarItem1");
    QTest::newRow("compact tab button") << 900 << QStringLiteral("tabButton1");
  }
  void methodSwitchesHeaderAndHighlight() {
    QFETCH(int, width);
    QFETCH(QString, control);
    open(width);
    // Swaps the trailing digit for 0, so "sidebarItem1" gives "sidebarItem0". This holds only for
    // single-digit indexes.
    const QString first = control.left(control.size() - 1) + QLatin1Char('0');
    QCOMPARE(test::shown(screen, first)->property("current").toBool(), true);
    test::clickOn(test::shown(screen, control));
    QCOMPARE(screen->currentIndex(), 1);
    QCOMPARE(test::labelText(screen, QStringLiteral("headerTitle")), QStringLiteral("WiFi Sync"));
    QCOMPARE(test::labelText(screen, QStringLiteral("headerSubtitle")),
             QStringLiteral("Transfer files directly over local network"));
    QCOMPARE(test::shown(screen, control)->property("current").toBool(), true);
    QCOMPARE(test::shown(screen, first)->property("current").toBool(), false);
    // Only the tab on view exists.
    QVERIFY(qobject_cast<WifiSyncTab*>(screen->tabView()->current()));
    // The cloud tab was destroyed when the WiFi tab took its place.
    QCOMPARE(screen->findChildren<CloudSyncTab*>().size(), 0);
    // The chevron belongs to sidebar items, which exist only in the wide layout.
    if (width >= 1100) {
      QVERIFY(test::shown(test::shown(screen, control), QStringLiteral("itemChevron")));
      QVERIFY(!test::shown(test::shown(screen, first), QStringLiteral("itemChevron")));
    }
  }

  void backReturnsToThePageBefore_data() {
    QTest::addColumn<int>("before");
    QTest::newRow("from the settings page's quick link") << int(MainPage::settings);
    QTest::newRow("from the sidebar on the home page") << int(MainPage::home);
  }
  void backReturnsToThePageBefore() {
    QFETCH(int, before);
    // Two page updates leave a history of `before` and then the sync centre, which Back should
    // undo.
    drive().updatePage(before);
    drive().updatePage(int(MainPage::syncCentre));
    open();
    test::clickOn(test::shown(screen, QStringLiteral("backButton")));
    QCOMPARE(drive().page(), before);
  }

  void switchingTabsDropsTheDestination() {
    open();
    QTemporaryDir target;
    chooseFolder(target.path());
    QCOMPARE(test::labelText(screen, QStringLiteral("destinationCaption")),
             QStringLiteral("Selected folder"));
    // A cancelled chooser keeps the folder.
    picked.clear();
    test::clickOn(test::shown<QPushButton>(screen, QStringLiteral("browseButton")));
    // Two calls: one from chooseFolder and this cancelled one.
    QTRY_COMPARE(chooserCalls, 2);
    QCOMPARE(cloudTab()->selectedFolder(), target.path());

    // Going to the WiFi tab and back rebuilds the cloud tab, so its chosen folder is gone.
    test::clickOn(test::shown(screen, QStringLiteral("sidebarItem1")));
    test::clickOn(test::shown(screen, QStringLiteral("sidebarItem0")));
    QVERIFY(cloudTab());
    QCOMPARE(cloudTab()->selectedFolder(), QString());
    QCOMPARE(test::labelText(screen, QStringLiteral("destinationCaption")),
             QStringLiteral("No folder selected"));
    QVERIFY(!startButton()->isEnabled());
  }

  // The start button wants a folder; the confirmation's Cancel and a click
  // outside it start nothing.
  void cloudStartNeedsAFolderAndAConfirmation() {
    // A stored object means a confirmed start would have something to list. The list count of 0
    // below therefore proves nothing started.
    fx->storage.putObject(QStringLiteral("12/Ann/a.txt"), "A");
    open();
    QVERIFY(!startButton()->isEnabled());
    // A disabled button takes the click without opening the dialog.
    test::clickOn(startButton());
    QVERIFY(!test::topOf<CloudSyncDialog>(*nav));
    QTemporaryDir target;
    chooseFolder(target.path());
    QVERIFY(startButton()->isEnabled());

    test::clickOn(startButton());
    QTRY_VERIFY(test::topOf<CloudSyncDialog>(*nav));
    QCOMPARE(test::labelText(nav->top(), QStringLiteral("dialogTitle")),
             QStringLiteral("Start Cloud Sync?"));
    QCOMPARE(test::labelText(nav->top(), QStringLiteral("dialogPath")), target.path());
    test::clickOn(nav->top()->findChild<QPushButton*>(QStringLiteral("dialogCancel")));
    QTRY_VERIFY(!test::topOf<CloudSyncDialog>(*nav));

    test::clickOn(startButton());
    QTRY_VERIFY(test::topOf<CloudSyncDialog>(*nav));
    // The point (5,5) lies outside the dialog, so it hits whatever covers the page behind it.
    QWidget* barrier = nav->childAt(QPoint(5, 5));  // outside the dialog
    QVERIFY(barrier && !nav->top()->isAncestorOf(barrier));
    // The point is mapped from navigator coordinates into the barrier's own.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(nav.get(), QPoint(5, 5)));
    QTRY_VERIFY(!test::topOf<CloudSyncDialog>(*nav));

    QVERIFY(!cloudTab()->isSyncing());
    QVERIFY(!drive().isLoading());
    QCOMPARE(fx->storage.requestCount(test::StorageStandIn::kList), 0);
    QVERIFY(QDir(target.path()).isEmpty());
    QVERIFY(!test::shown(screen, QStringLiteral("lastSyncLine")));
  }

  void cloudCopySucceeds() {
    fx->storage.putObject(QStringLiteral("12/Ann/a.txt"), "A");
    fx->storage.putObject(QStringLiteral("12/Ann/sub/b.txt"), "B");
    // No status is set, so this entry only delays b.txt, sent in chunks. The copy is then still
    // running when the veil is checked.
    test::StorageStandIn::Failure slow;  // keeps the copy running long enough to be seen
    slow.operation = test::StorageStandIn::kDownload;
    slow.name = QStringLiteral("12/Ann/sub/b.txt");
    slow.delayMs = 300;
    slow.chunked = true;
    fx->storage.addFailure(slow);
    open();
    QTemporaryDir target;
    chooseFolder(target.path());
    startCopy();
    QTRY_VERIFY(cloudTab()->isSyncing());
    QVERIFY(!startButton()->isEnabled());
    QCOMPARE(test::labelText(screen, QStringLiteral("veilText")), QStringLiteral("Syncing..."));

    QTRY_COMPARE(test::snackOn(nav.get()).text, QStringLiteral("Sync completed successfully!"));
    QCOMPARE(test::snackOn(nav.get()).kind, QStringLiteral("success"));
    QVERIFY(!cloudTab()->isSyncing());
    QVERIFY(!test::shown(screen, QStringLiteral("veil")));
    QVERIFY(startButton()->isEnabled());
    // The last sync line is written only on success; the failure tests expect it to stay hidden.
    QVERIFY(kLastSync.match(test::labelText(screen, QStringLiteral("lastSyncText"))).hasMatch());
    QFile copied(target.filePath(QStringLiteral("Ann/sub/b.txt")));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("B"));
  }

  // A copy that could not fetch every file is reported as failed, naming
  // what is missing; the last sync line stays as it was.
  void partialCopyIsAFailure() {
    // One of three files is refused with 403, which gives the "1 of 3" in the expected message.
    for (const char* name : {"12/Ann/a.txt", "12/Ann/scan.pdf", "12/Bob/b.png"})
      fx->storage.putObject(QString::fromLatin1(name), "x");
    test::StorageStandIn::Failure refused;
    refused.operation = test::StorageStandIn::kDownload;
    refused.name = QStringLiteral("12/Bob/b.png");
    refused.status = 403;
    fx->storage.addFailure(refused);
    open();
    QTemporaryDir target;
    chooseFolder(target.path());
    startCopy();
    QTRY_COMPARE(test::snackOn(nav.get()).text,
                 QStringLiteral("Sync failed: Could not copy 1 of 3 files: Bob/b.png"));
    QCOMPARE(test::snackOn(nav.get()).kind, QStringLiteral("failure"));
    QVERIFY(!test::shown(screen, QStringLiteral("lastSyncLine")));
    // One refusal does not stop the other files from being copied.
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("Ann/scan.pdf"))));
    QVERIFY(!cloudTab()->isSyncing());
  }

  // Names this system cannot hold on disk (":" or "\") are not copied: each
  // such file, and each file below such a folder, is named as missing, and
  // the copy is a failure.
  void refusedNamesAreMissingFiles() {
    // Seven objects, but the expected text counts six files. The .keep under C:x is not named. The
    // folder E\y, holding only .keep, is named once with a trailing slash.
    for (const char* name : {"12/Ann/a.txt", "12/Ann/b:c.txt", "12/Ann/d\\e.txt", "12/C:x/.keep",
                             "12/C:x/f.txt", "12/C:x/sub/g.txt", "12/E\\y/.keep"})
      fx->storage.putObject(QString::fromLatin1(name), "x");
    open();
    QTemporaryDir target;
    chooseFolder(target.path());
    startCopy();
    QTRY_COMPARE(test::snackOn(nav.get()).text,
                 QStringLiteral("Sync failed: Could not copy 5 of 6 files: Ann/b:c.txt, "
                                "Ann/d\\e.txt, C:x/f.txt, C:x/sub/g.txt, E\\y/"));
    QCOMPARE(test::snackOn(nav.get()).kind, QStringLiteral("failure"));
    QVERIFY(!test::shown(screen, QStringLiteral("lastSyncLine")));
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("Ann/a.txt"))));
    // Nothing is created for the refused folders; only Ann holds a file.
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"Ann"}));
    QCOMPARE(QDir(target.filePath(QStringLiteral("Ann")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"a.txt"}));
  }

  void failedListingShowsItsText() {
    test::StorageStandIn::Failure refused;
    // No status is set; the expected message shows the listing answered 503.
    refused.operation = test::StorageStandIn::kList;
    fx->storage.addFailure(refused);
    open();
    QTemporaryDir target;
    chooseFolder(target.path());
    startCopy();
    QTRY_VERIFY(test::snackOn(nav.get()).text.startsWith(
        QStringLiteral("Sync failed: Storage list HTTP 503")));
    QCOMPARE(test::snackOn(nav.get()).kind, QStringLiteral("failure"));
    QVERIFY(!test::shown(screen, QStringLiteral("lastSyncLine")));
  }

  // Another drive operation keeps the store busy: the tab is covered too.
  void busyDriveCoversTheTab() {
    fx->storage.putObject(QStringLiteral("12/Ann/a.txt"), "A");
    test::StorageStandIn::Failure slow;
    slow.operation = test::StorageStandIn::kDownload;
    slow.delayMs = 400;
    slow.chunked = true;
    fx->storage.addFailure(slow);
    open();
    QTemporaryDir elsewhere;
    // Started on the drive directly, not through the tab. The tab still shows the veil because the
    // drive reports it is loading.
    auto other = drive().syncCloudTreeToDesktop(elsewhere.path());
    QTRY_VERIFY(test::shown(screen, QStringLiteral("veil")));
    QCOMPARE(test::labelText(screen, QStringLiteral("veilText")), QStringLiteral("Syncing..."));
    // The veil takes the clicks meant for the controls under it.
    picked = elsewhere.path();
    QPushButton* browse = screen->findChild<QPushButton*>(QStringLiteral("browseButton"));
    QWidget* overlay = test::shown(screen, QStringLiteral("veil"));
    const QPoint spot = browse->mapToGlobal(browse->rect().center());
    // The browse button's centre lies under the veil, so the click below must land on the veil or
    // a child of it.
    QVERIFY(overlay->rect().contains(overlay->mapFromGlobal(spot)));
    QWidget* hit = nav->childAt(nav->mapFromGlobal(spot));
    QVERIFY(hit && (hit == overlay || overlay->isAncestorOf(hit)));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(spot));
    test::await(std::move(other));
    QTRY_VERIFY(!test::shown(screen, QStringLiteral("veil")));
    QCOMPARE(chooserCalls, 0);
  }

  // Leaving the page while a copy runs: the copy ends in the store and its
  // outcome is shown nowhere.
  void leavingMidCopyShowsNothing() {
    fx->storage.putObject(QStringLiteral("12/Ann/a.txt"), "A");
    test::StorageStandIn::Failure slow;
    slow.operation = test::StorageStandIn::kDownload;
    slow.delayMs = 300;
    slow.chunked = true;
    fx->storage.addFailure(slow);
    open();
    QTemporaryDir target;
    chooseFolder(target.path());
    startCopy();
    QTRY_VERIFY(drive().isLoading());
    // QPointer turns null when the replaced screen is deleted, which the next check waits for.
    QPointer<DesktopSyncScreen> page(screen);
    nav->pushReplacement(new QWidget);
    QTRY_VERIFY(!page);
    // Cleared so that cleanup() and the rest of the test never touch the deleted screen.
    screen = nullptr;
    QTRY_VERIFY(!drive().isLoading());
    // The copy still finishes writing after the page is gone.
    QTRY_VERIFY(QFile::exists(target.filePath(QStringLiteral("Ann/a.txt"))));
    QCOMPARE(test::snackOn(nav.get()).text, QString());
  }
};

// The test class is declared in this .cpp, so its moc output must be included here for Q_OBJECT to
// link.
QTEST_MAIN(SyncCentreTest)
#include "test_sync_centre.moc"
