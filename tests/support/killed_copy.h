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
    return run({source, target, AtomicFile::ledgerFolder()});
  }
  // The same through a copy task of the app's store, which copies `source`
  // (a file or a folder) into the folder `targetFolder` and is recorded in
  // `copyRecords` while it runs.
  bool startTask(const QString& source, const QString& targetFolder, const QString& copyRecords) {
    return run(
        {QStringLiteral("--task"), source, targetFolder, AtomicFile::ledgerFolder(), copyRecords});
  }

  // Ends the copying process at once (SIGKILL on Unix).
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(60000);
  }

 private:
  bool run(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromLocal8Bit(VEXO_COPY_UNTIL_KILLED), arguments);
    QByteArray said;
    while (!said.contains("copying\n") && process_.waitForReadyRead(60000))
      said += process_.readAllStandardOutput();
    return said.contains("copying\n");
  }

  QProcess process_;
};

}  // namespace vexo::test
