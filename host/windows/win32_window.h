// A top-level Win32 window with per-monitor DPI scaling and a title bar that
// follows the user's light or dark app theme.
//
// CreateNativeWindow makes the window hidden, at a position and size given in
// logical pixels and scaled by the DPI of the monitor nearest to the origin.
// Subclasses hook in through OnWindowCreated, OnWindowDestroyed and
// HandleMessage. One child window, the content, can fill the client area.
#ifndef VEXO_HOST_WINDOWS_WIN32_WINDOW_H_
#define VEXO_HOST_WINDOWS_WIN32_WINDOW_H_

#include <windows.h>

#include <string>

// Name of the window class of every Win32Window.
inline constexpr wchar_t kWindowClassName[] = L"RUNNER_WIN32_WINDOW";

class Win32Window {
 public:
  struct Point {
    unsigned int x;
    unsigned int y;
  };

  struct Size {
    unsigned int width;
    unsigned int height;
  };

  Win32Window();
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Drops any window made before, then creates a hidden window with `title`.
  // `origin` and `size` are logical pixels (96 DPI). Returns false when the
  // window cannot be created or OnWindowCreated refuses.
  bool CreateNativeWindow(const std::wstring& title, const Point& origin, const Size& size);

  // OnWindowDestroyed, then destroys the native window. The window class is
  // unregistered once no Win32Window object is left.
  void DestroyNativeWindow();

  // Null before CreateNativeWindow and after the window was destroyed.
  HWND GetHandle() const;

  RECT ClientRect() const;

  // Makes `content` a child of this window that fills its client area and has
  // the keyboard focus.
  void AttachContent(HWND content);

  // When set, destroying the window ends the thread's message loop.
  void SetExitOnClose(bool exit_on_close);

  bool ShowNormal();

  // Binds the window object given at creation to its HWND and hands every
  // later message to its HandleMessage.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  // Called once the native window exists; returning false fails creation.
  virtual bool OnWindowCreated();

  // Called when the native window is being destroyed.
  virtual void OnWindowDestroyed();

 private:
  bool exit_on_close_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
};

// Registers the window class of Win32Window once per process, on first use.
class NativeClassRegistry {
 public:
  static NativeClassRegistry& Instance();

  // Registers the class unless it already is, and returns its name.
  const wchar_t* GetWindowClass();
  void UnregisterWindowClass();

 private:
  NativeClassRegistry() = default;

  bool class_registered_ = false;
};

// Gives `window` a dark title bar when the user's app theme is dark and a light
// one when it is light. Without a theme setting the title bar is left alone.
void ApplySystemTheme(HWND window);

#endif  // VEXO_HOST_WINDOWS_WIN32_WINDOW_H_
