/*
 * Asks the system loader which module holds the address (the module's file on Windows, dladdr
 * elsewhere) and returns that file's folder, or the program's folder when the lookup fails.
 */
#include "module_folder.h"

#include <QCoreApplication>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vexo::plugin {

QString moduleFolder(const void* address) {
#if defined(Q_OS_WIN)
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(address), &module)) {
    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
    // A length of MAX_PATH means the name was cut short, so a cut path is never returned.
    if (length > 0 && length < MAX_PATH)
      return QFileInfo(QString::fromWCharArray(name, int(length))).absolutePath();
  }
#else
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
  return QCoreApplication::applicationDirPath();
}

}  // namespace vexo::plugin
