// What the file writer may change: only what it made. A file stored as a
// second name keeps the mode of nobody else's file changed; a commit whose
// temporary name holds another file than the one written fails and leaves
// the target as it was; a commit of a new name never replaces a file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "services/storage/device_tree.h"
#include "support/test_files.h"
#include "utils/files/atomic_file.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace vexo;
using test::readFile;

namespace {

void writePlain(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

#ifdef Q_OS_UNIX
struct stat statusOf(const QString& path) {
  struct stat status {};
  ::lstat(QFile::encodeName(path).constData(), &status);
  return status;
}

void setMode(const QString& path, mode_t mode) {
  QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}
#endif

}  // namespace

class TestWriterOwnFiles : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  QString at(const QString& name) const { return dir->filePath(name); }

 private slots:
  void init() { dir = std::make_unique<QTemporaryDir>(); }
  void cleanup() { dir.reset(); }

  // A recording stored in a record folder (placed as a second name where it
  // can be): the recording's own file keeps its mode and its names; a file
  // that is not the app's alone is copied.
  void storingAFileChangesNoOtherFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("secondName");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("storedMode");
    QTest::newRow("read-only recording") << 0400 << false << false << 0600;
    QTest::newRow("a second name of a user's file") << 0600 << true << false << 0600;
    QTest::newRow("the app's own, as the target gets it") << 0644 << false << true << 0644;
  }
  void storingAFileChangesNoOtherFile() {
#ifndef Q_OS_UNIX
    QSKIP("hard links and modes of Unix file systems");
#else
    QFETCH(int, mode);
    QFETCH(bool, secondName);
    QFETCH(bool, linked);
    QFETCH(int, storedMode);
    const QString source = at("notes/rec.m4a");
    writePlain(source, "recorded bytes");
    setMode(source, mode_t(mode));
    if (secondName) {
      QVERIFY(QDir().mkpath(at("home")));
      QCOMPARE(::link(QFile::encodeName(source).constData(),
                      QFile::encodeName(at("home/report.pdf")).constData()),
               0);
    }
    const nlink_t names = statusOf(source).st_nlink;
    const QString target = at("record/rec.m4a");
    device_tree::placeOwnFile(source, target);
    QCOMPARE(readFile(target), QByteArray("recorded bytes"));
    QCOMPARE(int(statusOf(source).st_mode & 07777), mode);
    QCOMPARE(int(statusOf(target).st_mode & 07777), storedMode);
    QCOMPARE(statusOf(target).st_ino == statusOf(source).st_ino, linked);
    QCOMPARE(statusOf(source).st_nlink, linked ? names + 1 : names);
    QCOMPARE(QDir(at("record")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("rec.m4a")});
#endif
  }

  // Another file put at the temporary name between the writing (or the
  // linking) and the commit: the commit fails, the target keeps its bytes
  // and its mode, and the file put there is left as it is.
  void aSwappedTemporaryFailsTheCommit_data() {
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("swap");
    QTest::newRow("linked, swapped for a second name of the target") << true << "target";
    QTest::newRow("linked, swapped for another file") << true << "other";
    QTest::newRow("written, swapped for another file") << false << "other";
    QTest::newRow("written, swapped for a second name of the target") << false << "target";
  }
  void aSwappedTemporaryFailsTheCommit() {
#ifndef Q_OS_UNIX
    QSKIP("hard links of Unix file systems");
#else
    QFETCH(bool, link);
    QFETCH(QString, swap);
    const QString target = at("record/rec.m4a");
    writePlain(target, "old bytes");
    setMode(target, 0640);
    const QString source = at("notes/rec.m4a");
    writePlain(source, "new bytes");
    setMode(source, 0640);
    AtomicFile out(target);
    if (link) {
      QVERIFY2(out.linkFrom(source), qPrintable(out.errorString()));
    } else {
      QVERIFY(out.open());
      out.device().write("new bytes");
      QVERIFY(out.finishWriting());
    }
    const QString temporary = out.temporaryPath();
    QVERIFY(QFile::remove(temporary));
    if (swap == QLatin1String("target")) {
      QCOMPARE(
          ::link(QFile::encodeName(target).constData(), QFile::encodeName(temporary).constData()),
          0);
    } else {
      writePlain(temporary, "planted");
      setMode(temporary, 0400);
    }
    QVERIFY(!out.commit());
    QVERIFY(!out.errorString().isEmpty());
    QCOMPARE(readFile(target), QByteArray("old bytes"));
    QCOMPARE(int(statusOf(target).st_mode & 07777), 0640);
    QCOMPARE(readFile(source), QByteArray("new bytes"));
    // Not the writer's: not removed, nor changed.
    QCOMPARE(readFile(temporary),
             swap == QLatin1String("target") ? QByteArray("old bytes") : QByteArray("planted"));
    if (swap != QLatin1String("target")) QCOMPARE(int(statusOf(temporary).st_mode & 07777), 0400);
#endif
  }

  // A commit of a name chosen to be new never replaces a file that came to
  // that name meanwhile; the written file waits for the caller.
  void aCommitOfANewNameReplacesNothing() {
    const QString target = at("scan (phone copy).pdf");
    AtomicFile first(target);
    QVERIFY(first.open());
    first.device().write("first");
    AtomicFile second(target);
    QVERIFY(second.open());
    second.device().write("second");
    QVERIFY2(first.commitNew(), qPrintable(first.errorString()));
    QVERIFY(!second.commitNew());
    QVERIFY(second.targetTaken());
    QCOMPARE(readFile(target), QByteArray("first"));
    second.discard();
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("scan (phone copy).pdf")});
  }
};

QTEST_GUILESS_MAIN(TestWriterOwnFiles)
#include "test_writer_own_files.moc"
