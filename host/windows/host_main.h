// Entry of the Vexo program.
#ifndef VEXO_HOST_WINDOWS_HOST_MAIN_H_
#define VEXO_HOST_WINDOWS_HOST_MAIN_H_

#include <windows.h>

// Attaches a console, starts the UI engine on the app beside the program in
// its window and runs the message loop. Returns 0 when the window was closed,
// 1 when the window or the engine could not be started. The arguments of the
// Windows entry are not used.
int HostMain(HINSTANCE instance, HINSTANCE previous_instance, wchar_t* command_line,
             int show_command);

// Ends the process with `status` once what it wrote is out: the C run-time's
// streams are flushed, and the process goes without the libraries' unload
// code and exit handlers. By then the window is closed and the engine shut
// down, which finished the app's pending work (or kept the window open), and
// every file was written through the system, which keeps it; the unload
// code only tears down what the process leaves anyway, and it can wait there
// forever: the C++ run-time deletes its thread-exit key under the threading
// library's key lock, which a thread that the exit had already ended (one of
// a media back end's, say) may still hold.
[[noreturn]] void EndProgram(UINT status);

// Opens a console of the program's own and binds the standard output and
// error streams, the engine's included, to it.
void CreateAndAttachConsole();

#endif  // VEXO_HOST_WINDOWS_HOST_MAIN_H_
