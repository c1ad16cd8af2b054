// The record that the stand-ins keep of what the program under test asks of
// them: one "key=value" line per event, appended to the file named by the
// environment variable VEXO_TEST_LOG. Without it nothing is written.
#ifndef VEXO_TESTS_WINDOWS_STAND_INS_TEST_LOG_H_
#define VEXO_TESTS_WINDOWS_STAND_INS_TEST_LOG_H_

#include <string>

void TestLog(const std::string& key, const std::string& value);

// UTF-8 text of a UTF-16 string; unpaired surrogates become U+FFFD.
std::string Utf8Of(const wchar_t* text);

// An environment variable as UTF-8, or "" when it is not set.
std::string Environment(const char* name);

// Absolute path of the module (DLL or program) that holds `address`.
std::wstring ModulePathOf(const void* address);

std::string PointerText(const void* pointer);

#endif  // VEXO_TESTS_WINDOWS_STAND_INS_TEST_LOG_H_
