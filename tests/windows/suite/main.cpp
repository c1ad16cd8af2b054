// Runs the cases of the Windows suite and prints "N passed, N failed".
//
// vexo_host_tests.exe WORK_FOLDER [NAME_PART]
//   WORK_FOLDER  where the cases install and start copies of the program
//   NAME_PART    runs only the cases whose name contains it
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "check.h"
#include "program_run.h"

int wmain(int argc, wchar_t** argv) {
  // Plain "\n" line ends, whatever reads the output.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 2) {
    std::fprintf(stdout, "usage: vexo_host_tests WORK_FOLDER [NAME_PART]\n");
    return 2;
  }
  SetWorkFolder(argv[1]);
  const std::wstring filter = argc > 2 ? argv[2] : L"";

  return check::RunCases(filter);
}
