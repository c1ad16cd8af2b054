// Runs the cases of the Windows suite and prints "N passed, N failed".
//
// vexo_host_tests.exe WORK_FOLDER [NAME_PART]
//   WORK_FOLDER  where the cases install and start copies of the program
//   NAME_PART    runs only the cases whose name contains it
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "check.h"
#include "program_run.h"

namespace check {

namespace {
std::string g_row;
}

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::vector<std::string>& Failures() {
  static std::vector<std::string> failures;
  return failures;
}

void Fail(const char* file, int line, const std::string& message) {
  std::string where = file;
  where = where.substr(where.find_last_of("/\\") + 1);
  std::string text = where + ":" + std::to_string(line) + ": " + message;
  if (!g_row.empty()) {
    text += " [" + g_row + "]";
  }
  Failures().push_back(text);
}

Row::Row(std::string name) : previous_(g_row) { g_row = std::move(name); }

Row::~Row() { g_row = previous_; }

const std::string& CurrentRow() { return g_row; }

}  // namespace check

int wmain(int argc, wchar_t** argv) {
  // Plain "\n" line ends, whatever reads the output.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 2) {
    std::fprintf(stdout, "usage: vexo_host_tests WORK_FOLDER [NAME_PART]\n");
    return 2;
  }
  SetWorkFolder(argv[1]);
  const std::wstring filter = argc > 2 ? argv[2] : L"";

  int passed = 0;
  int failed = 0;
  for (const check::Case& test_case : check::Cases()) {
    const std::string name = test_case.name;
    if (!filter.empty() &&
        std::wstring(name.begin(), name.end()).find(filter) == std::wstring::npos) {
      continue;
    }
    check::Failures().clear();
    try {
      test_case.function();
    } catch (const std::exception& error) {
      check::Fail(__FILE__, __LINE__, std::string("exception: ") + error.what());
    }
    if (check::Failures().empty()) {
      ++passed;
      std::fprintf(stdout, "PASS %s\n", name.c_str());
    } else {
      ++failed;
      std::fprintf(stdout, "FAIL %s\n", name.c_str());
      for (const std::string& failure : check::Failures()) {
        std::fprintf(stdout, "    %s\n", failure.c_str());
      }
    }
    std::fflush(stdout);
  }
  std::fprintf(stdout, "%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
