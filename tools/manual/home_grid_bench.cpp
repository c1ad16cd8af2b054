// One opening of the home grid against a backend stand-in in another
// process (home_grid_standin): from the page's opening and from the list
// reply's first byte (its head, as the request layer receives it, on
// whichever thread) to the grid's first drawn frame with cards, and the
// longest interval between two firings of a 10 ms timer on the UI thread
// from the opening until a quarter second after that frame (and the UI
// thread's CPU time in that interval), also apart for the page's opening,
// the wait for the reply and what follows its first byte. The times from
// the first byte to the decoded list reaching the page and to the grid
// taking the sorted list are given apart.
//
//   home_grid_bench <origin> <doctor id> <token> <records>
//
// Prints one line of JSON for the script (tools/bench_home_grid.py).
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

#include "controller/record_save.h"
#include "controls/card_grid_view.h"
#include "home_fixture.h"
#include "services/api/http_request.h"
#include "services/api/network_client.h"
#include "services/api/network_manager.h"
#include "services/auth/token_store.h"
#include "utils/app_stores.h"
#include "utils/trusted_network.h"
#include "view/home/home/desktop_home.h"

using namespace vexo;

namespace {

// CPU time of the calling thread, in ns.
qint64 threadCpuNs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Every interval between two firings of a 10 ms timer on the UI thread,
// with the thread's CPU time in it (far less than the interval when the
// thread waited: for the processor of a loaded machine, say).
class GapWatch : public QObject {
 public:
  struct Gap {
    double endMs = 0;
    double ms = 0;
    double cpuMs = 0;
  };
  explicit GapWatch(const QElapsedTimer& clock) : clock_(clock) {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const double now = double(clock_.nsecsElapsed()) / 1e6;
      const double cpu = double(threadCpuNs()) / 1e6;
      gaps_.push_back({now, now - last_, cpu - lastCpu_});
      last_ = now;
      lastCpu_ = cpu;
    });
  }
  void start() {
    last_ = double(clock_.nsecsElapsed()) / 1e6;
    lastCpu_ = double(threadCpuNs()) / 1e6;
    timer_.start();
  }
  // When the first interval that ended after `t` ended.
  double firstEndAfter(double t) const {
    for (const Gap& gap : gaps_)
      if (gap.endMs > t) return gap.endMs;
    return t;
  }
  // The longest interval that ended in [from, to).
  Gap worst(double from, double to) const {
    Gap out;
    for (const Gap& gap : gaps_)
      if (gap.endMs >= from && gap.endMs < to && gap.ms > out.ms) out = gap;
    return out;
  }

 private:
  const QElapsedTimer& clock_;
  QTimer timer_;
  std::vector<Gap> gaps_;
  double last_ = 0;
  double lastCpu_ = 0;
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

  // As in the app, where the sign-in and the main view came first: the
  // backend client has made a request and text has been drawn, so that the
  // figures leave out the process's first network request and first text.
  test::await(record_save::reloadDiseases());
  ui::Navigator nav;
  nav.resize(1280, 720);
  auto* before = new QLabel(QStringLiteral("Dr. Who — Patients, Events, Research, Spreadsheets"));
  nav.push(before);
  nav.show();
  nav.repaint();
  QCoreApplication::processEvents();

  QElapsedTimer clock;
  GapWatch gaps(clock);
  // The list reply's first byte, as the thread that receives it sees it.
  std::atomic<double> firstByteAt{-1};
  http::setWatch({.onStart = {},
                  .onHead =
                      [&](const QUrl& url) {
                        if (!url.path().endsWith(QLatin1String("/list-patient/"))) return;
                        double none = -1;
                        firstByteAt.compare_exchange_strong(none,
                                                            double(clock.nsecsElapsed()) / 1e6);
                      },
                  .onEnd = {}});
  double replyAt = -1;
  double modelAt = -1;
  double frameAt = -1;
  int shown = 0;
  clock.start();
  gaps.start();
  auto* page = new DesktopHome;
  const double builtAt = double(clock.nsecsElapsed()) / 1e6;
  QObject::connect(page, &DesktopHome::recordsReplyArrived, page,
                   [&] { replyAt = double(clock.nsecsElapsed()) / 1e6; });
  QObject::connect(page, &DesktopHome::recordsShown, page, [&] {
    if (replyAt >= 0 && modelAt < 0) modelAt = double(clock.nsecsElapsed()) / 1e6;
  });
  QObject::connect(page->grid(), &CardGridView::painted, page, [&](int cards) {
    if (firstByteAt >= 0 && replyAt >= 0 && cards > 0 && frameAt < 0) {
      frameAt = double(clock.nsecsElapsed()) / 1e6;
      shown = page->grid()->count();
    }
  });
  nav.push(page);
  // A reply that never comes (a stand-in gone) ends the run as a failure.
  QTimer::singleShot(120000, &nav, [] {
    std::fprintf(stderr, "home_grid_bench: no frame within two minutes\n");
    std::exit(1);
  });
  while (frameAt < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // What follows the first frame on the UI thread counts too.
  bool settled = false;
  QTimer::singleShot(250, &nav, [&] { settled = true; });
  while (!settled) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  http::setWatch({});
  // The longest gaps: in all, while the page opened (its building and
  // first drawing, until the request was on its way), while it waited for
  // the reply, and from the reply's first byte on (its transfer, decoding,
  // sorting and the first frame of cards).
  const double end = double(clock.nsecsElapsed()) / 1e6 + 1;
  const double firstByte = firstByteAt;
  const GapWatch::Gap all = gaps.worst(0, end);
  const double opened = gaps.firstEndAfter(builtAt) + 0.001;
  const GapWatch::Gap opening = gaps.worst(0, opened);
  const GapWatch::Gap waiting = gaps.worst(opened, firstByte);
  const GapWatch::Gap after = gaps.worst(firstByte, end);
  std::printf(
      "{\"records\": %d, \"shown\": %d, \"built_ms\": %.1f, \"open_to_frame_ms\": %.1f, "
      "\"first_byte_ms\": %.1f, \"first_byte_to_list_ms\": %.1f, "
      "\"first_byte_to_model_ms\": %.1f, \"first_byte_to_frame_ms\": %.1f, "
      "\"worst_gap_ms\": %.1f, \"worst_gap_cpu_ms\": %.1f, \"worst_gap_end_ms\": %.1f, "
      "\"opening_gap_ms\": %.1f, \"opening_gap_cpu_ms\": %.1f, \"waiting_gap_ms\": %.1f, "
      "\"after_first_byte_gap_ms\": %.1f, \"after_first_byte_gap_cpu_ms\": %.1f}\n",
      records, shown, builtAt, frameAt, firstByte, replyAt - firstByte, modelAt - firstByte,
      frameAt - firstByte, all.ms, all.cpuMs, all.endMs, opening.ms, opening.cpuMs, waiting.ms,
      after.ms, after.cpuMs);
  std::fflush(stdout);
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete network;
  setAppNetworkManager(nullptr);
  AppStores::instance().reset();
  TokenStore::instance().resetForTest();
  return shown == records ? 0 : 1;
}
