// The one whole-or-nothing file writer: what a target holds after a commit,
// after every kind of failure, and what reaches the disk before a commit
// returns.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/killed_copy.h"
#include "utils/files/atomic_file.h"
#include "utils/files/file_replace.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace vexo;

namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlain(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

}  // namespace

class TestAtomicFile : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  QTemporaryDir ledger;
  QString at(const QString& name) const { return dir->filePath(name); }

 private slots:
  void initTestCase() { AtomicFile::setLedgerFolder(ledger.path()); }
  void init() { dir = std::make_unique<QTemporaryDir>(); }
  void cleanup() { dir.reset(); }

  // The temporary file is hidden, beside the target, a new entry each time,
  // and its content takes the target's place, keeping the target's mode.
  void commitReplacesWhole() {
    writePlain(at("notes.txt"), "old");
#ifdef Q_OS_UNIX
    QCOMPARE(::chmod(QFile::encodeName(at("notes.txt")).constData(), 0640), 0);
#endif
    AtomicFile first(at("notes.txt"));
    AtomicFile second(at("notes.txt"));
    QVERIFY(first.open());
    QVERIFY(second.open());
    QVERIFY(first.temporaryPath() != second.temporaryPath());
    const QFileInfo temporary(first.temporaryPath());
    QCOMPARE(temporary.absolutePath(), QFileInfo(at("notes.txt")).absolutePath());
    QVERIFY(temporary.fileName().startsWith(QStringLiteral(".notes.txt.")));
    QCOMPARE(first.device().write("new content"), 11);
    // Until the commit the target is as it was.
    QCOMPARE(readFile(at("notes.txt")), QByteArray("old"));
    QVERIFY2(first.commit(), qPrintable(first.errorString()));
    second.discard();
    QCOMPARE(readFile(at("notes.txt")), QByteArray("new content"));
    QCOMPARE(entries(dir->path()), QStringList{QStringLiteral("notes.txt")});
#ifdef Q_OS_UNIX
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(at("notes.txt")).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
#endif
  }

  // Every failure keeps the old file byte for byte and leaves nothing
  // behind.
  void failuresKeepTheOldFile_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("writer gives up") << "discard";
    QTest::newRow("writer goes without a commit") << "destroyed";
    QTest::newRow("the replace fails") << "replace";
    QTest::newRow("no folder for the temporary file") << "folder";
  }
  void failuresKeepTheOldFile() {
    QFETCH(QString, failure);
    const QByteArray old("old bytes\r\n\0kept", 16);
    QString target = at("data.bin");
    if (failure == QLatin1String("replace")) {
      // A folder with content at the target: no file can take its place.
      QVERIFY(QDir().mkpath(target));
      target = at("data.bin");
      writePlain(target + QStringLiteral("/inside"), old);
    } else if (failure == QLatin1String("folder")) {
      target = at("missing/data.bin");
    } else {
      writePlain(target, old);
    }
    {
      AtomicFile out(target);
      const bool opened = out.open();
      QCOMPARE(opened, failure != QLatin1String("folder"));
      if (opened) out.device().write("new bytes that must not land");
      if (failure == QLatin1String("discard")) out.discard();
      if (failure == QLatin1String("replace")) {
        QVERIFY(!out.commit());
        QVERIFY(!out.errorString().isEmpty());
      }
      if (failure == QLatin1String("folder")) QVERIFY(!out.errorString().isEmpty());
    }
    if (failure == QLatin1String("replace"))
      QCOMPARE(readFile(target + QStringLiteral("/inside")), old);
    else if (failure != QLatin1String("folder"))
      QCOMPARE(readFile(target), old);
    QCOMPARE(entries(dir->path()), QStringList{QStringLiteral("data.bin")}.mid(
                                       failure == QLatin1String("folder") ? 1 : 0));
  }

  // A link at the target is replaced, not written through.
  void linkAtTheTargetIsReplaced() {
#ifndef Q_OS_UNIX
    QSKIP("links need a Unix file system here");
#else
    writePlain(at("victim.txt"), "victim");
    QVERIFY(QFile::link(at("victim.txt"), at("out.txt")));
    QVERIFY(AtomicFile::write(at("out.txt"), "written"));
    QVERIFY(!QFileInfo(at("out.txt")).isSymLink());
    QCOMPARE(readFile(at("out.txt")), QByteArray("written"));
    QCOMPARE(readFile(at("victim.txt")), QByteArray("victim"));
#endif
  }

  // A finished file of the app's own put in the target's place as a second
  // name of it: the same bytes, with the target's permissions when it
  // replaces one (else those asked for) already, durable before commit returns, nothing left
  // beside it.
  void linkFromPutsTheFileItselfInPlace_data() {
    QTest::addColumn<bool>("replaces");
    QTest::newRow("new target") << false;
    QTest::newRow("replaces a file") << true;
  }
  void linkFromPutsTheFileItselfInPlace() {
#ifndef Q_OS_UNIX
    QSKIP("hard links are made on Unix file systems only");
#else
    QFETCH(bool, replaces);
    QVERIFY(QDir().mkpath(at("notes")));
    const QString source = at("notes/rec.m4a");
    const QString target = at("record/rec.m4a");
    QVERIFY(QDir().mkpath(at("record")));
    writePlain(source, "recorded bytes");
    // The mode the target gets: a file is linked only as it is.
    QCOMPARE(::chmod(QFile::encodeName(source).constData(), replaces ? 0640 : 0644), 0);
    if (replaces) {
      writePlain(target, "an older file");
      QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    }
    QStringList synced;
    AtomicFile::setSyncObserver([&](const QString& path) { synced << path; });
    auto restore = qScopeGuard([] { AtomicFile::setSyncObserver({}); });
    AtomicFile out(target);
    out.setNewFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QVERIFY2(out.linkFrom(source), qPrintable(out.errorString()));
    QVERIFY2(out.commit(), qPrintable(out.errorString()));
    QCOMPARE(readFile(target), QByteArray("recorded bytes"));
    struct stat placed {};
    struct stat original {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &placed), 0);
    QCOMPARE(::stat(QFile::encodeName(source).constData(), &original), 0);
    QCOMPARE(placed.st_ino, original.st_ino);
    QCOMPARE(int(placed.st_mode & 0777), replaces ? 0640 : 0644);
    QCOMPARE(synced, (QStringList{target, QDir::cleanPath(at("record"))}));
    QCOMPARE(entries(at("record")), QStringList{QStringLiteral("rec.m4a")});
    // Stored again (a note sent once more after a crash): the target is
    // that file already, and nothing is left beside it.
    AtomicFile again(target);
    QVERIFY2(again.linkFrom(source) && again.commit(), qPrintable(again.errorString()));
    QCOMPARE(entries(at("record")), QStringList{QStringLiteral("rec.m4a")});
    // The source's own name can go: the stored file stays whole.
    QVERIFY(QFile::remove(source));
    QCOMPARE(readFile(target), QByteArray("recorded bytes"));
#endif
  }

  // What is no plain file is never linked: the target stays as it was and
  // no name is left beside it.
  void linkFromRefusesWhatIsNoPlainFile_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("nothing") << "missing";
  }
  void linkFromRefusesWhatIsNoPlainFile() {
#ifndef Q_OS_UNIX
    QSKIP("hard links are made on Unix file systems only");
#else
    QFETCH(QString, source);
    QVERIFY(QDir().mkpath(at("record")));
    writePlain(at("secret.txt"), "not to be linked");
    writePlain(at("record/out.txt"), "kept");
    const QString path = at("src");
    if (source == QLatin1String("link")) QVERIFY(QFile::link(at("secret.txt"), path));
    if (source == QLatin1String("folder")) QVERIFY(QDir().mkpath(path));
    AtomicFile out(at("record/out.txt"));
    QVERIFY(!out.linkFrom(path));
    QVERIFY(!out.errorString().isEmpty());
    QVERIFY(!out.commit());
    QCOMPARE(readFile(at("record/out.txt")), QByteArray("kept"));
    QCOMPARE(entries(at("record")), QStringList{QStringLiteral("out.txt")});
#endif
  }

  // The temporary file is only ever a new entry: whatever is already at its
  // name (a link planted there included, even one that points nowhere yet)
  // is left as it is and nothing is written through it; the writer then
  // takes another name.
  void aTakenTemporaryNameIsNotWrittenThrough_data() {
    QTest::addColumn<QString>("planted");
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a link to a file not there yet") << "dangling";
    QTest::newRow("a file") << "file";
  }
  void aTakenTemporaryNameIsNotWrittenThrough() {
#ifndef Q_OS_UNIX
    QSKIP("links need a Unix file system here");
#else
    QFETCH(QString, planted);
    const QString name = at(".data.bin.abcdefgh.part");
    writePlain(at("victim"), "victim");
    if (planted == QLatin1String("link")) QVERIFY(QFile::link(at("victim"), name));
    if (planted == QLatin1String("dangling")) QVERIFY(QFile::link(at("not-yet"), name));
    if (planted == QLatin1String("file")) writePlain(name, "someone's");
    int fd = -1;
    const int code = file_replace::createNew(QFile::encodeName(name).toStdString(), &fd);
    QVERIFY(file_replace::nameTaken(code));
    QCOMPARE(fd, -1);
    QCOMPARE(readFile(at("victim")), QByteArray("victim"));
    QVERIFY(!QFileInfo::exists(at("not-yet")));
    if (planted == QLatin1String("file")) QCOMPARE(readFile(name), QByteArray("someone's"));
#endif
  }

  // The file, then its folder, and the folders made for it, are forced to
  // the disk before the commit returns.
  void durableBeforeCommitReturns() {
    QStringList synced;
    AtomicFile::setSyncObserver([&](const QString& path) { synced << path; });
    auto restore = qScopeGuard([] { AtomicFile::setSyncObserver({}); });
    const QString folder = QDir::cleanPath(at("a/b"));
    QVERIFY(AtomicFile::makeFolders(folder));
#ifdef Q_OS_UNIX
    QCOMPARE(synced, (QStringList{QDir::cleanPath(dir->path()), QDir::cleanPath(at("a"))}));
#endif
    synced.clear();
    QString error;
    QVERIFY2(AtomicFile::write(folder + QStringLiteral("/x.txt"), "x", &error), qPrintable(error));
    QCOMPARE(synced, (QStringList{folder + QStringLiteral("/x.txt"), folder}));
  }

  // Files committed together: all forced to the disk before any takes its
  // target's place, each folder once after them; a file that cannot take its
  // place fails the rest, whose targets stay as they were, and no temporary
  // file is left.
  void commitAllTogether() {
    QVERIFY(QDir().mkpath(at("a")));
    QVERIFY(QDir().mkpath(at("b")));
    writePlain(at("a/2.txt"), "old");
    QStringList synced;
    AtomicFile::setSyncObserver([&](const QString& path) { synced << path; });
    auto restore = qScopeGuard([] { AtomicFile::setSyncObserver({}); });
    const QStringList targets{at("a/1.txt"), at("a/2.txt"), at("b/3.txt")};
    std::vector<std::unique_ptr<AtomicFile>> files;
    std::vector<AtomicFile*> batch;
    for (const QString& target : targets) {
      files.push_back(std::make_unique<AtomicFile>(target));
      QVERIFY(files.back()->open());
      files.back()->device().write(QFileInfo(target).fileName().toUtf8());
      QVERIFY(files.back()->finishWriting());
      batch.push_back(files.back().get());
    }
    QString failed;
    QString error;
    QVERIFY2(AtomicFile::commitAll(batch, &failed, &error), qPrintable(error));
    QCOMPARE(synced, (targets + QStringList{QDir::cleanPath(at("a")), QDir::cleanPath(at("b"))}));
    for (const QString& target : targets)
      QCOMPARE(readFile(target), QFileInfo(target).fileName().toUtf8());

    // The second target is a folder: the first file is in place, the third
    // target stays as it was.
    files.clear();
    batch.clear();
    QVERIFY(QDir().mkpath(at("c/2.txt/inside")));
    writePlain(at("c/3.txt"), "old");
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
      files.push_back(std::make_unique<AtomicFile>(at(QStringLiteral("c/") + QLatin1String(name))));
      QVERIFY(files.back()->open());
      files.back()->device().write("new");
      batch.push_back(files.back().get());
    }
    QVERIFY(!AtomicFile::commitAll(batch, &failed, &error));
    QCOMPARE(failed, at("c/2.txt"));
    QVERIFY(!error.isEmpty());
    files.clear();
    QCOMPARE(readFile(at("c/1.txt")), QByteArray("new"));
    QCOMPARE(readFile(at("c/3.txt")), QByteArray("old"));
    QCOMPARE(entries(at("c")), (QStringList{"1.txt", "2.txt", "3.txt"}));
  }

  // ---- Temporary files that outlive their writer ----------------------------------

  // A copy killed on its way leaves its temporary file, and its record in
  // the writers' ledger. While its writer lives, in a process of its own, no
  // sweep takes the file; once the writer has been killed, the next sweep
  // removes it and its record.
  void aKilledWritersTemporaryGoesWithTheNextSweep() {
    const QString folder = at("Ann");
    QVERIFY(QDir().mkpath(folder));
    writePlain(at("source.bin"), QByteArray(1 << 20, 's'));
    test::KilledCopy copy;
    QVERIFY(copy.start(at("source.bin"), folder + QStringLiteral("/scan.bin")));
    const QStringList left = entries(folder);
    QCOMPARE(left.size(), 1);
    QCOMPARE(entries(ledger.path()).size(), 1);
    QCOMPARE(AtomicFile::sweep(), 0);
    QCOMPARE(entries(folder), left);

    copy.kill();
    QCOMPARE(entries(folder), left);
    QCOMPARE(AtomicFile::sweep(), 1);
    QCOMPARE(entries(folder), QStringList());
    QCOMPARE(entries(ledger.path()), QStringList());
    QCOMPARE(readFile(at("source.bin")), QByteArray(1 << 20, 's'));
  }

  // A sweep removes the temporary files that ended writers recorded, and
  // nothing else: not a file of anyone's by any name (a name of the
  // writer's own shape included), nor a link, a folder or a pipe by such a
  // name, nor a file that a writer of this process still writes or has
  // written and not yet put in place. A write or a commit beside them
  // touches none of them either, and a writer's record goes with its file.
  void aSweepTakesOnlyWhatEndedWritersRecorded() {
#ifndef Q_OS_UNIX
    QSKIP("links and pipes need a Unix file system here");
#else
    const QString folder = at("Ann");
    QVERIFY(QDir().mkpath(folder));
    const QStringList theirs{".notes.txt.abcdefgh.part",
                             "..meta.json.0a1b2c3d.part",
                             ".x.12345678.part",
                             "." + QString(96, QLatin1Char('n')) + ".zzzzzzzz.part",
                             ".notes.txt.ABCDEFGH.part",
                             "notes.txt.abcdefgh.part",
                             ".report.part"};
    for (const QString& name : theirs) writePlain(folder + QLatin1Char('/') + name, "kept?");
    writePlain(at("victim.txt"), "victim");
    QVERIFY(QFile::link(at("victim.txt"), folder + QStringLiteral("/.victim.txt.abcdefgh.part")));
    QVERIFY(QFile::link(at("nowhere"), folder + QStringLiteral("/.gone.txt.abcdefgh.part")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/.dir.abcdefgh.part")));
    writePlain(folder + QStringLiteral("/.dir.abcdefgh.part/.in.abcdefgh.part"), "inside");
    QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/.pipe.abcdefgh.part")), 0600), 0);
    writePlain(at("source.bin"), QByteArray(1 << 20, 's'));
    {
      test::KilledCopy copy;
      QVERIFY(copy.start(at("source.bin"), folder + QStringLiteral("/scan.bin")));
    }
    AtomicFile writing(folder + QStringLiteral("/live.txt"));
    QVERIFY(writing.open());
    writing.device().write("live");
    AtomicFile written(folder + QStringLiteral("/done.txt"));
    QVERIFY(written.open());
    written.device().write("done");
    QVERIFY(written.finishWriting());
    QCOMPARE(entries(ledger.path()).size(), 3);
    QStringList kept = entries(folder);
    kept.removeOne(QFileInfo(kept.filter(QStringLiteral(".scan.bin.")).value(0)).fileName());

    QCOMPARE(AtomicFile::sweep(), 1);
    QVERIFY(AtomicFile::write(folder + QStringLiteral("/new.txt"), "new"));
    kept.append(QStringLiteral("new.txt"));
    kept.sort();
    QStringList found = entries(folder);
    found.sort();
    QCOMPARE(found, kept);
    for (const QString& name : theirs)
      QCOMPARE(readFile(folder + QLatin1Char('/') + name), QByteArray("kept?"));
    QCOMPARE(readFile(at("victim.txt")), QByteArray("victim"));
    QCOMPARE(readFile(folder + QStringLiteral("/.dir.abcdefgh.part/.in.abcdefgh.part")),
             QByteArray("inside"));
    QVERIFY2(writing.commit(), qPrintable(writing.errorString()));
    QVERIFY2(written.commit(), qPrintable(written.errorString()));
    QCOMPARE(readFile(folder + QStringLiteral("/live.txt")), QByteArray("live"));
    QCOMPARE(readFile(folder + QStringLiteral("/done.txt")), QByteArray("done"));
    QCOMPARE(entries(ledger.path()), QStringList());
    AtomicFile dropped(folder + QStringLiteral("/dropped.txt"));
    QVERIFY(dropped.open());
    dropped.discard();
    QCOMPARE(entries(ledger.path()), QStringList());
    QCOMPARE(AtomicFile::sweep(), 0);
#endif
  }

  // The writer's temporary names hold the start of the target's name; a
  // long name is cut, never inside a character.
  void theWritersNamesKeepTheTargetsStart() {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x84");
    for (const QString& name :
         {QStringLiteral("notes.txt"), QStringLiteral(".meta.json"), QStringLiteral("a"),
          QString(200, QLatin1Char('a')), QString(95, QLatin1Char('a')) + emoji + "b.pdf"}) {
      AtomicFile out(at(name));
      QVERIFY2(out.open(), qPrintable(out.errorString()));
      const QString temporary = QFileInfo(out.temporaryPath()).fileName();
      QVERIFY2(temporary.startsWith(QLatin1Char('.') + name.left(90)), qPrintable(temporary));
      QVERIFY(temporary.endsWith(QLatin1String(".part")));
      QVERIFY(temporary.size() <= 1 + 96 + 1 + 8 + 5);
      QCOMPARE(QFile::decodeName(QFile::encodeName(temporary)), temporary);
    }
  }

  // Sweeps that run while this process's writers make and put in place
  // their files take none of them.
  void sweepsNeverTakeALiveWritersFile() {
    const QString folder = at("busy");
    QVERIFY(QDir().mkpath(folder));
    std::atomic<bool> done{false};
    std::atomic<int> swept{0};
    std::thread sweeper([&] {
      while (!done.load()) swept += AtomicFile::sweep();
    });
    QStringList failed;
    for (int i = 0; i < 300; ++i) {
      QString error;
      if (!AtomicFile::write(folder + QStringLiteral("/%1.txt").arg(i), QByteArray::number(i),
                             &error))
        failed << error;
    }
    done = true;
    sweeper.join();
    QCOMPARE(failed, QStringList());
    QCOMPARE(swept.load(), 0);
    QCOMPARE(entries(folder).size(), 300);
  }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomic_file.moc"
