#include "test_log.h"

#include <windows.h>

#include <cstdio>

void TestLog(const std::string& key, const std::string& value) {
  const std::string path = Environment("VEXO_TEST_LOG");
  if (path.empty()) {
    return;
  }
  // A UTF-8 string never needs more UTF-16 units than it has bytes, so this buffer is large
  // enough. The count returned includes the terminator, hence the minus one.
  std::wstring wide_path(path.size() + 1, L'\0');
  wide_path.resize(::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide_path.data(),
                                         static_cast<int>(wide_path.size())) -
                   1);
  // OPEN_ALWAYS creates the log on the first line and appends to it afterwards. The file is closed
  // after each line, so a line is already on disk if the process is then terminated.
  HANDLE file =
      ::CreateFileW(wide_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  const std::string line = key + "=" + value + "\n";
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::string Utf8Of(const wchar_t* text) {
  if (text == nullptr) {
    return std::string();
  }
  // The length includes the terminating zero, so 1 means an empty string and 0 a failed
  // conversion. L"Ж" gives 3, which is trimmed to 2 bytes.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) {
    return std::string();
  }
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(length - 1));
  return utf8;
}

std::string Environment(const char* name) {
  wchar_t wide_name[128];
  ::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, 128);
  wchar_t value[4096];
  const DWORD length = ::GetEnvironmentVariableW(wide_name, value, 4096);
  // A value of 4096 units or more does not fit in the buffer and is treated the same as an unset
  // variable.
  if (length == 0 || length >= 4096) {
    return std::string();
  }
  return Utf8Of(value);
}

std::wstring ModulePathOf(const void* address) {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<const wchar_t*>(address), &module);
  wchar_t path[MAX_PATH * 4];
  // If GetModuleHandleExW found no module, module is still null and this returns the program's own
  // path.
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH * 4);
  return std::wstring(path, length);
}

std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", pointer);
  return text;
}
