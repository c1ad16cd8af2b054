/*
 * Program entry: runs HostMain and ends the process with its result through EndProgram, which does
 * not return.
 */
#include <windows.h>

#include "host_main.h"

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous_instance, wchar_t* command_line,
                      int show_command) {
  EndProgram(static_cast<UINT>(HostMain(instance, previous_instance, command_line, show_command)));
}
