// Pictures of the main view's shell for a look, not a check: the home grid
// and its empty state, the collapsed sidebar, the filter, the dialogs and the
// offline home, at 1280 x 720 and 1920 x 1080, into VEXO_HOME_SHOTS, else
// ./home-shots. The waits let animations end; they have no signal to wait
// for. Run by hand: tools/run_manual.sh.
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include "home_fixture.h"
#include "view/home/home/desktop_home.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/home/shell/modern_sidebar.h"
#include "view/init_screen/splash.h"

using namespace vexo;

namespace {

// Clicks the centre of the widget's own rectangle with the left button and no modifier keys.
void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace

// The one test slot adds ten records, then for each window size opens a fresh main view and saves
// a series of pictures, resetting each state it changed before taking the next picture.
class MainViewScreenshots : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<ui::Navigator> nav;
  // A QPointer reads null once the view object is destroyed, instead of dangling.
  QPointer<DesktopMainView> view;

  // Each call builds a new navigator, and the assignment destroys the earlier one with whatever it
  // still shows.
  void openMainView(int width, int height) {
    nav = std::make_unique<ui::Navigator>();
    nav->resize(width, height);
    view = new DesktopMainView;
    nav->push(view);
    nav->show();
    // A zero wait still processes pending events, so the shown window gets its first layout.
    QTest::qWait(0);
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    Splash::delayMs() = 60000;
    env = std::make_unique<test::HomeEnv>();
  }
  void cleanupTestCase() {
    nav.reset();
    env.reset();
  }

  void screenshots() {
    const QString dir =
        qEnvironmentVariable("VEXO_HOME_SHOTS", QDir::currentPath() + "/home-shots");
    QDir().mkpath(dir);
    const QStringList kinds{"doctor", "personalPhotos", "research", "excel"};
    const QStringList people{"Alice Martin", "bob stone",   "Carl Jensen", "Dana White",
                             "Wedding 2023", "Eve Adams",   "Knee study",  "Ledger 2024",
                             "Frank Ocean",  "Grace Hopper"};
    // Kinds cycle every four records, so "Eve Adams" (i = 5) is personalPhotos; the phone is
    // padded to two digits, so i = 3 gives "555-0103", and i = 9 gives the date "10/3/2024".
    for (int i = 0; i < people.size(); ++i)
      env->addRecord(people[i], kinds[i % 4],
                     {{"phone_of_patient", QString("555-01%1").arg(i, 2, 10, QChar('0'))},
                      {"date_of_registration", QString("%1/3/2024").arg(i + 1)}});
    for (QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
      openMainView(size.width(), size.height());
      auto* home = qobject_cast<DesktopHome*>(view->currentPageWidget());
      // Waits until the home page has its list reply, so the first picture shows the records.
      QTRY_VERIFY(home->hasReply());
      QTest::qWait(300);
      const QString name =
          QString("%1/shell-%2x%3.png").arg(dir).arg(size.width()).arg(size.height());
      // Only this save is verified, so an unwritable folder fails the test here.
      QVERIFY(nav->grab().save(name));
      view->toggleSidebar();
      // Jumping to the animation's end makes the grab show the collapsed sidebar rather than a
      // frame of its motion.
      view->sidebar()->finishAnimation();
      QTest::qWait(300);
      nav->grab().save(
          QString("%1/shell-collapsed-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      view->toggleSidebar();
      // The filter's pictures show the sidebar open again, not a frame of
      // its animation.
      view->sidebar()->finishAnimation();
      home->setKindFilter(UseCaseType::research);
      QTest::qWait(50);
      nav->grab().save(
          QString("%1/filter-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      // Clearing the kind filter and, below, the search returns the grid to all records before the
      // dialogs are drawn over it.
      home->setKindFilter(std::nullopt);
      // The empty state: a search that finds nothing.
      home->search(QStringLiteral("zzz"));
      QTest::qWait(50);
      nav->grab().save(QString("%1/empty-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      home->search(QString());
      home->_showFilterDialog();
      QTest::qWait(50);
      nav->grab().save(
          QString("%1/filter-dialog-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      // Each dialog is popped off the navigator before the next one is opened, so no picture shows
      // two.
      nav->pop();
      home->_showUseCaseSelectionDialog();
      QTest::qWait(50);
      nav->grab().save(
          QString("%1/create-dialog-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      nav->pop();
      home->deletePatientsDialog("1", "1/Alice Martin", "Alice Martin");
      QTest::qWait(50);
      nav->grab().save(
          QString("%1/delete-dialog-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      nav->pop();
      click(view->sidebar()->logoutItem());
      QTest::qWait(50);
      nav->grab().save(
          QString("%1/logout-dialog-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      nav->pop();
      // Offline, on a sync folder.
      // A fixed folder with set dates: the offline home shows its path and
      // its folders' dates, and two runs should draw the same pictures.
      QDir sync(QDir::tempPath() + QStringLiteral("/vexo-screenshots/main-view-sync"));
      // Emptying the folder first keeps leftovers of an earlier run out, which the count of five
      // below relies on.
      sync.removeRecursively();
      const QDateTime stamp(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
      // The Ledger folder must exist before the file is opened, or the open fails; the file is
      // written empty with a fixed modification time.
      QFile csv(sync.filePath("Ledger/book.csv"));
      QDir().mkpath(sync.filePath("Ledger"));
      csv.open(QIODevice::WriteOnly);
      csv.setFileTime(stamp, QFileDevice::FileModificationTime);
      csv.close();
      for (const char* folder : {"John-12", "Wedding 2023", "Research notes", "Ledger", "Mary-7"}) {
        QDir().mkpath(sync.filePath(folder));
        // Both access and modification times are set to the stamp, and this runs after book.csv
        // was written, since writing into Ledger changes that folder's time.
        const timespec times[2] = {{stamp.toSecsSinceEpoch(), 0}, {stamp.toSecsSinceEpoch(), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(sync.filePath(folder)).constData(), times, 0);
      }
      SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath),
                                              sync.path());
      // The sync path is set before offline mode is switched on.
      test::await(env->drive().changeSwitch(true));
      // The five folders made above are expected as five offline records; this waits until the
      // home lists them.
      QTRY_COMPARE(home->offlineRecords().size(), 5);
      QTest::qWait(100);
      nav->grab().save(
          QString("%1/offline-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      // With the path removed, reading the folders again draws the home's state for an unset sync
      // folder.
      SharedPreferences::instance().remove(QString::fromLatin1(prefs::kCloudSyncPath));
      env->drive().updatePage(1);
      home->_readFolders();
      QTest::qWait(100);
      nav->grab().save(
          QString("%1/offline-unset-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      // Switching back online and dropping the navigator lets the next size start from a fresh
      // view.
      test::await(env->drive().changeSwitch(false));
      nav.reset();
      // The short wait processes pending events, including deferred deletions of the old widgets.
      QTest::qWait(20);
    }
  }
};

QTEST_MAIN(MainViewScreenshots)
#include "main_view_screenshots.moc"
