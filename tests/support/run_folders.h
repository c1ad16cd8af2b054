#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QTest>
#include <ctime>

#include "support/test_files.h"

namespace vexo::test {

// Sets the times of `path` (a link itself, not its target) an hour back.
inline void makeAnHourOld(const QString& path) {
  const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
           0);
}

// A private temporary folder of another app, an hour old, holding `file`
// and its owner file. While that app runs, its owner lock is taken: the
// descriptor that holds it is returned (closing it ends the app); -1 for an
// app that has ended.
inline int plantRunFolder(const QString& folder, const QString& file, bool running) {
  writeFile(folder + QLatin1Char('/') + file, "left by another app");
  writeFile(folder + QStringLiteral("/.owner"), QByteArray());
  int lock = -1;
  if (running) {
    lock = ::open(QFile::encodeName(folder + QStringLiteral("/.owner")).constData(),
                  O_RDWR | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
      qFatal("cannot lock %s", qPrintable(folder));
  }
  makeAnHourOld(folder);
  return lock;
}

}  // namespace vexo::test
