// Redirects a function that this test program imports from a DLL, by
// rewriting its entry in the program's import address table. Code linked into
// the program (the host's code under test) then calls the replacement.
#ifndef VEXO_TESTS_WINDOWS_SUITE_IMPORT_HOOK_H_
#define VEXO_TESTS_WINDOWS_SUITE_IMPORT_HOOK_H_

// Returns the address the entry held, or null when the program does not import
// `function` from `dll`.
void* HookImport(const char* dll, const char* function, void* replacement);

#endif  // VEXO_TESTS_WINDOWS_SUITE_IMPORT_HOOK_H_
