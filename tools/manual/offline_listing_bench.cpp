// Opens the offline folder files page on a folder of many files, and the
// offline sub-folder page on a record folder of as many sub-folders, and
// measures the longest stretch during which the event loop did not run
// while each page loads and draws its first rows.
//
//   offline_listing_bench [entries]     (default 10000)
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "support/test_support.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"

using namespace vexo;

namespace {

// Records the longest interval between two turns of the event loop.
class GapWatch : public QObject {
 public:
  GapWatch() {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = clock_.nsecsElapsed();
      worst_ = qMax(worst_, now - last_);
      last_ = now;
    });
  }
  void start() {
    worst_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double worstMs() {
    timer_.stop();
    return double(worst_) / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 worst_ = 0;
};

// Runs the event loop until `done` holds, then a little longer so that the
// first rows are drawn; gives the milliseconds until `done` held.
template <class Done>
double runUntil(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  QElapsedTimer tail;
  tail.start();
  while (tail.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return ms;
}

template <class Page, class Loaded>
void measure(const char* label, DriveProvider& drive, BackgroundTaskManager& tasks,
             ui::Navigator& nav, Loaded loaded) {
  GapWatch gaps;
  gaps.start();
  Page* page = nullptr;
  QTimer::singleShot(0, &nav, [&] {
    if constexpr (std::is_same_v<Page, PatientsSubFolderListDesktop>)
      page = new Page(drive, tasks, page_args::OfflineSubFolders{drive.offlinePatientFolder()});
    else
      page = new Page(
          drive, tasks,
          page_args::OfflineFolderFiles{drive.offlineFolder(), drive.offlinePatientFolder()});
    nav.pushReplacement(page);
  });
  const double ms = runUntil([&] { return page && loaded(page); });
  std::printf("%-28s loaded in %8.1f ms, longest event-loop gap %7.1f ms\n", label, ms,
              gaps.worstMs());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  test::isolateUserFiles();
  QTemporaryDir dir;
  const QString files = dir.filePath(QStringLiteral("Case"));
  const QString record = dir.filePath(QStringLiteral("Record"));
  QDir().mkpath(files);
  QDir().mkpath(record);
  for (int i = 0; i < count; ++i) {
    // Mixed case so that the sort has work to do; no images, so that the
    // listing alone is measured.
    QFile f(QStringLiteral("%1/%2 scan_%3.pdf")
                .arg(files, i % 2 ? QStringLiteral("Knee") : QStringLiteral("chest"))
                .arg((i * 7919) % count, 5, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("x");
    QDir().mkpath(QStringLiteral("%1/Visit %2").arg(record).arg((i * 7919) % count));
  }
  std::printf("%d entries\n", count);

  DriveProvider drive;
  BackgroundTaskManager tasks;
  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.push(new QWidget);
  nav.show();

  PageState::shared().setOfflineFolder(files);
  measure<DesktopSubFolderFilesList>("files page (14)", drive, tasks, nav,
                                     [](DesktopSubFolderFilesList* p) { return !p->isLoading(); });
  PageState::shared().setOfflineRecordFolder(record);
  measure<PatientsSubFolderListDesktop>(
      "sub-folder page (13)", drive, tasks, nav,
      [](PatientsSubFolderListDesktop* p) { return !p->isLoading(); });
  return 0;
}
