// The one guard for names that reach the file system or the cloud.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"

using namespace vexo;

namespace {

// Returns true only when the call throws this project's Exception. Any other exception type passes
// through and fails the test as an error.
bool refused(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception&) {
    return true;
  }
  return false;
}

// Makes the parent folders and writes the bytes, checking neither step.
void touch(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

}  // namespace

class DrivePathGuardTest : public QObject {
  Q_OBJECT

 private slots:
  // Every row with a dot segment, an empty segment, a root of any kind or a colon is refused; dots
  // inside a name are accepted.
  void drivePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("record folder") << "12/Ann Lee" << true;
    QTest::newRow("file below") << "12/Ann/scans/x.pdf" << true;
    QTest::newRow("dots inside a name") << "12/a..b/x.tar.gz" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "12/." << false;
    QTest::newRow("dot dot") << "12/.." << false;
    QTest::newRow("dot dot inside") << "12/a/../../x" << false;
    QTest::newRow("empty segment") << "12//x" << false;
    QTest::newRow("trailing slash") << "12/x/" << false;
    QTest::newRow("leading slash") << "/x" << false;
    QTest::newRow("backslash root") << "\\x" << false;
    QTest::newRow("UNC") << "\\\\server\\share\\x" << false;
    QTest::newRow("drive letter") << "C:/x" << false;
    QTest::newRow("drive relative") << "C:x" << false;
    QTest::newRow("colon in a name") << "12/a:b" << false;
    QTest::newRow("backslash dot dot") << "a\\..\\x" << false;
  }
  void drivePaths() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    // A row counts as accepted when checked() returns without throwing.
    QCOMPARE(!refused([&] { drive_path::checked(path); }), accepted);
  }

  // Targets of recursive work must lie below the doctor's folder "12", at least one segment deep.
  // The doctor root itself, another doctor's folder, the empty path and an escape are all refused.
  void recursiveTargetsNeedTheDoctorAndOneMore_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("record folder") << "12/Ann" << true;
    QTest::newRow("sub-folder") << "12/Ann/scans" << true;
    QTest::newRow("doctor root") << "12" << false;
    QTest::newRow("another doctor") << "13/Ann" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("escape") << "12/.." << false;
  }
  void recursiveTargetsNeedTheDoctorAndOneMore() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(!refused([&] { drive_path::checkRecursiveTarget(path, QStringLiteral("12")); }),
             accepted);
  }

  // A name is one path segment. It may hold spaces, but it may not be empty, "." or "..", and may
  // not contain either slash or a colon.
  void namesAreSingleSegments() {
    QVERIFY(!refused([] { drive_path::checkedName(QStringLiteral("Scan 1.pdf")); }));
    // The name is also the failure message, so a failing case identifies itself.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "x:y"})
      QVERIFY2(refused([name] { drive_path::checkedName(QString::fromLatin1(name)); }), name);
  }

  // Worked example: the outer spaces are trimmed, both kinds of slash become underscores and the
  // inner double space stays. The number and a slash come first, giving "12/Ann_Lee_x  y".
  void recordFolderIdCleansTheName() {
    QCOMPARE(drive_path::recordFolderId(12, QStringLiteral("  Ann/Lee\\x  y ")),
             QStringLiteral("12/Ann_Lee_x  y"));
  }

  void absolutePaths() {
    // Drive letters with either slash, UNC paths, and a leading slash or backslash all count as
    // absolute.
    for (const char* path : {"C:\\x\\data.csv", "c:/x", "\\\\srv\\x", "/x", "\\x"})
      QVERIFY2(drive_path::isAbsolute(QString::fromLatin1(path)), path);
    // "1:" is not absolute even though it holds a colon.
    for (const char* path : {"12/Ann/data.csv", "x", "1:"})
      QVERIFY2(!drive_path::isAbsolute(QString::fromLatin1(path)), path);
  }

  // A link inside the root that leads outside it is not a way out.
  void resolvedPathsStayInsideTheRoot() {
    QTemporaryDir root;
    QTemporaryDir outside;
    // A link named 12 inside the root leads to a folder outside it.
    QVERIFY(QFile::link(outside.path(), root.filePath(QStringLiteral("12"))));
    // Resolving a path through the link is refused, and so is resolving to the link itself.
    QVERIFY(refused([&] { drive_path::resolveInside(root.path(), QStringLiteral("12/Ann")); }));
    QVERIFY(refused([&] { drive_path::resolveInside(root.path(), QStringLiteral("12")); }));
    // Deleting the link itself is fine: it is not followed.
    QCOMPARE(drive_path::resolveInside(root.path(), QStringLiteral("12"), true),
             QDir::cleanPath(root.path()) + QStringLiteral("/12"));
    // A path whose folders do not exist yet still resolves, joined to the cleaned root.
    QCOMPARE(drive_path::resolveInside(root.path(), QStringLiteral("13/new/x")),
             QDir::cleanPath(root.path()) + QStringLiteral("/13/new/x"));
  }

  void treesAreRemovedWithoutFollowingLinks() {
    QTemporaryDir root;
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("keep/me.txt")));
    touch(root.filePath(QStringLiteral("12/Ann/a.txt")));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("keep")),
                        root.filePath(QStringLiteral("12/Ann/link"))));
    // The tree holds a file and a link to an outside folder; removing the tree must leave the
    // outside file in place.
    QVERIFY(device_tree::removeTreeNow(root.filePath(QStringLiteral("12/Ann"))));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("12/Ann"))));
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep/me.txt"))));
    // A link given as the tree: only the link goes.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("keep")),
                        root.filePath(QStringLiteral("12/L"))));
    QVERIFY(device_tree::removeTreeNow(root.filePath(QStringLiteral("12/L"))));
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep/me.txt"))));
    // A path that does not exist counts as removed: the call returns true.
    QVERIFY(device_tree::removeTreeNow(root.filePath(QStringLiteral("12/missing"))));
  }
};

QTEST_MAIN(DrivePathGuardTest)
#include "test_drive_path_guard.moc"
