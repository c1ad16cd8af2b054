// The host's routines run inside this test program: UTF-8 conversion, the
// title bar theme and the window class registration. Calls to
// DwmSetWindowAttribute and RegisterClassW are recorded through the program's
// import table.
#include <windows.h>

#include <string>
#include <vector>

#include "arguments.h"
#include "check.h"
#include "import_hook.h"
#include "win32_window.h"

namespace {

// The value ApplySystemTheme reads. These cases write it under HKEY_CURRENT_USER of the user
// running the suite, and the theme cases delete it at the end.
constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

// One recorded DwmSetWindowAttribute call; value holds the BOOL only when size equals
// sizeof(BOOL), otherwise -1.
struct AttributeCall {
  HWND window;
  DWORD attribute;
  DWORD size;
  BOOL value;
};

// Hooks append across cases, so each case clears these before the action it checks.
std::vector<AttributeCall> g_attribute_calls;
std::vector<std::wstring> g_registered_classes;

using RegisterClassWFn = ATOM(WINAPI*)(const WNDCLASSW*);
// The original RegisterClassW as returned by HookImport, used by the hook to forward calls.
RegisterClassWFn g_register_class = nullptr;

// Records the call instead of making it, so nothing reaches the window and the call always reports
// S_OK.
HRESULT WINAPI RecordSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  g_attribute_calls.push_back(
      {window, attribute, size, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
  return S_OK;
}

// Forwards to the real function so that windows can still be created with the recorded class.
ATOM WINAPI RecordRegisterClass(const WNDCLASSW* window_class) {
  g_registered_classes.push_back(window_class->lpszClassName);
  return g_register_class(window_class);
}

// Installs the hooks once per process; later cases reuse them. A null result from HookImport
// counts as a failed check.
void InstallHooks() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  CHECK(HookImport("dwmapi.dll", "DwmSetWindowAttribute",
                   reinterpret_cast<void*>(&RecordSetWindowAttribute)) != nullptr);
  g_register_class = reinterpret_cast<RegisterClassWFn>(
      HookImport("user32.dll", "RegisterClassW", reinterpret_cast<void*>(&RecordRegisterClass)));
  CHECK(g_register_class != nullptr);
}

void SetThemeDword(DWORD value) {
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, REG_DWORD, &value, sizeof(value));
}

void RemoveTheme() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue); }

// Counts only registrations recorded since g_registered_classes was last cleared.
int RegistrationsOfRunnerClass() {
  int count = 0;
  for (const std::wstring& name : g_registered_classes) {
    count += name == kWindowClassName ? 1 : 0;
  }
  return count;
}

// Asks the system whether the class is registered for this module right now, independent of the
// hook's record.
bool RunnerClassRegistered() {
  WNDCLASSW window_class;
  return ::GetClassInfoW(::GetModuleHandleW(nullptr), kWindowClassName, &window_class) != FALSE;
}

// A plain window to give ApplySystemTheme.
class ScratchWindow {
 public:
  // STATIC is a system class, so this window needs no registration of its own; it is never shown.
  ScratchWindow()
      : window_(::CreateWindowExW(0, L"STATIC", L"scratch", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, nullptr, nullptr)) {}
  ~ScratchWindow() { ::DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

}  // namespace

TEST_CASE(to_utf8_converts_utf16_and_gives_empty_text_on_bad_input) {
  struct Row {
    const char* name;
    const wchar_t* input;
    std::string expected;
  };
  // Lone surrogates cannot be written as valid wide literals, so these arrays hold them; each must
  // convert to empty text.
  const wchar_t high_alone[] = {L'a', 0xD800, L'b', 0};
  const wchar_t low_alone[] = {0xDC00, 0};
  const wchar_t high_at_end[] = {L'x', 0xD83D, 0};
  const Row rows[] = {
      {"null", nullptr, ""},
      {"empty", L"", ""},
      {"ascii", L"abc", "abc"},
      {"beyond ascii", L"\u00e9\u20ac\U0001F600", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"unpaired high surrogate", high_alone, ""},
      {"unpaired low surrogate", low_alone, ""},
      {"high surrogate at the end", high_at_end, ""},
  };
  for (const Row& row : rows) {
    check::Row current(row.name);
    CHECK_EQ(ToUtf8(row.input), row.expected);
  }
}

TEST_CASE(title_bar_follows_the_app_theme_setting) {
  InstallHooks();
  struct Row {
    const char* name;
    void (*set)();
    bool expect_call;
    BOOL dark;
  };
  // Only the DWORD 0 asks for a dark title bar, and any other DWORD gives light. A missing value
  // or one of another type must cause no call at all.
  const Row rows[] = {
      {"light theme", [] { SetThemeDword(1); }, true, FALSE},
      {"dark theme", [] { SetThemeDword(0); }, true, TRUE},
      {"other value", [] { SetThemeDword(2); }, true, FALSE},
      {"value missing", [] { RemoveTheme(); }, false, FALSE},
      {"value of another type",
       [] {
         ::RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, REG_SZ, L"0",
                           2 * sizeof(wchar_t));
       },
       false, FALSE},
  };
  ScratchWindow window;
  for (const Row& row : rows) {
    check::Row current(row.name);
    row.set();
    // Cleared after the registry change, so only calls made by ApplySystemTheme are counted.
    g_attribute_calls.clear();
    ApplySystemTheme(window.get());
    if (!row.expect_call) {
      CHECK(g_attribute_calls.empty());
      continue;
    }
    CHECK_EQ(g_attribute_calls.size(), 1u);
    if (g_attribute_calls.size() == 1) {
      const AttributeCall& call = g_attribute_calls[0];
      CHECK(call.window == window.get());
      CHECK_EQ(call.attribute, 20ul);  // DWMWA_USE_IMMERSIVE_DARK_MODE
      CHECK_EQ(call.size, 4ul);
      CHECK_EQ(call.value, row.dark);
    }
  }
  RemoveTheme();
}

// Dark is set before creation, so the call made at creation must carry TRUE. The colour-change
// message must then cause exactly one more call, carrying FALSE.
TEST_CASE(theme_is_applied_at_creation_and_again_on_colourisation_change) {
  InstallHooks();
  SetThemeDword(0);
  g_attribute_calls.clear();
  Win32Window window;
  CHECK(window.CreateNativeWindow(L"theme", {10, 10}, {320, 200}));
  CHECK_EQ(g_attribute_calls.size(), 1u);
  CHECK(!g_attribute_calls.empty() && g_attribute_calls.back().value == TRUE &&
        g_attribute_calls.back().window == window.GetHandle());

  // The user switches Windows to the light app theme.
  SetThemeDword(1);
  ::SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  CHECK_EQ(g_attribute_calls.size(), 2u);
  CHECK(!g_attribute_calls.empty() && g_attribute_calls.back().value == FALSE);
  RemoveTheme();
}

// The inner block lets all window objects end before the registration is checked again.
TEST_CASE(second_creation_drops_the_first_window_and_registers_the_class_once) {
  InstallHooks();
  g_registered_classes.clear();
  {
    Win32Window window;
    CHECK(window.CreateNativeWindow(L"first", {10, 10}, {320, 200}));
    const HWND first = window.GetHandle();
    CHECK(first != nullptr);
    CHECK(window.CreateNativeWindow(L"second", {20, 20}, {320, 200}));
    const HWND second = window.GetHandle();
    CHECK(!::IsWindow(first));
    CHECK(::IsWindow(second));
    CHECK(!::IsWindowVisible(second));
    wchar_t title[32] = {};
    ::GetWindowTextW(second, title, 32);
    CHECK(std::wstring(title) == L"second");
    CHECK_EQ(RegistrationsOfRunnerClass(), 1);

    // A second window object shares the registration.
    Win32Window other;
    CHECK(other.CreateNativeWindow(L"other", {10, 10}, {320, 200}));
    CHECK_EQ(RegistrationsOfRunnerClass(), 1);
  }
  // With no window object left the class is gone, and the next window
  // registers it again.
  CHECK(!RunnerClassRegistered());
  Win32Window again;
  CHECK(again.CreateNativeWindow(L"again", {10, 10}, {320, 200}));
  CHECK(RunnerClassRegistered());
  // Two, because the record was cleared only at the start and the class was registered once before
  // the block ended and once after.
  CHECK_EQ(RegistrationsOfRunnerClass(), 2);
}
