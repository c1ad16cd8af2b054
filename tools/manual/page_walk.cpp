// A window on one page of the main view, for walking a page by hand that no
// control of the shell leads to yet (pages 2 and 5, and page 4 until the
// settings page links it): the main view against an in-process backend
// stand-in with a signed-in doctor, the demo's diseases and records, opened
// on the page given. Run under a display (Xvfb) by hand:
//   QT_QPA_PLATFORM=xcb tools/run_manual.sh build-test page_walk 4
#include <QApplication>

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
