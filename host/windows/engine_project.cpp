/*
 * Builds the engine's paths inside a data folder and finds the "data" folder beside the running
 * executable, whose result can be handed to MakeEngineProject.
 */
#include "engine_project.h"

#include <windows.h>

EngineProject MakeEngineProject(const std::wstring& data_folder) {
  EngineProject project;
  project.assets_path = data_folder + L"\\" + kEngineAssetFolderName;
  project.icu_data_path = data_folder + L"\\icudtl.dat";
  project.app_library_path = data_folder + L"\\app.so";
  return project;
}

std::wstring ProgramDataFolder() {
  // GetModuleFileNameW truncates silently when the buffer is too small; grow
  // it up to the longest path Windows knows.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return std::wstring();
    }
    // A length equal to the buffer's size means the path was cut short, so only a shorter one is
    // kept.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) {
      return std::wstring();
    }
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return std::wstring();
  }
  // Cutting at the last separator drops the file name: C:\App\vexo.exe gives C:\App\data.
  path.resize(separator);
  return path + L"\\data";
}
