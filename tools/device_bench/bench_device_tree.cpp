// How long the UI event loop stalls while the drive works on a large device
// tree. A timer ticks every millisecond on the UI thread; the longest time
// between two ticks while an operation runs is its longest pause.
//
//   bench_device_tree [--listing 10000] [--tree 20000] [--move 2000]
//
// Makes a sync folder in a temporary directory, then, one after the other:
// lists a folder of --listing files (filesInFolderDesktop,
// listFilesInFolder, and folderInPatientsDesktop of the same folder),
// deletes a record folder of --tree files (deletePatients) and moves one of
// --move files (renamePatientFolder: a copy of every file, then a delete). Prints one JSON line per
// step: the step, the files, the seconds it took and the longest pause in milliseconds, after
// "bench ".
#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "controller/drive_provider.h"
#include "support/test_support.h"
#include "utils/shared_preferences.h"

namespace {

// Files "f00000.txt" ... directly in `dir`, a few bytes each.
void makeFiles(const QString& dir, int count) {
  QDir().mkpath(dir);
  for (int i = 0; i < count; ++i) {
    QFile file(dir + QStringLiteral("/f%1.txt").arg(i, 5, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(file.fileName()));
    file.write("x");
  }
}

// Runs `operation` to its end while watching the event loop.
void measure(const char* step, int files, const std::function<QCoro::Task<void>()>& operation) {
  QElapsedTimer clock;
  QElapsedTimer sinceTick;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceTick.nsecsElapsed());
    sinceTick.restart();
  });
  clock.start();
  sinceTick.start();
  ticker.start();
  vexo::test::await(operation());
  longest = std::max(longest, sinceTick.nsecsElapsed());
  ticker.stop();
  QJsonObject line;
  line.insert(QStringLiteral("step"), QString::fromLatin1(step));
  line.insert(QStringLiteral("files"), files);
  line.insert(QStringLiteral("seconds"), double(clock.nsecsElapsed()) / 1e9);
  line.insert(QStringLiteral("longest_gap_ms"), double(longest) / 1e6);
  std::printf("bench %s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("listing"), QStringLiteral("files to list"), QStringLiteral("n"),
                    QStringLiteral("10000")});
  parser.addOption({QStringLiteral("tree"), QStringLiteral("files to delete"), QStringLiteral("n"),
                    QStringLiteral("20000")});
  parser.addOption({QStringLiteral("move"), QStringLiteral("files to move"), QStringLiteral("n"),
                    QStringLiteral("2000")});
  parser.process(app);
  const int listing = parser.value(QStringLiteral("listing")).toInt();
  const int tree = parser.value(QStringLiteral("tree")).toInt();
  const int move = parser.value(QStringLiteral("move")).toInt();

  vexo::test::isolateUserFiles();
  QTemporaryDir sync;
  auto& preferences = vexo::SharedPreferences::instance();
  preferences.clear();
  preferences.setInt(QStringLiteral("doctorId"), 12);
  preferences.setString(QStringLiteral("cloud_sync_path"), sync.path());
  vexo::DriveProvider drive;
  vexo::test::await(drive.changeSwitch(true));

  makeFiles(sync.path() + QStringLiteral("/12/List"), listing);
  QDir().mkpath(sync.path() + QStringLiteral("/12/List/Sub"));
  measure("filesInFolderDesktop", listing,
          [&] { return drive.filesInFolderDesktop(QStringLiteral("12/List")); });
  measure("listFilesInFolder", listing,
          [&] { return drive.listFilesInFolder(QStringLiteral("12/List")); });
  measure("folderInPatientsDesktop", listing,
          [&] { return drive.folderInPatientsDesktop(QStringLiteral("12/List")); });

  makeFiles(sync.path() + QStringLiteral("/12/Ann/Scans"), tree);
  measure("deletePatients", tree, [&] { return drive.deletePatients(QStringLiteral("12/Ann")); });

  makeFiles(sync.path() + QStringLiteral("/12/Eve/Scans"), move);
  measure("renamePatientFolder (move)", move, [&] {
    return drive.renamePatientFolder(true, QStringLiteral("12/Bob"), QStringLiteral("12/Eve"));
  });
  return 0;
}
