// Vexo.exe started as a user starts it, against the stand-in engine: the
// window, the engine project, the plug-ins, the messages and the exit codes.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "check.h"
#include "program_run.h"

namespace {

// The registrar requests and the registrations are each compared with this exact order.
const std::vector<std::string> kRegistrationOrder = {
    "NetworkStatusPlugin", "FileDialogsPlugin", "CloudAuthPlugin",     "CloudCorePlugin",
    "CloudStoragePlugin",  "SecretStorePlugin", "PdfRenderPlugin",     "PermissionsPlugin",
    "AudioRecorderPlugin", "SharePlugin",       "SqliteLibraryPlugin", "BrowserLaunchPlugin",
};

struct Started {
  std::wstring folder;
  RunResult run;
};

// The program started with three arguments, the second empty, and closed
// after its first frame.
const Started& OrdinaryStart() {
  // The lambda runs only once, on the first call; every case that uses OrdinaryStart reads this
  // same run and its log instead of starting the program again.
  static const Started started = [] {
    Started result;
    result.folder = InstallProgram(L"ordinary_start");
    result.run = RunProgram({.program_folder = result.folder,
                             .arguments = L"a \"\" c",
                             .settings = {{L"VEXO_TEST_AFTER_FRAME", L"close"}}});
    return result;
  }();
  return started;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  // Different lengths fail before the comparison; CompareStringA with the invariant locale and
  // NORM_IGNORECASE gives CSTR_EQUAL on a match.
  return a.size() == b.size() &&
         ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                          b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

// A normal end needs the process to start, finish before the time limit and return 0.
void CheckEndedNormally(const RunResult& run) {
  CHECK(run.started);
  CHECK(!run.timed_out);
  CHECK_EQ(run.exit_code, 0ul);
}

// Formats a rectangle as "left,top,right,bottom", e.g. 10,10,1290,730, matching how the log writes
// rectangles.
std::string RectText(int left, int top, int right, int bottom) {
  return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
         std::to_string(bottom);
}

}  // namespace

TEST_CASE(closing_the_window_ends_the_program_with_exit_code_0) {
  const RunResult& run = OrdinaryStart().run;
  CheckEndedNormally(run);
  const Log& log = run.log;
  // The window's destruction shut the engine down before the program ended.
  const int closed = log.IndexOf("action", "close");
  CHECK(closed >= 0);
  // Both shutdown entries must come after the close action, not merely be present.
  CHECK(log.IndexOf("view_controller_destroyed") > closed);
  CHECK(log.IndexOf("engine_destroyed") > closed);
}

// The program ends with 0 once its window is closed and the engine shut down,
// whatever a library's unload would wait for, and what was written by then
// is in its file.
TEST_CASE(closing_ends_the_program_without_waiting_on_library_unloads_and_keeps_written_output) {
  const std::wstring folder = InstallProgram(L"end_without_unload");
  const std::wstring output = folder + L"\\written_at_end.txt";
  const RunResult run =
      RunProgram({.program_folder = folder,
                  .settings = {{L"VEXO_TEST_AFTER_FRAME", L"close"},
                               {L"VEXO_TEST_AT_END", L"unload_waits;stream=" + output}}});
  CheckEndedNormally(run);
  CHECK(run.log.IndexOf("engine_destroyed") > run.log.IndexOf("action", "close"));
  // Read in binary mode, so the text must end in a bare "\n".
  std::ifstream file(output.c_str(), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  CHECK_EQ(text, std::string("written as the engine ended\n"));
}

TEST_CASE(engine_project_names_the_data_folder_beside_the_program) {
  const Started& started = OrdinaryStart();
  const Log& log = started.run.log;
  // The paths are compared ignoring case, as Windows paths are, against the data folder inside the
  // install folder.
  const std::string data = Utf8(started.folder) + "\\data";
  CHECK(EqualsIgnoringCase(log.First("project.assets_path"), data + "\\ui_assets"));
  CHECK(EqualsIgnoringCase(log.First("project.icu_data_path"), data + "\\icudtl.dat"));
  CHECK(EqualsIgnoringCase(log.First("project.app_library_path"), data + "\\app.so"));
  CHECK_EQ(log.First("project.entrypoint"), std::string(""));
  CHECK_EQ(log.First("project.gpu_preference"), std::string("0"));
  CHECK_EQ(log.First("project.ui_thread_policy"), std::string("0"));
  // Exactly one app_main entry: the app library was entered once.
  CHECK_EQ(log.All("app_main").size(), 1u);
  CHECK(EqualsIgnoringCase(log.First("app_main"), data + "\\app.so"));
}

TEST_CASE(arguments_reach_the_app_as_utf8_without_the_program_path) {
  // The quoted empty second argument is kept as "", and argc is 3 because the program path is not
  // among the arguments.
  CHECK_EQ(OrdinaryStart().run.log.All("project.arg"), (std::vector<std::string>{"a", "", "c"}));
  CHECK_EQ(OrdinaryStart().run.log.First("project.argc"), std::string("3"));

  struct Row {
    const char* name;
    std::wstring arguments;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"none", L"", {}},
      {"quoted and accented",
       L"\"two words\" \u00e9t\u00e9 \U0001F600",
       {"two words", "\xc3\xa9t\xc3\xa9", "\xf0\x9f\x98\x80"}},
      // An unpaired surrogate cannot be UTF-8: "" keeps its place.
      {"invalid UTF-16", std::wstring(L"x ") + wchar_t(0xD800) + L" y", {"x", "", "y"}},
  };
  const std::wstring folder = InstallProgram(L"arguments");
  for (const Row& row : rows) {
    // Every failure checked inside this loop is tagged with the row name until the end of this
    // iteration.
    check::Row current(row.name);
    const RunResult run = RunProgram({.program_folder = folder,
                                      .arguments = row.arguments,
                                      .settings = {{L"VEXO_TEST_AFTER_FRAME", L"close"}}});
    CheckEndedNormally(run);
    CHECK_EQ(run.log.All("project.arg"), row.expected);
    // argc must match the expected count, so the "none" row expects "0".
    CHECK_EQ(run.log.First("project.argc"), std::to_string(row.expected.size()));
  }
}

TEST_CASE(plugins_register_in_order_with_the_registrar_of_their_name) {
  const Log& log = OrdinaryStart().run.log;
  std::vector<std::string> asked;
  std::vector<std::string> registered;
  std::string pending_registrar;
  for (const auto& [key, value] : log.lines()) {
    if (key == "registrar") {
      // Only the first word of an entry is kept for the order check, while the whole value is kept
      // for the pairing check below.
      asked.push_back(value.substr(0, value.find(' ')));
      pending_registrar = value;
    } else if (key == "plugin_registered") {
      registered.push_back(value.substr(0, value.find(' ')));
      // Each entry got the registrar that was asked for just before it.
      CHECK_EQ(value, pending_registrar);
    }
  }
  CHECK_EQ(asked, kRegistrationOrder);
  CHECK_EQ(registered, kRegistrationOrder);
  CHECK(!log.Has("registrar_refused"));
  // All of them before the first frame is asked for.
  int last_registration = -1;
  // Finds the last plugin_registered line, so that every registration, not just the first, is
  // shown to come before the frame callback is set.
  for (size_t i = 0; i < log.lines().size(); ++i) {
    if (log.lines()[i].first == "plugin_registered") {
      last_registration = static_cast<int>(i);
    }
  }
  CHECK(last_registration >= 0);
  CHECK(last_registration < log.IndexOf("next_frame_callback_set"));
}

TEST_CASE(window_has_the_app_title_and_the_runner_class) {
  const Log& log = OrdinaryStart().run.log;
  CHECK_EQ(log.First("window_title"), std::string("VEXO - Case Vault"));
  CHECK_EQ(log.First("window_class"), std::string("RUNNER_WIN32_WINDOW"));
  // The style is logged in hex; every bit of WS_OVERLAPPEDWINDOW must be set.
  const auto style = static_cast<LONG_PTR>(std::stoull(log.First("window_style"), nullptr, 16));
  CHECK_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
}

TEST_CASE(window_stays_hidden_until_the_first_frame_and_is_then_shown_normal) {
  const Log& log = OrdinaryStart().run.log;
  // Only the first nine characters are compared, so the rest of the entry is ignored.
  CHECK_EQ(log.First("redraw_requested").substr(0, 9), std::string("visible=0"));
  CHECK_EQ(log.First("before_first_frame").substr(0, 9), std::string("visible=0"));
  // show_cmd=1 is SW_SHOWNORMAL: the window is visible, neither minimised nor maximised.
  CHECK_EQ(log.First("after_first_frame"), std::string("visible=1 iconic=0 zoomed=0 show_cmd=1"));

  // A start minimised or maximised (e.g. from a shortcut) shows it normal too.
  for (WORD show_command : {WORD{SW_SHOWMINIMIZED}, WORD{SW_SHOWMAXIMIZED}, WORD{SW_HIDE}}) {
    check::Row row("show command " + std::to_string(show_command));
    // Each show command gets its own install folder named after its number.
    const std::wstring folder = InstallProgram(L"show_command_" + std::to_wstring(show_command));
    const RunResult run = RunProgram({.program_folder = folder,
                                      .settings = {{L"VEXO_TEST_AFTER_FRAME", L"close"}},
                                      .show_command = show_command});
    CheckEndedNormally(run);
    // The logged startup command shows the requested command did reach the program, so the normal
    // show that follows overrides it.
    CHECK_EQ(run.log.First("startup_show_command"), std::to_string(show_command));
    CHECK_EQ(run.log.First("before_first_frame").substr(0, 9), std::string("visible=0"));
    CHECK_EQ(run.log.First("after_first_frame"),
             std::string("visible=1 iconic=0 zoomed=0 show_cmd=1"));
  }
}

TEST_CASE(window_geometry_scales_with_the_dpi_of_the_monitor) {
  struct Row {
    const wchar_t* dpi;
    int x, y, width, height;
  };
  // Position and size scale by dpi/96 and are truncated; at 120 the factor is 1.25, so 10 becomes
  // 12 (12.5 truncated), 1280 becomes 1600 and 720 becomes 900, giving a window rect of
  // 12,12,1612,912.
  const Row rows[] = {
      {L"96", 10, 10, 1280, 720},
      {L"120", 12, 12, 1600, 900},
      {L"168", 17, 17, 2240, 1260},  // 17.5 is truncated
      {L"100", 10, 10, 1333, 750},   // 10.42 and 1333.33 are truncated
  };
  const std::wstring folder = InstallProgram(L"geometry");
  for (const Row& row : rows) {
    check::Row current("dpi " + Utf8(row.dpi));
    const RunResult run = RunProgram(
        {.program_folder = folder,
         .settings = {{L"VEXO_TEST_DPI", row.dpi}, {L"VEXO_TEST_AFTER_FRAME", L"close"}}});
    CheckEndedNormally(run);
    CHECK_EQ(run.log.First("dpi_asked"), std::string("1"));
    CHECK_EQ(run.log.First("window_rect"),
             RectText(row.x, row.y, row.x + row.width, row.y + row.height));
    // The engine's view is made at the client size and fills the client area.
    const std::string client = run.log.First("first_frame_root_client_rect");
    // The view's rectangle within the root window equals the client rectangle, so it fills the
    // client area exactly.
    CHECK_EQ(run.log.First("first_frame_view_rect_in_root"), client);
    int left = 0, top = 0, right = 0, bottom = 0;
    // The client rectangle is split into its four numbers to derive the width and height the view
    // must have, e.g. "0,0,1264,681" gives "1264x681".
    std::sscanf(client.c_str(), "%d,%d,%d,%d", &left, &top, &right, &bottom);
    CHECK_EQ(run.log.First("view_size"),
             std::to_string(right - left) + "x" + std::to_string(bottom - top));
    // The client area excludes the window frame, so it is positive but narrower than the window
    // width.
    CHECK(right - left > 0 && right - left < row.width);
  }
}

TEST_CASE(start_fails_with_exit_code_1_and_no_window_without_app_or_icu_data) {
  struct Row {
    const char* name;
    DataFiles data;
    const char* refusal;
  };
  const Row rows[] = {
      {"no app.so", {.app_library = false, .icu_data = true}, "missing app.so"},
      {"no icudtl.dat", {.app_library = true, .icu_data = false}, "missing icudtl.dat"},
  };
  for (const Row& row : rows) {
    check::Row current(row.name);
    const std::wstring folder = InstallProgram(L"missing_data", row.data);
    const RunResult run = RunProgram({.program_folder = folder});
    CHECK(run.started);
    CHECK(!run.timed_out);
    CHECK_EQ(run.exit_code, 1ul);
    // The refusal names the missing file, and none of the later stages (app entry, plugin
    // registration, frame callback, first frame) happen.
    CHECK_EQ(run.log.First("view_controller_refused"), std::string(row.refusal));
    CHECK(!run.log.Has("app_main"));
    CHECK(!run.log.Has("registrar"));
    CHECK(!run.log.Has("next_frame_callback_set"));
    CHECK(!run.log.Has("before_first_frame"));
  }
}

TEST_CASE(app_is_loaded_from_beside_the_program_whatever_the_working_folder) {
  const std::wstring folder = InstallProgram(L"program_folder");
  const std::string expected_app = Utf8(folder) + "\\data\\app.so";

  struct Row {
    const char* name;
    bool planted;
  };
  // Each row gets a fresh working folder; the planted row puts data files there to show they are
  // ignored in favour of the program's own data folder.
  for (const Row& row : {Row{"empty working folder", false}, Row{"planted app.so", true}}) {
    check::Row current(row.name);
    const std::wstring working_folder = NewFolder(L"working_folder");
    if (row.planted) {
      PlantData(working_folder);
    }
    const RunResult run = RunProgram({.program_folder = folder,
                                      .working_folder = working_folder,
                                      .settings = {{L"VEXO_TEST_AFTER_FRAME", L"close"}}});
    CheckEndedNormally(run);
    CHECK_EQ(run.log.All("app_main").size(), 1u);
    CHECK(EqualsIgnoringCase(run.log.First("app_main"), expected_app));
    CHECK(EqualsIgnoringCase(run.log.First("project.app_library_path"), expected_app));
  }

  // Nor does a planted app.so stand in for a missing one.
  const std::wstring incomplete = InstallProgram(L"program_without_app", {.app_library = false});
  const std::wstring working_folder = NewFolder(L"working_folder");
  PlantData(working_folder);
  const RunResult run =
      RunProgram({.program_folder = incomplete, .working_folder = working_folder});
  CHECK_EQ(run.exit_code, 1ul);
  CHECK(!run.log.Has("app_main"));
}

TEST_CASE(dpi_change_moves_the_window_to_the_suggested_rectangle_without_activating_it) {
  const std::wstring folder = InstallProgram(L"dpi_change");
  const RunResult run =
      RunProgram({.program_folder = folder,
                  .settings = {{L"VEXO_TEST_AFTER_FRAME", L"dpichanged=100,50,900,700;close"}}});
  CheckEndedNormally(run);
  // 0 is the window procedure's result for the message, and the window moved to exactly the
  // suggested rectangle.
  CHECK_EQ(run.log.First("dpichanged_result"), std::string("0"));
  CHECK_EQ(run.log.First("dpichanged_rect"), std::string("100,50,900,700"));
  // The active probe stays 1 before and after, so the move did not activate the window.
  CHECK_EQ(run.log.First("dpichanged_probe_active_before"), std::string("1"));
  CHECK_EQ(run.log.First("dpichanged_probe_active_after"), std::string("1"));
  // The engine's view follows the new size.
  CHECK_EQ(run.log.First("dpichanged_view_rect_in_root"),
           run.log.First("dpichanged_root_client_rect"));
  // The client rectangle differs from the first frame's, so the view really was resized rather
  // than left as it was.
  CHECK(run.log.First("dpichanged_root_client_rect") !=
        run.log.First("first_frame_root_client_rect"));
}

TEST_CASE(font_change_reloads_the_system_fonts) {
  // An ordinary start never reloads the fonts; only the font-change action below does.
  CHECK(!OrdinaryStart().run.log.Has("reload_system_fonts"));

  const std::wstring folder = InstallProgram(L"font_change");
  const RunResult run = RunProgram(
      {.program_folder = folder, .settings = {{L"VEXO_TEST_AFTER_FRAME", L"fontchange;close"}}});
  CheckEndedNormally(run);
  CHECK_EQ(run.log.All("reload_system_fonts").size(), 1u);
  // The reload comes after the fontchange action, once.
  CHECK(run.log.IndexOf("reload_system_fonts") > run.log.IndexOf("action", "fontchange"));
}

TEST_CASE(message_the_engine_handles_returns_the_engine_result_and_goes_no_further) {
  const std::wstring folder = InstallProgram(L"claimed_messages");
  // WM_APP + 7 (0x8007) would get 0 from the default procedure.
  const RunResult run =
      RunProgram({.program_folder = folder,
                  .settings = {{L"VEXO_TEST_CLAIM", L"0x8007=42,0x02E0=7,0x001D=5"},
                               {L"VEXO_TEST_AFTER_FRAME",
                                L"send=0x8007;send=0x001D;dpichanged=100,50,900,700;close"}}});
  CheckEndedNormally(run);
  // Both sent messages return the claimed values, 42 and 5, rather than what default handling
  // would give.
  CHECK_EQ(run.log.All("send_result"), (std::vector<std::string>{"0x8007:42", "0x001D:5"}));
  CHECK_EQ(run.log.First("dpichanged_result"), std::string("7"));
  // Neither the window's own handling nor the font reload ran.
  CHECK_EQ(run.log.First("dpichanged_rect"), RectText(10, 10, 1290, 730));
  CHECK(!run.log.Has("reload_system_fonts"));

  // The same install without any claim: the message falls through to default handling and returns
  // 0.
  const RunResult unclaimed = RunProgram(
      {.program_folder = folder, .settings = {{L"VEXO_TEST_AFTER_FRAME", L"send=0x8007;close"}}});
  CHECK_EQ(unclaimed.log.First("send_result"), std::string("0x8007:0"));
}
