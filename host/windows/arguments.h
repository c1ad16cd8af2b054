// Command-line arguments of the program, handed to the app as UTF-8.
#ifndef VEXO_HOST_WINDOWS_ARGUMENTS_H_
#define VEXO_HOST_WINDOWS_ARGUMENTS_H_

#include <string>
#include <vector>

// The program's arguments without the program path, each converted by ToUtf8.
// An argument that cannot be converted keeps its position as "". A command
// line that cannot be split gives an empty list.
std::vector<std::string> CollectArguments();

// UTF-16 to UTF-8. Null, empty or invalid input (an unpaired surrogate) gives "".
std::string ToUtf8(const wchar_t* utf16);

#endif  // VEXO_HOST_WINDOWS_ARGUMENTS_H_
