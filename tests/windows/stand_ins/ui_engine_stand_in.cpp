// A plain Win32 stand-in for the UI engine, for testing the Vexo program.
//
// It implements the engine's C interface and records (see test_log.h) what the
// program asks of it: the project, the registrars asked for, the view's size,
// the window before and after the first frame, font reloads and destruction.
// The view is a plain child window; a "frame" is a message posted to it.
//
// Settings, from the environment:
//   VEXO_TEST_DPI          DPI of every monitor (default 96).
//   VEXO_TEST_CLAIM        "message=result,..." messages of the top-level window
//                          that the engine handles, and their results.
//   VEXO_TEST_AFTER_FRAME  ";"-separated actions run after the first frame:
//                            fontchange              send WM_FONTCHANGE
//                            send=<message>          send a message, record the result
//                            dpichanged=l,t,r,b      send WM_DPICHANGED with that
//                                                    suggested rectangle while another
//                                                    window is active
//                            close                   post WM_CLOSE
//   VEXO_TEST_AT_END       ";"-separated things the engine leaves to the program's end:
//                            stream=<path>           a line written to <path> when the
//                                                    engine is destroyed, through a C
//                                                    stream that stays open (so it is
//                                                    still buffered)
//                            unload_waits            the library's unload asks a worker
//                                                    thread of its own to finish and
//                                                    waits for it, as media libraries do:
//                                                    an ordinary exit has ended that
//                                                    thread by then, so it waits forever
//
// Like the real engine it refuses to start unless "app.so" and "icudtl.dat"
// are in the folder "data" beside the program. It then loads the app library
// from the path it was given and calls its entry; a relative path is taken as
// a file open takes it, against the working directory.
#define UI_ENGINE_IMPLEMENTATION
#include <ui_engine/ui_engine.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_log.h"

// There is one registrar per distinct name, kept by the engine's map, so asking twice for the same
// name returns the same pointer.
struct UiPluginRegistrar_ {
  std::string name;
};

// The messenger holds no state. Every messenger entry point accepts or returns it unchanged, and
// UiEngineGetMessenger hands out the address of the engine's own instance.
struct UiMessenger_ {
  int unused = 0;
};

struct UiEngine_ {
  // The map owns the registrars. Pointers handed out stay valid until the engine is deleted in
  // UiEngineDestroy.
  std::map<std::string, std::unique_ptr<UiPluginRegistrar_>> registrars;
  UiMessenger_ messenger;
  std::wstring app_library_path;
  std::string entrypoint;
  // Set only after the app library's entry has returned in UiViewControllerCreate. Until then,
  // every registrar request is refused.
  bool running = false;
  // A single pending callback. DrawFrame clears it before calling it, so a callback set once runs
  // on at most one frame.
  UiNextFrameCallback next_frame = nullptr;
  void* next_frame_data = nullptr;
};

struct UiView_ {
  HWND window = nullptr;
};

// The controller owns the loaded app library, which is freed in UiViewControllerDestroy, and it
// destroys its engine there too.
struct UiViewController_ {
  UiEngine_* engine = nullptr;
  UiView_ view;
  HMODULE app = nullptr;
};

namespace {

// UiViewControllerForceRedraw posts this to the view with the controller pointer in lparam, and
// ViewProcedure turns it into DrawFrame.
constexpr UINT kFrameMessage = WM_APP + 1;
constexpr wchar_t kViewClass[] = L"VexoStandInView";
constexpr wchar_t kParkingClass[] = L"VexoStandInParking";
constexpr wchar_t kProbeClass[] = L"VexoStandInProbe";

std::string Flag(bool value) { return value ? "1" : "0"; }

// The worker that the library's unload waits for (VEXO_TEST_AT_END=unload_waits).
HANDLE g_worker_asked = nullptr;
// Both events are created in UiEngineCreate only when VEXO_TEST_AT_END lists unload_waits.
// Otherwise they stay null and DllMain does nothing.
HANDLE g_worker_done = nullptr;

// The thread sleeps until DllMain signals g_worker_asked, then signals g_worker_done. If the
// thread has already been ended when DllMain runs, done is never set and DllMain waits forever.
DWORD WINAPI UnloadWorker(void*) {
  ::WaitForSingleObject(g_worker_asked, INFINITE);
  ::SetEvent(g_worker_done);
  return 0;
}

// Writes "left,top,right,bottom", the same form a dpichanged action takes.
std::string RectText(const RECT& rect) {
  std::ostringstream text;
  text << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
  return text.str();
}

// Empty parts are dropped: "a;;b;" split on ';' gives {"a", "b"}, and an empty text gives no
// parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) {
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return parts;
}

// A null module means the program's executable, not this library. "C:\app\vexo.exe" gives
// "C:\app".
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// A directory with the required name does not count as the file.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// `root` is the top-level window. show_cmd comes from the window's placement, so it reflects the
// normal, minimized or maximized state.
void LogWindow(const char* when, HWND root) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(root, &placement);
  std::ostringstream text;
  text << "visible=" << Flag(::IsWindowVisible(root)) << " iconic=" << Flag(::IsIconic(root))
       << " zoomed=" << Flag(::IsZoomed(root)) << " show_cmd=" << placement.showCmd;
  TestLog(when, text.str());
}

// Where the view (the root's only child of ours) lies in the root's client area.
void LogViewPlacement(const std::string& when, HWND root) {
  // If no view child is found, the view rectangle is left all zero and "no view" is logged in its
  // place. MapWindowPoints with two points converts the rectangle from screen coordinates to root
  // client coordinates.
  HWND view = ::FindWindowExW(root, nullptr, kViewClass, nullptr);
  RECT client = {};
  ::GetClientRect(root, &client);
  RECT view_rect = {};
  ::GetWindowRect(view, &view_rect);
  ::MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&view_rect), 2);
  TestLog(when + "_root_client_rect", RectText(client));
  TestLog(when + "_view_rect_in_root", view != nullptr ? RectText(view_rect) : "no view");
}

LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Sends WM_DPICHANGED to `root` while another top-level window is active.
void SendDpiChanged(HWND root, const std::string& rectangle) {
  // Exactly four comma-separated values are required. atoi turns any non-number into 0.
  std::vector<std::string> values = Split(rectangle, ',');
  if (values.size() != 4) {
    TestLog("error", "bad dpichanged action " + rectangle);
    return;
  }
  RECT suggested = {std::atoi(values[0].c_str()), std::atoi(values[1].c_str()),
                    std::atoi(values[2].c_str()), std::atoi(values[3].c_str())};
  WNDCLASSW probe_class = {};
  probe_class.lpfnWndProc = ProbeProcedure;
  probe_class.hInstance = ::GetModuleHandleW(nullptr);
  probe_class.lpszClassName = kProbeClass;
  ::RegisterClassW(&probe_class);
  // The probe is shown and brought to the front so that root is not the active window. The before
  // and after flags show whether the probe stays active while root handles the message.
  HWND probe = ::CreateWindowExW(0, kProbeClass, L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                 200, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SetForegroundWindow(probe);
  ::SetActiveWindow(probe);
  TestLog("dpichanged_probe_active_before", Flag(::GetActiveWindow() == probe));
  // Announces a new DPI of 144 on both axes, with lparam pointing to the suggested rectangle as
  // WM_DPICHANGED requires.
  const LRESULT result = ::SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(144, 144),
                                        reinterpret_cast<LPARAM>(&suggested));
  RECT after = {};
  ::GetWindowRect(root, &after);
  TestLog("dpichanged_result", std::to_string(result));
  TestLog("dpichanged_rect", RectText(after));
  TestLog("dpichanged_probe_active_after", Flag(::GetActiveWindow() == probe));
  ::DestroyWindow(probe);
  LogViewPlacement("dpichanged", root);
}

// Actions run in the order listed. The name is the text before the first '=', and an action
// without '=' gets an empty argument. Every action but close is sent and finishes before the next
// one starts.
void RunAfterFrameActions(HWND root) {
  for (const std::string& action : Split(Environment("VEXO_TEST_AFTER_FRAME"), ';')) {
    const size_t equals = action.find('=');
    const std::string name = action.substr(0, equals);
    const std::string argument = equals == std::string::npos ? "" : action.substr(equals + 1);
    if (name == "fontchange") {
      TestLog("action", "fontchange");
      ::SendMessageW(root, WM_FONTCHANGE, 0, 0);
    } else if (name == "send") {
      // Base 0 accepts decimal, 0x hex or leading-zero octal, so "send=0x0010" sends message 16.
      // Text that is not a number sends message 0.
      const UINT message = static_cast<UINT>(std::strtoul(argument.c_str(), nullptr, 0));
      const LRESULT result = ::SendMessageW(root, message, 0, 0);
      TestLog("send_result", argument + ":" + std::to_string(result));
    } else if (name == "dpichanged") {
      SendDpiChanged(root, argument);
    } else if (name == "close") {
      TestLog("action", "close");
      ::PostMessageW(root, WM_CLOSE, 0, 0);
    } else {
      TestLog("error", "unknown action " + action);
    }
  }
}

// Runs on every frame message that is posted. The before and after lines bracket the program's
// next-frame callback, so they show what the callback changed on the window.
void DrawFrame(UiViewController_* controller) {
  HWND view = controller->view.window;
  HWND root = ::GetAncestor(view, GA_ROOT);
  LogWindow("before_first_frame", root);
  UiEngine_* engine = controller->engine;
  UiNextFrameCallback callback = engine->next_frame;
  void* data = engine->next_frame_data;
  // Clearing before the call means a callback that sets a new callback keeps it for a later frame
  // instead of having it wiped.
  engine->next_frame = nullptr;
  engine->next_frame_data = nullptr;
  if (callback != nullptr) {
    callback(data);
  }
  LogWindow("after_first_frame", root);

  LogViewPlacement("first_frame", root);

  // Runs on each drawn frame, so any listed actions repeat if the program requests more frames.
  RunAfterFrameActions(root);
}

// The controller pointer travels in lparam, so it must still be alive when the posted message is
// handled.
LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kFrameMessage) {
    DrawFrame(reinterpret_cast<UiViewController_*>(lparam));
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The classes and the parking window are created on the first call only. `parking` is a popup
// created without WS_VISIBLE, so it is hidden, and each view starts as its child.
HWND CreateViewWindow(int width, int height) {
  static HWND parking = nullptr;
  WNDCLASSW window_class = {};
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  if (parking == nullptr) {
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.lpszClassName = kParkingClass;
    ::RegisterClassW(&window_class);
    window_class.lpfnWndProc = ViewProcedure;
    window_class.lpszClassName = kViewClass;
    window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    ::RegisterClassW(&window_class);
    // Views wait in a hidden window until the program adopts them.
    parking = ::CreateWindowExW(0, kParkingClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  }
  // The view is visible inside the hidden parent, at the parent's origin, with the size the
  // program asked for.
  return ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parking,
                           nullptr, window_class.hInstance, nullptr);
}

// VEXO_TEST_CLAIM is read again for every message, and entries without '=' are skipped. The first
// matching entry wins: with "0x0024=0,274=5", message 274 yields true with a result of 5.
bool Claimed(UINT message, intptr_t* result) {
  for (const std::string& claim : Split(Environment("VEXO_TEST_CLAIM"), ',')) {
    const size_t equals = claim.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    if (std::strtoul(claim.substr(0, equals).c_str(), nullptr, 0) == message) {
      *result = std::strtoll(claim.substr(equals + 1).c_str(), nullptr, 0);
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

// Logs every project field, starts the unload worker if it was asked for, and keeps only the app
// path and entrypoint for UiViewControllerCreate.
UiEngineRef UiEngineCreate(const UiEngineProject* project) {
  TestLog("project.assets_path", Utf8Of(project->assets_path));
  TestLog("project.icu_data_path", Utf8Of(project->icu_data_path));
  TestLog("project.app_library_path", Utf8Of(project->app_library_path));
  TestLog("project.entrypoint", project->entrypoint != nullptr ? project->entrypoint : "");
  TestLog("project.argc", std::to_string(project->entrypoint_argc));
  for (int i = 0; i < project->entrypoint_argc; ++i) {
    TestLog("project.arg", project->entrypoint_argv[i]);
  }
  TestLog("project.gpu_preference", std::to_string(project->gpu_preference));
  TestLog("project.ui_thread_policy", std::to_string(project->ui_thread_policy));
  // How the program was asked to show its window when it was started.
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  ::GetStartupInfoW(&startup);
  // wShowWindow means something only when STARTF_USEShowWINDOW is set; otherwise "none" is logged.
  TestLog("startup_show_command", (startup.dwFlags & STARTF_USESHOWWINDOW)
                                      ? std::to_string(startup.wShowWindow)
                                      : std::string("none"));
  for (const std::string& thing : Split(Environment("VEXO_TEST_AT_END"), ';')) {
    // The null check starts at most one worker, however many times unload_waits is listed or
    // engines are created. The thread's handle is closed at once while the thread keeps running.
    if (thing == "unload_waits" && g_worker_asked == nullptr) {
      g_worker_asked = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
      g_worker_done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
      ::CloseHandle(::CreateThread(nullptr, 0, UnloadWorker, nullptr, 0, nullptr));
    }
  }
  auto* engine = new UiEngine_;
  engine->app_library_path = project->app_library_path;
  engine->entrypoint = project->entrypoint != nullptr ? project->entrypoint : "";
  return engine;
}

// Called from UiViewControllerDestroy and from each refusal in UiViewControllerCreate, so the
// caller must not destroy the engine a second time.
bool UiEngineDestroy(UiEngineRef engine) {
  TestLog("engine_destroyed", "1");
  for (const std::string& thing : Split(Environment("VEXO_TEST_AT_END"), ';')) {
    // The path is everything after the seven characters of "stream=". The line reaches the file
    // only if the C runtime flushes open streams when the program ends.
    if (thing.rfind("stream=", 0) == 0) {
      // Left open: the line is in the stream's buffer until the program ends.
      if (FILE* stream = std::fopen(thing.substr(7).c_str(), "wb")) {
        std::fputs("written as the engine ended\n", stream);
      }
    }
  }
  // Deleting the engine frees its registrars, so every registrar pointer handed out becomes
  // invalid.
  delete engine;
  return true;
}

// Refused until the app entry has run. Later calls create the registrar for a new name and reuse
// it for a known one, logging its pointer so it can be matched against the plug-ins' lines.
UiPluginRegistrarRef UiEngineGetPluginRegistrar(UiEngineRef engine, const char* registrar_name) {
  if (!engine->running) {
    TestLog("registrar_refused", registrar_name);
    return nullptr;
  }
  std::unique_ptr<UiPluginRegistrar_>& registrar = engine->registrars[registrar_name];
  if (!registrar) {
    registrar = std::make_unique<UiPluginRegistrar_>();
    registrar->name = registrar_name;
  }
  TestLog("registrar", std::string(registrar_name) + " " + PointerText(registrar.get()));
  return registrar.get();
}

// Replaces any callback still pending.
void UiEngineSetNextFrameCallback(UiEngineRef engine, UiNextFrameCallback callback,
                                  void* user_data) {
  TestLog("next_frame_callback_set", "1");
  engine->next_frame = callback;
  engine->next_frame_data = user_data;
}

void UiEngineReloadSystemFonts(UiEngineRef /*engine*/) { TestLog("reload_system_fonts", "1"); }

UiMessengerRef UiEngineGetMessenger(UiEngineRef engine) { return &engine->messenger; }

// Steps run in this order: check the data folder, load the app library, find its entry, call it,
// mark the engine running, create the view. Every refusal destroys the engine and returns null.
UiViewControllerRef UiViewControllerCreate(int width, int height, UiEngineRef engine) {
  TestLog("view_size", std::to_string(width) + "x" + std::to_string(height));
  const std::wstring data_folder = ProgramFolder() + L"\\data";
  for (const wchar_t* required : {L"app.so", L"icudtl.dat"}) {
    if (!FileExists(data_folder + L"\\" + required)) {
      TestLog("view_controller_refused", "missing " + Utf8Of(required));
      UiEngineDestroy(engine);
      return nullptr;
    }
  }
  wchar_t app_path[MAX_PATH * 4];
  ::GetFullPathNameW(engine->app_library_path.c_str(), MAX_PATH * 4, app_path, nullptr);
  HMODULE app = ::LoadLibraryExW(app_path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (app == nullptr) {
    TestLog("view_controller_refused", "app library did not load: " + Utf8Of(app_path));
    UiEngineDestroy(engine);
    return nullptr;
  }
  // An empty entrypoint falls back to UI_APP_DEFAULT_ENTRYPOINT.
  const std::string entry_name =
      engine->entrypoint.empty() ? UI_APP_DEFAULT_ENTRYPOINT : engine->entrypoint;
  auto entry = reinterpret_cast<void (*)()>(
      reinterpret_cast<void*>(::GetProcAddress(app, entry_name.c_str())));
  if (entry == nullptr) {
    TestLog("view_controller_refused", "no entry " + entry_name);
    ::FreeLibrary(app);
    UiEngineDestroy(engine);
    return nullptr;
  }
  // The entry runs before `running` is set, so any registrar it asks for is refused.
  entry();
  engine->running = true;

  auto* controller = new UiViewController_;
  controller->engine = engine;
  controller->app = app;
  controller->view.window = CreateViewWindow(width, height);
  return controller;
}

// Destroys the view window, unloads the app library, destroys the engine and then frees the
// controller, so the engine must not be destroyed separately.
void UiViewControllerDestroy(UiViewControllerRef controller) {
  TestLog("view_controller_destroyed", "1");
  ::DestroyWindow(controller->view.window);
  ::FreeLibrary(controller->app);
  UiEngineDestroy(controller->engine);
  delete controller;
}

UiEngineRef UiViewControllerGetEngine(UiViewControllerRef controller) { return controller->engine; }

UiViewRef UiViewControllerGetView(UiViewControllerRef controller) { return &controller->view; }

// Returns true, with `result` written, only for messages listed in VEXO_TEST_CLAIM. Every other
// message is left to the program.
bool UiViewControllerHandleTopLevelWindowProc(UiViewControllerRef /*controller*/,
                                              UiNativeWindow /*window*/, unsigned int message,
                                              uintptr_t /*wparam*/, intptr_t /*lparam*/,
                                              intptr_t* result) {
  if (Claimed(message, result)) {
    TestLog("claimed", std::to_string(message));
    return true;
  }
  return false;
}

// Logs the root window's state, rectangle, title, class and style now, while the frame itself is
// only posted. DrawFrame runs later from the message loop.
void UiViewControllerForceRedraw(UiViewControllerRef controller) {
  HWND root = ::GetAncestor(controller->view.window, GA_ROOT);
  LogWindow("redraw_requested", root);
  RECT window_rect = {};
  ::GetWindowRect(root, &window_rect);
  TestLog("window_rect", RectText(window_rect));
  wchar_t text[256] = {};
  ::GetWindowTextW(root, text, 256);
  TestLog("window_title", Utf8Of(text));
  ::GetClassNameW(root, text, 256);
  TestLog("window_class", Utf8Of(text));
  TestLog("window_style",
          PointerText(reinterpret_cast<void*>(::GetWindowLongPtrW(root, GWL_STYLE))));
  ::PostMessageW(controller->view.window, kFrameMessage, 0, reinterpret_cast<LPARAM>(controller));
}

UiNativeWindow UiViewGetNativeWindow(UiViewRef view) { return view->window; }

// Every monitor gets the same DPI. dpi_asked records whether a monitor handle was given, and a
// non-numeric VEXO_TEST_DPI gives 0.
unsigned int UiGetDpiForMonitor(UiNativeMonitor monitor) {
  TestLog("dpi_asked", Flag(monitor != nullptr));
  const std::string dpi = Environment("VEXO_TEST_DPI");
  return dpi.empty() ? 96 : static_cast<unsigned int>(std::atoi(dpi.c_str()));
}

void UiResyncOutputStreams(void) { TestLog("output_streams_resynced", "1"); }

// The plug-in side is accepted and does nothing: no plug-in talks to the app here.

bool UiMessengerSend(UiMessengerRef, const char*, const uint8_t*, size_t) { return false; }

bool UiMessengerSendWithReply(UiMessengerRef, const char*, const uint8_t*, size_t, UiBinaryReply,
                              void*) {
  return false;
}

void UiMessengerSendResponse(UiMessengerRef, const UiMessengerResponseHandle*, const uint8_t*,
                             size_t) {}

uint8_t* UiMessengerResponseBuffer(UiMessengerRef, const UiMessengerResponseHandle*, size_t) {
  return nullptr;
}

void UiMessengerSetCallback(UiMessengerRef, const char*, UiMessageCallback, void*) {}

UiMessengerRef UiMessengerAddRef(UiMessengerRef messenger) { return messenger; }

void UiMessengerRelease(UiMessengerRef) {}

bool UiMessengerIsAvailable(UiMessengerRef) { return true; }

UiMessengerRef UiMessengerLock(UiMessengerRef messenger) { return messenger; }

void UiMessengerUnlock(UiMessengerRef) {}

UiMessengerRef UiPluginRegistrarGetMessenger(UiPluginRegistrarRef) { return nullptr; }

UiViewRef UiPluginRegistrarGetView(UiPluginRegistrarRef) { return nullptr; }

void UiPluginRegistrarSetDestructionHandler(UiPluginRegistrarRef,
                                            UiPluginRegistrarDestructionCallback) {}

UiTextureRegistrarRef UiPluginRegistrarGetTextureRegistrar(UiPluginRegistrarRef) { return nullptr; }

int64_t UiTextureRegistrarRegisterExternalTexture(UiTextureRegistrarRef, const UiTextureInfo*) {
  return -1;
}

// The unregistered callback is called at once, before this function returns.
void UiTextureRegistrarUnregisterExternalTexture(UiTextureRegistrarRef, int64_t,
                                                 UiTextureUnregisteredCallback callback,
                                                 void* user_data) {
  if (callback != nullptr) {
    callback(user_data);
  }
}

bool UiTextureRegistrarMarkExternalTextureFrameAvailable(UiTextureRegistrarRef, int64_t) {
  return false;
}

}  // extern "C"

// On DLL_PROCESS_DETACH, a non-null third argument means the process is ending. Only then, and
// only if the worker was started, the unload asks the worker to finish and waits for it.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID process_ends) {
  if (reason == DLL_PROCESS_DETACH && process_ends != nullptr && g_worker_asked != nullptr) {
    ::SetEvent(g_worker_asked);
    ::WaitForSingleObject(g_worker_done, INFINITE);
  }
  return TRUE;
}
