// A copy that is killed on its way, as a crash or a power cut ends one: it
// copies SOURCE to TARGET through the app's copy engine, says "copying" once
// part of it is written, and then waits on its standard input for as long as
// it runs. Whoever started it kills it there. LEDGER: the writers' ledger of
// the test that started it.
//
//   vexo_copy_until_killed SOURCE TARGET LEDGER
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "services/storage/device_tree.h"
#include "utils/files/atomic_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET LEDGER\n", argv[0]);
    return 2;
  }
  vexo::AtomicFile::setLedgerFolder(QString::fromLocal8Bit(argv[3]));
  vexo::device_tree::CopyHooks hooks;
  hooks.chunkSize = 64 * 1024;
  int chunks = 0;
  hooks.beforeChunk = [&chunks](const QString&) {
    if (++chunks != 3) return;
    std::fputs("copying\n", stdout);
    std::fflush(stdout);
    // Held here until killed; a closed input ends the program without
    // finishing the copy or cleaning up.
    std::string line;
    std::getline(std::cin, line);
    std::_Exit(3);
  };
  try {
    vexo::device_tree::copyFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                hooks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
