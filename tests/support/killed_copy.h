#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

#include "utils/files/atomic_file.h"

namespace vexo::test {

// A copy through the app's copy engine in a process of its own, held
// part-way (tests/support/copy_until_killed.cpp) until kill() ends it as a
// crash or a power cut would: without a chance to clean up. The suite that
// uses it defines VEXO_COPY_UNTIL_KILLED, the helper program's path.
class KilledCopy {
 public:
  ~KilledCopy() { kill(); }

  // Starts copying `source` to `target`, recorded in this process's writers'
  // ledger; true once part of it is written
  // and the copy holds there.
  bool start(const QString& source, const QString& target) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromLocal8Bit(VEXO_COPY_UNTIL_KILLED),
                   {source, target, AtomicFile::ledgerFolder()});
    QByteArray said;
    while (!said.contains("copying\n") && process_.waitForReadyRead(60000))
      said += process_.readAllStandardOutput();
    return said.contains("copying\n");
  }

  // Ends the copying process at once (SIGKILL on Unix).
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(60000);
  }

 private:
  QProcess process_;
};

}  // namespace vexo::test
