// A small test runner for the Windows suite: cases register themselves with
// TEST_CASE, CHECK and CHECK_EQ record failures and let the case go on, and
// Row names the row of a table that a failure belongs to.
#ifndef VEXO_TESTS_WINDOWS_SUITE_CHECK_H_
#define VEXO_TESTS_WINDOWS_SUITE_CHECK_H_

#include <sstream>
#include <string>
#include <vector>

namespace check {

using CaseFunction = void (*)();

struct Case {
  const char* name;
  CaseFunction function;
};

std::vector<Case>& Cases();

struct Registration {
  Registration(const char* name, CaseFunction function) { Cases().push_back({name, function}); }
};

void Fail(const char* file, int line, const std::string& message);

// Failures recorded by the case that runs now.
std::vector<std::string>& Failures();

// Names the table row that a case is checking, for as long as it lives.
class Row {
 public:
  explicit Row(std::string name);
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

 private:
  std::string previous_;
};

const std::string& CurrentRow();

// Runs the cases whose name contains `filter` (all when it is empty), prints
// "PASS name" or "FAIL name" with the failures for each and then
// "N passed, N failed"; 0 when every case run passed (and one ran at least).
int RunCases(const std::wstring& filter);

inline std::string Show(const std::string& value) { return "\"" + value + "\""; }

inline std::string Show(const char* value) { return Show(std::string(value)); }

inline std::string Show(const std::vector<std::string>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    text += (i > 0 ? ", " : "") + Show(values[i]);
  }
  return text + "]";
}

template <typename T>
std::string Show(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace check

#define TEST_CASE(name)                                               \
  static void name();                                                 \
  static const check::Registration name##_registration(#name, &name); \
  static void name()

#define CHECK(condition)                                        \
  do {                                                          \
    if (!(condition)) {                                         \
      check::Fail(__FILE__, __LINE__, "CHECK(" #condition ")"); \
    }                                                           \
  } while (false)

#define CHECK_EQ(actual, expected)                                              \
  do {                                                                          \
    const auto& check_actual_ = (actual);                                       \
    const auto& check_expected_ = (expected);                                   \
    if (!(check_actual_ == check_expected_)) {                                  \
      check::Fail(__FILE__, __LINE__,                                           \
                  #actual " is " + check::Show(check_actual_) + ", expected " + \
                      check::Show(check_expected_));                            \
    }                                                                           \
  } while (false)

#endif  // VEXO_TESTS_WINDOWS_SUITE_CHECK_H_
