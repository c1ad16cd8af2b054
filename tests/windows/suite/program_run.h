// Installs copies of Vexo.exe with the stand-in engine, plug-ins and app in
// folders of their own, starts them with chosen arguments, working folder,
// show command and stand-in settings, and reads back what the stand-ins
// recorded.
#ifndef VEXO_TESTS_WINDOWS_SUITE_PROGRAM_RUN_H_
#define VEXO_TESTS_WINDOWS_SUITE_PROGRAM_RUN_H_

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

void SetWorkFolder(const std::wstring& folder);

// Folder of the built program and stand-ins (the folder of this test program).
std::wstring BuildFolder();

// An empty folder `name` under the work folder.
std::wstring NewFolder(const std::wstring& name);

struct DataFiles {
  bool app_library = true;
  bool icu_data = true;
};

// A new folder `name` holding the program, the engine and the plug-ins, and a
// folder "data" with the asset folder and the files chosen.
std::wstring InstallProgram(const std::wstring& name, DataFiles data = {});

// Puts a folder "data" with an app library and ICU data into `folder`.
void PlantData(const std::wstring& folder);

// What the stand-ins recorded, line by line.
class Log {
 public:
  explicit Log(std::vector<std::pair<std::string, std::string>> lines);
  bool Has(const std::string& key) const;
  std::string First(const std::string& key) const;
  std::vector<std::string> All(const std::string& key) const;
  // Position of the first line with `key` (and `value`, when given), or -1.
  int IndexOf(const std::string& key, const std::optional<std::string>& value = {}) const;
  const std::vector<std::pair<std::string, std::string>>& lines() const { return lines_; }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

struct RunOptions {
  std::wstring program_folder = {};
  // Default: the program folder.
  std::wstring working_folder = {};
  // Appended to the quoted program path.
  std::wstring arguments = {};
  // VEXO_TEST_* settings of the stand-ins.
  std::map<std::wstring, std::wstring> settings = {};
  std::optional<WORD> show_command = {};
};

struct RunResult {
  bool started = false;
  bool timed_out = false;
  DWORD exit_code = 0;
  Log log{{}};
};

RunResult RunProgram(const RunOptions& options);

std::string Utf8(const std::wstring& text);

#endif  // VEXO_TESTS_WINDOWS_SUITE_PROGRAM_RUN_H_
