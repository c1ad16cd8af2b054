/*
 * Redirects one function that the running executable imports, by walking the main module's PE
 * headers to its import descriptors, finding the named DLL and then the named function, and
 * overwriting that import address table slot with a replacement pointer. Only the first matching
 * slot changes, and imports made by other loaded modules are untouched.
 */
#include "import_hook.h"

#include <windows.h>

#include <cstring>

void* HookImport(const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The descriptor array ends at an entry whose Name is 0.
  for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    // DLL names are compared ignoring case, function names exactly.
    if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) {
      continue;
    }
    // OriginalFirstThunk lists the names and FirstThunk the parallel resolved addresses, so both
    // advance together.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      // Imports by ordinal carry no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) {
        continue;
      }
      // The table's page may be read-only, so it is made writable for the swap and its old
      // protection is put back.
      DWORD protection = 0;
      ::VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
      void* previous = reinterpret_cast<void*>(addresses->u1.Function);
      addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      ::VirtualProtect(&addresses->u1.Function, sizeof(void*), protection, &protection);
      return previous;
    }
  }
  return nullptr;
}
