// What the UI engine is started from: the app's asset folder, the ICU data
// file, the app library and the app's entry point with its arguments.
#ifndef VEXO_HOST_WINDOWS_ENGINE_PROJECT_H_
#define VEXO_HOST_WINDOWS_ENGINE_PROJECT_H_

#include <string>
#include <vector>

struct EngineProject {
  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring app_library_path;
  // Empty: the app library's default entry.
  std::string entrypoint;
  std::vector<std::string> entrypoint_arguments;
  int gpu_preference = 0;    // no preference
  int ui_thread_policy = 0;  // the engine's default
};

// Name of the engine's asset folder inside the data folder.
inline constexpr wchar_t kEngineAssetFolderName[] = L"ui_assets";

// The project of the app shipped in `data_folder`: `data_folder`\ui_assets,
// `data_folder`\icudtl.dat and `data_folder`\app.so, the default entry, no
// arguments.
EngineProject MakeEngineProject(const std::wstring& data_folder);

// The absolute path of the folder "data" beside the running program, or "" if
// the program's own path cannot be read. The app is always loaded from there,
// whatever the working directory is: a "data" folder in the working directory
// is never looked at.
std::wstring ProgramDataFolder();

#endif  // VEXO_HOST_WINDOWS_ENGINE_PROJECT_H_
