// A window on one page of the main view, for walking a page by hand that no
// control of the shell leads to yet (pages 2 and 5, and page 4 until the
// settings page links it; page 5 has two categories, one with three fields
// and two records): the main view against an in-process backend
// stand-in with a signed-in doctor, the demo's diseases and records, opened
// on the page given. Run under a display (Xvfb) by hand:
//   QT_QPA_PLATFORM=xcb tools/run_manual.sh build-test page_walk 4
#include <QApplication>
#include <QJsonArray>

#include "home_fixture.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/init_screen/splash.h"

using namespace vexo;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int page = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4;
  test::setUpHomeTests();
  Splash::delayMs() = 60000;
  test::HomeEnv env;
  for (const char* title : {"Diabetes", "Asthma", "Hypertension", "Migraine"})
    env.backend.addDisease(env.doctorId, QString::fromLatin1(title));
  env.addRecord(QStringLiteral("John Carter"), QStringLiteral("doctor"),
                {{"phone_of_patient", QStringLiteral("5550100")},
                 {"date_of_registration", QStringLiteral("3/2/2024")}});
  env.addRecord(QStringLiteral("Insulin Study"), QStringLiteral("research"), {});
  // A category with its fields and records, for the categories pages and
  // their export.
  const qint64 cardiology = env.backend.addCategory(env.doctorId, QStringLiteral("Cardiology"));
  env.backend.addCategory(env.doctorId, QStringLiteral("Renal"));
  QJsonArray fields;
  for (const char* title : {"Blood pressure", "Heart rate", "Cholesterol"}) {
    const qint64 id = env.backend.addCategoryField(cardiology, QString::fromLatin1(title));
    fields.append(QJsonObject{{"id", id}, {"type", "text"}});
  }
  const QList<QStringList> values = {{"120/80", "72", "5.2"}, {"135/85", "88", "=6.1"}};
  int n = 0;
  for (const char* name : {"Ann Lee", "Bob Stone"}) {
    QJsonArray data;
    for (int k = 0; k < fields.size(); ++k) {
      QJsonObject entry = fields[k].toObject();
      entry.insert("text", values[n][k]);
      data.append(entry);
    }
    env.addRecord(QString::fromLatin1(name), QStringLiteral("doctor"),
                  {{"category_id", cardiology},
                   {"category_data", data},
                   {"phone_of_patient", QStringLiteral("555010%1").arg(n)},
                   {"sex", n ? QStringLiteral("Male") : QStringLiteral("Female")},
                   {"age", 40 + n},
                   {"date_of_registration", QStringLiteral("3/2/2024")}});
    ++n;
  }

  ui::Navigator nav;
  nav.setWindowTitle(QStringLiteral("VEXO - Case Vault"));
  nav.resize(1280, 720);
  nav.move(10, 10);
  auto* view = new DesktopMainView;
  nav.push(view);
  nav.show();
  AppStores::instance().get<DriveProvider>().updatePage(page);
  return app.exec();
}
