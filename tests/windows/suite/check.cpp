// The runner's records for check.h: the cases, the failures of the case that
// runs now and the row it is checking.
#include "check.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace check {

namespace {
// The row label that Fail appends to each failure; empty means no row is active, and Row saves the
// old label and restores it on destruction, so rows nest.
std::string g_row;
}

// A function-local static, so Registration objects built during static initialization of other
// files find the vector already constructed.
std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::vector<std::string>& Failures() {
  static std::vector<std::string> failures;
  return failures;
}

void Fail(const char* file, int line, const std::string& message) {
  // Keeps only the text after the last slash or backslash; with neither present, npos + 1 wraps to
  // 0 and the whole name stays.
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

int RunCases(const std::wstring& filter) {
  int passed = 0;
  int failed = 0;
  for (const Case& test_case : Cases()) {
    const std::string name = test_case.name;
    // Each char of the name is widened to wchar_t and the filter is looked for as a case-sensitive
    // substring.
    if (!filter.empty() &&
        std::wstring(name.begin(), name.end()).find(filter) == std::wstring::npos) {
      continue;
    }
    // The failure list is shared by all cases, so it is emptied first; otherwise a case run after
    // a failing one would also be reported as failed.
    Failures().clear();
    try {
      test_case.function();
    } catch (const std::exception& error) {
      Fail(__FILE__, __LINE__, std::string("exception: ") + error.what());
    }
    if (Failures().empty()) {
      ++passed;
      std::fprintf(stdout, "PASS %s\n", name.c_str());
    } else {
      ++failed;
      std::fprintf(stdout, "FAIL %s\n", name.c_str());
      for (const std::string& failure : Failures()) {
        std::fprintf(stdout, "    %s\n", failure.c_str());
      }
    }
    std::fflush(stdout);
  }
  std::fprintf(stdout, "%d passed, %d failed\n", passed, failed);
  // A filter that matches no case gives 1, as does any failure.
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace check
