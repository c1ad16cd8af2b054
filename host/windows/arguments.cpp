#include "arguments.h"

// shellapi.h needs the declarations of windows.h.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>

std::vector<std::string> CollectArguments() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) {
    return {};
  }
  std::vector<std::string> arguments;
  // The first element is the program path, which the app does not get.
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(ToUtf8(argv[i]));
  }
  ::LocalFree(argv);
  return arguments;
}

std::string ToUtf8(const wchar_t* utf16) {
  if (utf16 == nullptr) {
    return std::string();
  }
  // The length asked for includes the terminator. WC_ERR_INVALID_CHARS makes
  // ill-formed UTF-16 fail instead of turning into replacement characters.
  const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0,
                                           nullptr, nullptr) -
                     1;
  if (length <= 0) {
    return std::string();
  }
  std::string utf8(static_cast<size_t>(length), '\0');
  const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16,
                                              static_cast<int>(std::wcslen(utf16)), utf8.data(),
                                              length, nullptr, nullptr);
  if (converted == 0) {
    return std::string();
  }
  return utf8;
}
