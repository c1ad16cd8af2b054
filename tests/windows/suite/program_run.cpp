/*
 * Prepares and runs copies of the program for the suite, and reads back what each run logged.
 * SetWorkFolder has to run before NewFolder or InstallProgram, because both build their paths
 * under g_work_folder. InstallProgram copies the program, the engine and the plug-ins from
 * BuildFolder into a fresh folder, with optional data files. RunProgram starts Vexo.exe from such
 * a folder with a rebuilt environment and waits at most 30 seconds. It then parses the key=value
 * file named by VEXO_TEST_LOG into a Log, which answers lookups by key over the lines in file
 * order.
 */
#include "program_run.h"

#include <cwchar>
#include <cwctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "suite_config.h"

namespace {

// Absolute path set by SetWorkFolder; empty until it runs.
std::wstring g_work_folder;

// Each run may take a few seconds under Wine; a hanging one is ended.
constexpr DWORD kRunTimeoutMs = 30000;

// Overwrites an existing target (bFailIfExists is FALSE) and throws if the copy fails.
void Copy(const std::wstring& from, const std::wstring& to) {
  if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + Utf8(from) + " to " + Utf8(to));
  }
}

// The stream state is checked after writing, so a failed open and a failed write both throw.
void WriteFile(const std::wstring& path, const std::string& content) {
  std::ofstream file(path.c_str(), std::ios::binary);
  file << content;
  if (!file) {
    throw std::runtime_error("cannot write " + Utf8(path));
  }
}

// Deletes depth first. Failures on single entries are ignored, and a folder that does not exist is
// accepted, so NewFolder can call this before every creation.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") {
        continue;
      }
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}

// Used so that environment names match regardless of case.
std::wstring ToUpper(std::wstring text) {
  for (wchar_t& c : text) {
    c = static_cast<wchar_t>(::towupper(c));
  }
  return text;
}

// The suite's environment without earlier stand-in settings, plus `settings`,
// as a block for CreateProcessW.
std::wstring EnvironmentBlock(const std::map<std::wstring, std::wstring>& settings) {
  // Keying on the upper-cased name drops entries that differ only in case, keeps the block ordered
  // by that key, and lets a setting replace an inherited variable of the same name in any case.
  std::map<std::wstring, std::wstring> variables;  // upper-cased name -> "name=value"
  wchar_t* strings = ::GetEnvironmentStringsW();
  // The block is a run of NUL-terminated strings that ends with an empty string.
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // The search starts at 1 because entries such as "=C:=C:\dir" begin with '='; that entry's
    // name is "=C:". For "Path=x", equals is 4.
    const size_t equals = text.find(L'=', 1);
    const std::wstring name = ToUpper(text.substr(0, equals));
    // Inherited VEXO_TEST_ variables are dropped, so only options.settings supplies them to a run.
    if (name.rfind(L"VEXO_TEST_", 0) == 0) {
      continue;
    }
    variables[name] = text;
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : settings) {
    variables[ToUpper(name)] = name + L"=" + value;
  }
  std::wstring block;
  for (const auto& [name, text] : variables) {
    block += text;
    block.push_back(L'\0');
  }
  // The second NUL ends the block.
  block.push_back(L'\0');
  return block;
}

// Each line splits at its first '=', so "a=b=c" gives ("a", "b=c"), and a line without '=' becomes
// a key with an empty value. A missing file gives an empty Log.
Log ReadLog(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::vector<std::pair<std::string, std::string>> lines;
  std::string line;
  while (std::getline(file, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      lines.emplace_back(line, "");
    } else {
      lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return Log(std::move(lines));
}

}  // namespace

// Two calls: the first measures the UTF-8 length, the second fills a string of that size. Empty
// input returns at once, without a conversion call.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) {
    return std::string();
  }
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length,
                        nullptr, nullptr);
  return utf8;
}

// The folder is made absolute, so runs with another working folder still see the same paths. A
// failed CreateDirectoryW, for example when the folder already exists, is ignored.
void SetWorkFolder(const std::wstring& folder) {
  wchar_t full[MAX_PATH * 4];
  ::GetFullPathNameW(folder.c_str(), MAX_PATH * 4, full, nullptr);
  g_work_folder = full;
  ::CreateDirectoryW(g_work_folder.c_str(), nullptr);
}

// Directory part of the running executable's path, cut at the last slash or backslash.
std::wstring BuildFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  const std::wstring program(path, length);
  return program.substr(0, program.find_last_of(L"\\/"));
}

// Any leftover folder of that name is removed first, so each case starts empty; a failed creation
// throws.
std::wstring NewFolder(const std::wstring& name) {
  const std::wstring folder = g_work_folder + L"\\" + name;
  RemoveTree(folder);
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
    throw std::runtime_error("cannot create " + Utf8(folder));
  }
  return folder;
}

// Builds a runnable copy in a new folder. DataFiles lets a case leave out the ICU file or the app
// library, which default to present.
std::wstring InstallProgram(const std::wstring& name, DataFiles data) {
  const std::wstring folder = NewFolder(name);
  const std::wstring build = BuildFolder();
  Copy(build + L"\\Vexo.exe", folder + L"\\Vexo.exe");
  Copy(build + L"\\ui_engine.dll", folder + L"\\ui_engine.dll");
  for (const wchar_t* library : kPluginLibraries) {
    Copy(build + L"\\" + library, folder + L"\\" + library);
  }
  ::CreateDirectoryW((folder + L"\\data").c_str(), nullptr);
  ::CreateDirectoryW((folder + L"\\data\\ui_assets").c_str(), nullptr);
  if (data.icu_data) {
    WriteFile(folder + L"\\data\\icudtl.dat", "icu");
  }
  if (data.app_library) {
    Copy(build + L"\\app.so", folder + L"\\data\\app.so");
  }
  return folder;
}

// Same data layout as InstallProgram with both files, but into an existing folder; failing
// directory creation is ignored, so data may already be there.
void PlantData(const std::wstring& folder) {
  ::CreateDirectoryW((folder + L"\\data").c_str(), nullptr);
  ::CreateDirectoryW((folder + L"\\data\\ui_assets").c_str(), nullptr);
  WriteFile(folder + L"\\data\\icudtl.dat", "icu");
  Copy(BuildFolder() + L"\\app.so", folder + L"\\data\\app.so");
}

Log::Log(std::vector<std::pair<std::string, std::string>> lines) : lines_(std::move(lines)) {}

bool Log::Has(const std::string& key) const { return IndexOf(key) >= 0; }

std::string Log::First(const std::string& key) const {
  const int index = IndexOf(key);
  return index >= 0 ? lines_[static_cast<size_t>(index)].second : "<none>";
}

std::vector<std::string> Log::All(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& [line_key, value] : lines_) {
    if (line_key == key) {
      values.push_back(value);
    }
  }
  return values;
}

// Linear scan in which the first match wins; with no value given, any value matches.
int Log::IndexOf(const std::string& key, const std::optional<std::string>& value) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].first == key && (!value || lines_[i].second == *value)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The log from an earlier run in the same folder is deleted first, so a run that writes nothing
// yields an empty Log.
RunResult RunProgram(const RunOptions& options) {
  const std::wstring log_path = options.program_folder + L"\\stand_in_log.txt";
  ::DeleteFileW(log_path.c_str());
  std::map<std::wstring, std::wstring> settings = options.settings;
  // Always set here, replacing any caller value, so the log lands where ReadLog looks.
  settings[L"VEXO_TEST_LOG"] = log_path;
  std::wstring environment = EnvironmentBlock(settings);

  const std::wstring program = options.program_folder + L"\\Vexo.exe";
  // The path is quoted so spaces in folders survive. CreateProcessW needs a writable command line,
  // hence data() of a non-const string.
  std::wstring command_line = L"\"" + program + L"\"";
  if (!options.arguments.empty()) {
    command_line += L" " + options.arguments;
  }
  const std::wstring working_folder =
      options.working_folder.empty() ? options.program_folder : options.working_folder;

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (options.show_command) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = *options.show_command;
  }
  PROCESS_INFORMATION process = {};
  RunResult result;
  // The block holds wide characters, so CREATE_UNICODE_ENVIRONMENT is required. If the start
  // fails, the result keeps started false and an empty log.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), working_folder.c_str(),
                        &startup, &process)) {
    return result;
  }
  result.started = true;
  // A hung run is ended with exit code 99 and given up to 5 seconds to finish, so exit_code reads
  // 99 unless it exited in between.
  if (::WaitForSingleObject(process.hProcess, kRunTimeoutMs) == WAIT_TIMEOUT) {
    result.timed_out = true;
    ::TerminateProcess(process.hProcess, 99);
    ::WaitForSingleObject(process.hProcess, 5000);
  }
  ::GetExitCodeProcess(process.hProcess, &result.exit_code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Read only after the process has ended, so the log is complete.
  result.log = ReadLog(log_path);
  return result;
}
