// Pictures of the four record forms for a look, not a check: add and edit,
// empty and with their messages, the date picker, into VEXO_ENTRY_SHOTS, else
// ./entry-shots. The waits let animations end; they have no signal to wait
// for. Run by hand: tools/run_manual.sh.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "controls/date_picker.h"
#include "controls/kit_button.h"
#include "home_fixture.h"
#include "view/entry/desktop_add_excel.h"
#include "view/entry/desktop_add_patients.h"
#include "view/entry/desktop_add_personal_photos.h"
#include "view/entry/desktop_add_research.h"
#include "view/entry/labelled_input.h"
#include "view/routes.h"

using namespace vexo;

class EntryScreenshots : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  std::unique_ptr<ui::Navigator> nav;
  QString dir;

  QWidget* open(UseCaseType kind, const std::optional<ListPatientsResponseDatum>& record) {
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 800);
    auto* page = new QWidget;
    nav->push(page);
    nav->show();
    routes::showEntryForm(page, kind, record);
    QTest::qWait(300);
    return nav->top();
  }
  void shoot(const QString& name) {
    QTest::qWait(300);
    nav->grab().save(dir + "/" + name + ".png");
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    env = std::make_unique<test::HomeEnv>();
    // Rows carry set dates, so that two runs draw the same pictures.
    env->backend.setClock(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
    env->backend.addDisease(env->doctorId, "Flu");
    dir = qEnvironmentVariable("VEXO_ENTRY_SHOTS", QDir::currentPath() + "/entry-shots");
    QDir().mkpath(dir);
  }
  void cleanupTestCase() {
    nav.reset();
    env.reset();
  }

  void screenshots() {
    const auto record = ListPatientsResponseDatum::fromJson(
        json::parse(R"({"id": 3, "name_of_patient": "Ann Lee", "phone_of_patient": "0123456789",
                        "date_of_registration": "5/3/2024", "age": 40, "sex": "Female",
                        "folder_id": "1/Ann Lee",
                        "category_data": [{"id": 0, "text": "Name"}, {"id": 1, "text": "Age"}]})")
            .toObject());
    for (UseCaseType kind : {UseCaseType::doctor, UseCaseType::research,
                             UseCaseType::personalPhotos, UseCaseType::excel}) {
      const QString name = routes::entryFormName(kind);
      QWidget* dialog = open(kind, std::nullopt);
      shoot(name + "-add");
      if (auto* b = dialog->findChild<KitButton*>("submitButton")) {
        QTest::mouseClick(b, Qt::LeftButton);
        shoot(name + "-messages");
      }
      open(kind, record);
      shoot(name + "-edit");
    }
    // The calendar.
    open(UseCaseType::personalPhotos, record);
    auto picked =
        date_picker::pick(nav->top(), QDate(2000, 1, 1), QDate(2101, 1, 1), QDate(2024, 3, 5));
    shoot("DatePicker");
    nav->pop();
    test::await(std::move(picked));
  }
};

QTEST_MAIN(EntryScreenshots)
#include "entry_screenshots.moc"
