// Pictures of the diseases library (page 4) inside the main view, its
// dialogs and the disease picker, for a look, not a check: into
// VEXO_SCREENSHOT_DIR, else ./diseases-shots. The waits let animations end;
// they have no signal to wait for. Run by hand: tools/run_manual.sh.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "controls/custom_drop_down_with_search.h"
#include "home_fixture.h"
#include "view/diseases/desktop_diseases_card.h"
#include "view/diseases/desktop_manage_diseases.h"
#include "view/home/shell/desktop_main_view.h"

using namespace vexo;

class DiseasesScreenshots : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  QString dir;

  void save(QWidget& w, const QString& name) {
    QTest::qWait(400);  // a picture: animations have no end signal to wait for
    w.grab().save(dir + "/" + name + ".png");
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    env = std::make_unique<test::HomeEnv>();
    // Rows carry set dates, so that two runs draw the same pictures.
    env->backend.setClock(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
    dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/diseases-shots");
    QDir().mkpath(dir);
  }
  void cleanupTestCase() { env.reset(); }

  void screenshots() {
    for (const char* t : {"Diabetes", "Asthma", "Hypertension",
                          "Chronic obstructive pulmonary "
                          "disease with a rather long name",
                          "Migraine", "Gout"})
      env->backend.addDisease(env->doctorId, QString::fromUtf8(t));
    ui::Navigator nav;
    nav.resize(1280, 720);
    auto* view = new DesktopMainView;
    nav.push(view);
    nav.show();
    env->drive().updatePage(4);
    QTRY_VERIFY_WITH_TIMEOUT(nav.findChild<DesktopManageDiseases*>(), 10000);
    auto* page = nav.findChild<DesktopManageDiseases*>();
    QTRY_VERIFY_WITH_TIMEOUT(page->diseaseReply().has_value(), 10000);
    save(nav, "1-library");
    QTest::keyClicks(page->searchBox(), "  DIA");
    save(nav, "2-search");
    QTest::keyClicks(page->searchBox(), "zz");
    save(nav, "3-no-match");
    page->searchBox()->clear();
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    save(nav, "4-add-dialog");
    nav.pop();
    QTRY_VERIFY_WITH_TIMEOUT(page->diseaseReply().has_value(), 10000);
    QTest::mouseClick(page->cards().first()->deleteButton(), Qt::LeftButton);
    save(nav, "5-delete-dialog");
    nav.dismissTop();
    nav.pop();

    // The picker in a form-like column.
    QWidget form;
    form.resize(490, 600);
    auto* column = new QVBoxLayout(&form);
    column->setContentsMargins(24, 24, 24, 24);
    const QList<Disease> items = {[] {
      QList<Disease> out;
      for (const char* t : {"Diabetes", "Asthma", "Type 2 Diabetes", "Hypertension", "Migraine"}) {
        Disease d;
        d.id = out.size() + 1;
        d.title = QString::fromUtf8(t);
        out.append(d);
      }
      return out;
    }()};
    auto* picker = new CustomDropDownWithSearch([items] { return items; }, std::nullopt,
                                                [](const Disease&) {}, [] {}, &form);
    column->addWidget(picker);
    column->addStretch(1);
    form.show();
    save(form, "6-picker-closed");
    picker->toggle();
    save(form, "7-picker-open");
    QTest::keyClicks(picker->searchInput(), "dia");
    save(form, "8-picker-search");
    picker->closePanel();
  }
};

QTEST_MAIN(DiseasesScreenshots)
#include "diseases_screenshots.moc"
