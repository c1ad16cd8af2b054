// One opening of the home grid against a backend stand-in in another
// process (home_grid_standin): from the page's opening and from the list
// reply's arrival to the grid's first drawn frame with cards, and the
// longest interval between two firings of a 10 ms timer on the UI thread
// from the opening until a quarter second after that frame.
//
//   home_grid_bench <origin> <doctor id> <token> <records>
//
// Prints one line of JSON for the script (tools/bench_home_grid.py).
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "home_fixture.h"
#include "services/api/network_client.h"
#include "services/api/network_manager.h"
#include "services/auth/token_store.h"
#include "utils/app_stores.h"
#include "utils/trusted_network.h"
#include "view/home/home/card_grid_view.h"
#include "view/home/home/desktop_home.h"

using namespace vexo;

namespace {

// The longest interval between two firings of a 10 ms timer.
class GapWatch : public QObject {
 public:
  GapWatch() {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = clock_.nsecsElapsed();
      worst_ = qMax(worst_, now - last_);
      last_ = now;
    });
  }
  void start() {
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double worstMs() const { return double(worst_) / 1e6; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 worst_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 5) {
    std::fprintf(stderr, "usage: home_grid_bench <origin> <doctor id> <token> <records>\n");
    return 2;
  }
  const QString baseUrl = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  const qint64 doctorId = QByteArray(argv[2]).toLongLong();
  const QString token = QString::fromLocal8Bit(argv[3]);
  const int records = std::atoi(argv[4]);

  // The app's stores as the main view has them, against the stand-in.
  test::setUpHomeTests();
  test::FakeSecretStore secrets;
  auto* network = new TrustedNetworkAccessManager;
  setAppNetworkManager(network);
  NetworkClient client(baseUrl);
  NetworkManager manager(&client);
  test::provideHomeStores(&manager, doctorId, token);

  ui::Navigator nav;
  nav.resize(1280, 720);
  nav.push(new QWidget);
  nav.show();
  QCoreApplication::processEvents();

  GapWatch gaps;
  QElapsedTimer clock;
  double replyAt = -1;
  double frameAt = -1;
  int shown = 0;
  gaps.start();
  clock.start();
  auto* page = new DesktopHome;
  QObject::connect(page, &DesktopHome::recordsReplyArrived, page,
                   [&] { replyAt = double(clock.nsecsElapsed()) / 1e6; });
  QObject::connect(page->grid(), &CardGridView::painted, page, [&](int cards) {
    if (replyAt >= 0 && cards > 0 && frameAt < 0) {
      frameAt = double(clock.nsecsElapsed()) / 1e6;
      shown = page->grid()->count();
    }
  });
  nav.push(page);
  while (frameAt < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // What follows the first frame on the UI thread counts too.
  bool settled = false;
  QTimer::singleShot(250, &nav, [&] { settled = true; });
  while (!settled) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf(
      "{\"records\": %d, \"shown\": %d, \"open_to_frame_ms\": %.1f, \"reply_ms\": %.1f, "
      "\"reply_to_frame_ms\": %.1f, \"worst_gap_ms\": %.1f}\n",
      records, shown, frameAt, replyAt, frameAt - replyAt, gaps.worstMs());
  std::fflush(stdout);
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete network;
  setAppNetworkManager(nullptr);
  AppStores::instance().reset();
  TokenStore::instance().resetForTest();
  return shown == records ? 0 : 1;
}
