#include "host_main.h"

#include <io.h>
#include <objbase.h>
#include <ui_engine/ui_engine.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "arguments.h"
#include "engine_project.h"
#include "engine_window.h"

namespace {

constexpr wchar_t kWindowTitle[] = L"VEXO - Case Vault";

}  // namespace

int HostMain(HINSTANCE /*instance*/, HINSTANCE /*previous_instance*/, wchar_t* /*command_line*/,
             int /*show_command*/) {
  // Started from a console, print to it; started under a debugger without
  // one, open one. Started from Explorer, stay without.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    CreateAndAttachConsole();
  }

  // Plug-ins use COM on this thread.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  const std::wstring data_folder = ProgramDataFolder();
  if (data_folder.empty()) {
    return EXIT_FAILURE;
  }
  EngineProject project = MakeEngineProject(data_folder);
  project.entrypoint_arguments = CollectArguments();

  EngineWindow window(project);
  if (!window.CreateNativeWindow(kWindowTitle, {10, 10}, {1280, 720})) {
    return EXIT_FAILURE;
  }
  window.SetExitOnClose(true);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  ::CoUninitialize();
  return EXIT_SUCCESS;
}

void EndProgram(UINT status) {
  std::fflush(nullptr);
  ::TerminateProcess(::GetCurrentProcess(), status);
  // Not reached; should the system refuse, the ordinary exit.
  ::ExitProcess(status);
}

void CreateAndAttachConsole() {
  if (!::AllocConsole()) {
    return;
  }
  FILE* unused;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  // Where standard error cannot be reopened, it goes where standard output goes.
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
    _dup2(_fileno(stdout), 2);
  }
  std::ios::sync_with_stdio();
  UiResyncOutputStreams();
}
