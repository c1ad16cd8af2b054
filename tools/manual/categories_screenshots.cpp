// Pictures of the categories page (5) and a category's fields page (51)
// inside the main view, with their dialogs, for a look, not a check: into
// VEXO_SCREENSHOT_DIR, else ./categories-shots. The waits let animations
// end; they have no signal to wait for. Run by hand: tools/run_manual.sh.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "home_fixture.h"
#include "view/categories/desktop_category_card.h"
#include "view/categories/desktop_category_field_card.h"
#include "view/categories/desktop_manage_category.h"
#include "view/categories/desktop_manage_fields.h"
#include "view/home/shell/desktop_main_view.h"

using namespace vexo;

class CategoriesScreenshots : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  QString dir;

  // Clicks the first child button of the top widget labelled Cancel. If there is none, nothing
  // happens and the dialog stays up.
  static void cancelTop(ui::Navigator& nav) {
    for (QAbstractButton* b : nav.top()->findChildren<QAbstractButton*>())
      if (b->text() == QStringLiteral("Cancel")) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
  }
  void save(QWidget& w, const QString& name) {
    QTest::qWait(400);  // a picture: animations have no end signal to wait for
    w.grab().save(dir + "/" + name + ".png");
  }

 private slots:
  // setUpHomeTests runs before HomeEnv is built, and the backend clock is set before any row is
  // added.
  void initTestCase() {
    test::setUpHomeTests();
    env = std::make_unique<test::HomeEnv>();
    // Rows carry set dates, so that two runs draw the same pictures.
    env->backend.setClock(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
    dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/categories-shots");
    QDir().mkpath(dir);
  }
  // The environment is released after the last slot, when QTest has run initTestCase and then
  // screenshots.
  void cleanupTestCase() { env.reset(); }

  void screenshots() {
    // The first nonzero id returned (Cardiology's) is kept; a zero id would be skipped by the
    // check below.
    qint64 first = 0;
    for (const char* t : {"Cardiology", "Diabetes clinic", "Renal", "Paediatrics"}) {
      const qint64 id = env->backend.addCategory(env->doctorId, QString::fromUtf8(t));
      if (!first) first = id;
    }
    // The fields go on that first category, so its fields page has cards to draw.
    for (const char* t : {"Blood pressure", "Heart rate", "Cholesterol"})
      env->backend.addCategoryField(first, QString::fromUtf8(t));
    ui::Navigator nav;
    nav.resize(1280, 720);
    auto* view = new DesktopMainView;
    nav.push(view);
    nav.show();
    // Page 5 is the categories page; the main view builds it, so it is found with findChild rather
    // than constructed here.
    env->drive().updatePage(5);
    QTRY_VERIFY_WITH_TIMEOUT(nav.findChild<DesktopManageCategory*>(), 10000);
    auto* page = nav.findChild<DesktopManageCategory*>();
    QTRY_VERIFY_WITH_TIMEOUT(page->categoryReply().has_value(), 10000);
    save(nav, "1-categories");
    // None of the four names contains "zz", which gives the no-match picture.
    QTest::keyClicks(page->searchBox(), "zz");
    save(nav, "2-no-match");
    page->searchBox()->clear();
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    save(nav, "3-add-dialog");
    cancelTop(nav);
    // The navigator's top returning to the main view shows the dialog has closed before the next
    // click.
    QTRY_VERIFY_WITH_TIMEOUT(nav.top() == view, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->cards().isEmpty(), 10000);
    QTest::mouseClick(page->cards().first()->deleteButton(), Qt::LeftButton);
    save(nav, "4-delete");
    cancelTop(nav);
    QTRY_VERIFY_WITH_TIMEOUT(nav.top() == view, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->cards().isEmpty(), 10000);

    // The card is found by its category id rather than its place in the list.
    DesktopCategoryCard* card = nullptr;
    for (DesktopCategoryCard* c : page->cards())
      if (c->category().id == first) card = c;
    QVERIFY(card);
    // Clicking the card body opens its fields page, as the following wait for DesktopManageFields
    // shows.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, card->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(nav.findChild<DesktopManageFields*>(), 10000);
    auto* fields = nav.findChild<DesktopManageFields*>();
    QTRY_VERIFY_WITH_TIMEOUT(fields->fieldReply().has_value(), 10000);
    save(nav, "5-fields");
    QTest::mouseClick(fields->addButton(), Qt::LeftButton);
    save(nav, "6-add-filed");
    cancelTop(nav);
    QTRY_VERIFY_WITH_TIMEOUT(nav.top() == view, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!fields->cards().isEmpty(), 10000);
    // The edit dialog is left open; the slot ends with it showing.
    QTest::mouseClick(fields->cards().first()->editButton(), Qt::LeftButton);
    save(nav, "7-edit-field");
  }
};

QTEST_MAIN(CategoriesScreenshots)
#include "categories_screenshots.moc"
