/*
 * Implements Win32Window and its lazily registered window class. CreateNativeWindow registers the
 * class on first use, creates the window with `this` as creation parameter, applies the theme and
 * calls the OnWindowCreated hook. WindowProcedure stores that pointer in GWLP_USERDATA on
 * WM_NCCREATE and routes later messages to the object's virtual HandleMessage. The base
 * HandleMessage keeps the content sized and focused, follows DPI and theme changes and, on
 * WM_DESTROY, clears the handle and may post the quit message. A file-wide count of live window
 * objects decides when the class is unregistered.
 */
#include "win32_window.h"

#include <dwmapi.h>
#include <ui_engine/ui_engine.h>

#include "resources/resource.h"

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// Per-user registry key read by ApplySystemTheme; the code treats an AppsUseLightTheme of 0 as the
// dark theme.
constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";

// Number of Win32Window objects alive.
int g_active_window_count = 0;

using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND window);

// Lets Windows scale the title bar and borders with the monitor's DPI. The
// call exists from Windows 10 1607 on; elsewhere nothing is done.
void EnableFullDpiSupportIfAvailable(HWND window) {
  // The function is looked up at run time so the program still starts where
  // EnableNonClientDpiScaling does not exist.
  HMODULE user32 = ::LoadLibraryA("User32.dll");
  if (user32 == nullptr) {
    return;
  }
  FARPROC address = ::GetProcAddress(user32, "EnableNonClientDpiScaling");
  if (address != nullptr) {
    auto enable_non_client_dpi_scaling =
        reinterpret_cast<EnableNonClientDpiScalingFn>(reinterpret_cast<void (*)()>(address));
    enable_non_client_dpi_scaling(window);
  }
  ::FreeLibrary(user32);
}

// Truncates toward zero: at 144 DPI the factor is 1.5, so 1280 becomes 1920 and 7 becomes 10 (from
// 10.5).
int Scale(unsigned int value, double scale_factor) {
  return static_cast<int>(value * scale_factor);
}

}  // namespace

// A function-local static: built on the first call and shared by all windows.
NativeClassRegistry& NativeClassRegistry::Instance() {
  static NativeClassRegistry registry;
  return registry;
}

const wchar_t* NativeClassRegistry::GetWindowClass() {
  if (!class_registered_) {
    WNDCLASSW window_class = {};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    // Every window of the class enters through the static WindowProcedure.
    window_class.lpfnWndProc = Win32Window::WindowProcedure;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Without a class brush, the default erase step paints nothing; the content covers the client
    // area.
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = kWindowClassName;
    ::RegisterClassW(&window_class);
    class_registered_ = true;
  }
  return kWindowClassName;
}

void NativeClassRegistry::UnregisterWindowClass() {
  ::UnregisterClassW(kWindowClassName, nullptr);
  class_registered_ = false;
}

Win32Window::Win32Window() { ++g_active_window_count; }

Win32Window::~Win32Window() {
  // Lowered before DestroyNativeWindow so that the last object's destruction sees zero and
  // unregisters the class.
  --g_active_window_count;
  DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring& title, const Point& origin,
                                     const Size& size) {
  // A second call first tears down the previous window, which also runs OnWindowDestroyed.
  DestroyNativeWindow();

  const wchar_t* window_class = NativeClassRegistry::Instance().GetWindowClass();

  // The DPI is that of the monitor nearest to the unscaled origin.
  const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  const unsigned int dpi = UiGetDpiForMonitor(monitor);
  // 96 DPI is 100 %: at 120 DPI the factor is 1.25, and a 1280 x 720 request becomes 1600 x 900
  // physical pixels.
  const double scale_factor = dpi / 96.0;

  // `this` as lpParam is what WindowProcedure picks up on WM_NCCREATE; without WS_VISIBLE the
  // window starts hidden.
  HWND window = ::CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  Scale(origin.x, scale_factor), Scale(origin.y, scale_factor),
                                  Scale(size.width, scale_factor), Scale(size.height, scale_factor),
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    return false;
  }

  ApplySystemTheme(window);

  // window_handle_ was already set during WM_NCCREATE, so the hook can use ClientRect and
  // AttachContent.
  return OnWindowCreated();
}

void Win32Window::DestroyNativeWindow() {
  // Called unconditionally, also when no window exists yet, so overrides must cope with nothing to
  // tear down.
  OnWindowDestroyed();

  if (window_handle_ != nullptr) {
    ::DestroyWindow(window_handle_);
    window_handle_ = nullptr;
  }
  if (g_active_window_count == 0) {
    NativeClassRegistry::Instance().UnregisterWindowClass();
  }
}

HWND Win32Window::GetHandle() const { return window_handle_; }

RECT Win32Window::ClientRect() const {
  // Client coordinates start at 0,0, so right and bottom are the width and height.
  RECT client_rect = {};
  ::GetClientRect(window_handle_, &client_rect);
  return client_rect;
}

void Win32Window::AttachContent(HWND content) {
  // Remembered so that WM_SIZE and WM_ACTIVATE keep the content sized and focused.
  child_content_ = content;
  ::SetParent(content, window_handle_);
  const RECT frame = ClientRect();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
  ::SetFocus(child_content_);
}

void Win32Window::SetExitOnClose(bool exit_on_close) { exit_on_close_ = exit_on_close; }

bool Win32Window::ShowNormal() { return ::ShowWindow(window_handle_, SW_SHOWNORMAL); }

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
  // WM_NCCREATE arrives inside CreateWindowExW, before WM_CREATE. A message sent earlier finds no
  // pointer in GWLP_USERDATA and goes to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));

    EnableFullDpiSupportIfAvailable(window);

    auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
    that->window_handle_ = window;
  } else if (auto* that =
                 reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return that->HandleMessage(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Cleared first so that a later DestroyNativeWindow does not destroy the window again.
      window_handle_ = nullptr;
      OnWindowDestroyed();
      // The count is zero here only when the destruction comes from the last object's destructor,
      // which has already lowered it.
      if (g_active_window_count == 0) {
        NativeClassRegistry::Instance().UnregisterWindowClass();
      }
      if (exit_on_close_) {
        ::PostQuitMessage(0);
      }
      return 0;

    case WM_DPICHANGED: {
      // Windows suggests where the window goes on the monitor of the new DPI.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE: {
      // On every resize the content is stretched over the whole client area.
      const RECT frame = ClientRect();
      if (child_content_ != nullptr) {
        ::MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      // On activation focus goes back to the content, so keystrokes reach it rather than the
      // frame.
      if (child_content_ != nullptr) {
        ::SetFocus(child_content_);
      }
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      // A colorization change is the cue to read the theme setting again.
      ApplySystemTheme(window);
      return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnWindowCreated() { return true; }

void Win32Window::OnWindowDestroyed() {}

void ApplySystemTheme(HWND window) {
  DWORD light_mode = 0;
  DWORD light_mode_size = sizeof(light_mode);
  // RRF_RT_REG_DWORD limits the read to a DWORD value; a missing key or value or another type
  // fails the call.
  const LSTATUS result = ::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kAppsUseLightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &light_mode, &light_mode_size);
  if (result != ERROR_SUCCESS) {
    return;
  }
  // 0 turns dark mode on; any other value turns it off.
  BOOL enable_dark_mode = light_mode == 0;
  ::DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode,
                          sizeof(enable_dark_mode));
}
