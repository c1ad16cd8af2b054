// A copy that is killed on its way, as a crash or a power cut ends one: it
// copies SOURCE to TARGET through the app's copy engine, says "copying" once
// part of it is written, and then waits on its standard input for as long as
// it runs. Whoever started it kills it there. LEDGER: the writers' ledger of
// the test that started it.
//
//   vexo_copy_until_killed SOURCE TARGET LEDGER
//
// With --task, the copy is a copy task of the app's own store, which copies
// SOURCE (a file or a folder) into the folder TARGET and records it in the
// copy records' folder COPIES while it runs.
//
//   vexo_copy_until_killed --task SOURCE TARGET LEDGER COPIES
#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "controller/background_task_manager.h"
#include "services/storage/device_tree.h"
#include "utils/files/atomic_file.h"

namespace {

// Before the chunk numbered `chunk` (from 1): the third says "copying" and
// holds there.
void holdAtThirdChunk(int chunk) {
  if (chunk != 3) return;
  std::fputs("copying\n", stdout);
  std::fflush(stdout);
  // Held here until killed; a closed input ends the program without
  // finishing the copy or cleaning up.
  std::string line;
  std::getline(std::cin, line);
  std::_Exit(3);
}

int copyTask(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vexo::AtomicFile::setLedgerFolder(QString::fromLocal8Bit(argv[4]));
  vexo::CopyRecord::setFolder(QString::fromLocal8Bit(argv[5]));
  vexo::BackgroundTaskManager tasks;
  tasks.setChunkSize(64 * 1024);
  auto chunks = std::make_shared<std::atomic<int>>(0);
  tasks.setChunkGate([chunks](const QString&) { holdAtThirdChunk(++*chunks); });
  QObject::connect(&tasks, &vexo::BackgroundTaskManager::changed, &app, [&tasks] {
    if (!tasks.hasActiveTasks()) QCoreApplication::exit(tasks.failedTasks().isEmpty() ? 0 : 1);
  });
  tasks.addDownloadTasks(QString::fromLocal8Bit(argv[3]), {QString::fromLocal8Bit(argv[2])});
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--task") == 0) return copyTask(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET LEDGER\n", argv[0]);
    return 2;
  }
  vexo::AtomicFile::setLedgerFolder(QString::fromLocal8Bit(argv[3]));
  vexo::device_tree::CopyHooks hooks;
  hooks.chunkSize = 64 * 1024;
  int chunks = 0;
  hooks.beforeChunk = [&chunks](const QString&) { holdAtThirdChunk(++chunks); };
  try {
    vexo::device_tree::copyFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                hooks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
