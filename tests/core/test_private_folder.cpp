// The app's private temporary folders: who may open them, and what a sweep
// at start-up takes away and what it leaves.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "support/run_folders.h"
#include "utils/exception.h"
#include "utils/files/private_folder.h"

using namespace vexo;

namespace {

mode_t modeOf(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QString failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.message();
  }
  return QString();
}

}  // namespace

class TestPrivateFolder : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> temp;
  QByteArray savedTmpDir;
  const PrivateFolder folder{QStringLiteral("vexo-test")};

  QString userPath() const {
    return temp->path() + QStringLiteral("/vexo-test-") + QString::number(getuid());
  }

 private slots:
  void init() {
    savedTmpDir = qgetenv("TMPDIR");
    temp = std::make_unique<QTemporaryDir>();
    qputenv("TMPDIR", temp->path().toUtf8());
  }
  void cleanup() {
    qputenv("TMPDIR", savedTmpDir);
    temp.reset();
  }

  // The user's folder and the process's folder inside it open to the user
  // alone; the process keeps one folder for its life.
  void foldersAreTheUsersAlone() {
    const QString mine = folder.processFolder();
    QCOMPARE(QFileInfo(mine).path(), userPath());
    QVERIFY(QFileInfo(mine).fileName().startsWith(
        QStringLiteral("run-%1-").arg(QCoreApplication::applicationPid())));
    QCOMPARE(modeOf(userPath()), mode_t(0700));
    QCOMPARE(modeOf(mine), mode_t(0700));
    QCOMPARE(folder.processFolder(), mine);

    // A scratch folder lies inside it and goes with what it holds.
    QString scratchPath;
    {
      const ScratchFolder scratch;
      scratchPath = scratch.path();
      QCOMPARE(QFileInfo(scratchPath).path(), PrivateFolder::app().processFolder());
      test::writeFile(scratch.filePath(QStringLiteral("object")), "patient data");
    }
    QVERIFY(!QFileInfo::exists(scratchPath));
  }

  // What another user (or a program) may have put at the user folder's name
  // is never used; wider rights of the user's own folder are narrowed.
  void whatIsAtTheNameDecides_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a link to another folder") << "link"
                                              << "it is a link";
    QTest::newRow("a file") << "file"
                            << "it is not a folder";
    QTest::newRow("the user's folder, open to all") << "wide" << QString();
  }
  void whatIsAtTheNameDecides() {
    QFETCH(QString, planted);
    QFETCH(QString, refusal);
    QTemporaryDir elsewhere;
    if (planted == QLatin1String("link")) QVERIFY(QFile::link(elsewhere.path(), userPath()));
    if (planted == QLatin1String("file")) test::writeFile(userPath(), "x");
    if (planted == QLatin1String("wide")) {
      QVERIFY(QDir().mkdir(userPath()));
      QCOMPARE(::chmod(QFile::encodeName(userPath()).constData(), 0777), 0);
    }
    const QString failure = failureOf([this] { folder.processFolder(); });
    if (refusal.isEmpty()) {
      QVERIFY2(failure.isEmpty(), qPrintable(failure));
      QCOMPARE(modeOf(userPath()), mode_t(0700));
    } else {
      QVERIFY2(failure.contains(refusal), qPrintable(failure));
    }
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
  }

  // A sweep takes the folders of apps that have ended, and loose entries
  // the caller calls stale; the folder of an app still running stays however
  // old it is, and so does this process's own.
  void sweepLeavesTheLiving() {
    const QString mine = folder.processFolder();
    test::writeFile(mine + QStringLiteral("/copy.pdf"), "mine");
    const QString users = userPath();

    const QString running = users + QStringLiteral("/run-4000001-aaaaaa");
    const int lock = test::plantRunFolder(running, QStringLiteral("copy.pdf"), true);
    // Ended: its lock went with it; one that ended before it made its lock
    // (a minute old); one that is making its lock right now (new).
    test::plantRunFolder(users + QStringLiteral("/run-4000002-bbbbbb"), QStringLiteral("copy.pdf"),
                         false);
    const QString unlocked = users + QStringLiteral("/run-4000003-cccccc");
    QVERIFY(QDir().mkpath(unlocked));
    test::makeAnHourOld(unlocked);
    const QString starting = users + QStringLiteral("/run-4000004-dddddd");
    QVERIFY(QDir().mkpath(starting));
    // A link named like a run folder is removed as a link, never followed.
    QTemporaryDir victim;
    test::writeFile(victim.filePath(QStringLiteral("kept")), "kept");
    QVERIFY(QFile::link(victim.path(), users + QStringLiteral("/run-4000005-eeeeee")));
    test::writeFile(users + QStringLiteral("/stale"), "loose");
    test::writeFile(users + QStringLiteral("/fresh"), "loose");

    const int removed = folder.sweep(
        [](const QFileInfo& info) { return info.fileName() != QLatin1String("fresh"); });
    QStringList left =
        QDir(users).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QStringList kept = {QStringLiteral("fresh"), QFileInfo(mine).fileName(),
                        QFileInfo(running).fileName(), QFileInfo(starting).fileName()};
    kept.sort();
    QCOMPARE(left, kept);
    QCOMPARE(removed, 4);
    QVERIFY(QFileInfo::exists(victim.filePath(QStringLiteral("kept"))));
    QVERIFY(QFileInfo::exists(mine + QStringLiteral("/copy.pdf")));

    // Once that app has ended, the next sweep takes its folder too.
    ::close(lock);
    folder.sweep([](const QFileInfo&) { return false; });
    QVERIFY(!QFileInfo::exists(running));
    QVERIFY(QFileInfo::exists(mine));
  }

  // A folder kept for the user (voice notes) is narrowed to the user, and a
  // link in its place is refused.
  void ownerOnlyFolders() {
    const QString path = temp->filePath(QStringLiteral("data/notes/12"));
    PrivateFolder::makeOwnerOnly(path);
    QCOMPARE(modeOf(path), mode_t(0700));
    QTemporaryDir elsewhere;
    QCOMPARE(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0755), 0);
    const QString link = temp->filePath(QStringLiteral("data/notes/13"));
    QVERIFY(QFile::link(elsewhere.path(), link));
    QVERIFY(!failureOf([&] { PrivateFolder::makeOwnerOnly(link); }).isEmpty());
    QCOMPARE(modeOf(elsewhere.path()), mode_t(0755));
  }
};

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "test_private_folder.moc"
