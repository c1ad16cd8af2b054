/*
 * Writes the Windows internet-zone mark as an alternate data stream of a file; other platforms
 * write nothing.
 */
#include "utils/download_mark.h"

#include <QByteArray>

#ifdef Q_OS_WIN
#include <windows.h>

#include <QDir>
#endif

namespace vexo::download_mark {

QByteArray internetZoneStream() { return QByteArrayLiteral("[ZoneTransfer]\r\nZoneId=3\r\n"); }

bool markFromInternet(const QString& path) {
#ifdef Q_OS_WIN
  // The stream is reached by putting its name after a colon at the end of the file's native path.
  const std::wstring stream = QDir::toNativeSeparators(path).toStdWString() + L":Zone.Identifier";
  // CREATE_ALWAYS overwrites any mark that is already there.
  const HANDLE file = ::CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const QByteArray content = internetZoneStream();
  DWORD written = 0;
  // Success needs every byte written; the handle is closed either way.
  const bool ok =
      ::WriteFile(file, content.constData(), DWORD(content.size()), &written, nullptr) &&
      written == DWORD(content.size());
  ::CloseHandle(file);
  return ok;
#else
  (void)path;
  return false;
#endif
}

}  // namespace vexo::download_mark
