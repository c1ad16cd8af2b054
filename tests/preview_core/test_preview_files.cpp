// The preview's local files: copies of cloud files in the private preview
// folder (against the storage stand-in), device files found by path, and
// the notes beside a recording.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <vector>

#include "controller/preview_files.h"
#include "drive/drive_fixture.h"
#include "support/run_folders.h"

using namespace vexo;

namespace {

template <class T>
QString failureOf(QCoro::Task<T>&& task) {
  try {
    test::await(std::move(task));
  } catch (const Exception& e) {
    return e.message();
  }
  return QString();
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

mode_t modeOf(const QString& path) {
  struct stat status {};
  ::lstat(QFile::encodeName(path).constData(), &status);
  return status.st_mode & 07777;
}

const QString kReport = QStringLiteral("12/John Carter/Sample files/report.pdf");

}  // namespace

class PreviewFilesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<QTemporaryDir> temp;  // the system's temporary directory in a test
  std::unique_ptr<DriveProvider> drive;
  const QByteArray savedTmpDir =
      qEnvironmentVariableIsSet("TMPDIR") ? qgetenv("TMPDIR") : QByteArray("/tmp");

  // This run's copies (its folder also holds the lock file ".owner").
  QStringList copies() const {
    QStringList entries =
        QDir(preview_files::copiesFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(QStringLiteral(".owner"));
    return entries;
  }

 private slots:
  void init() {
    fx = std::make_unique<test::DriveFixture>();
    temp = std::make_unique<QTemporaryDir>();
    qputenv("TMPDIR", temp->path().toUtf8());
    drive = fx->makeDrive(StorageBackend::cloud);
  }
  void cleanup() {
    drive.reset();
    fx.reset();
    qputenv("TMPDIR", savedTmpDir);
    temp.reset();
  }

  // A copy: "preview_<ms>_<base name>" in this run's own folder inside the
  // user's folder under the temporary directory, readable by nobody else;
  // every preview a new copy.
  void cloudCopiesAreNamedAndPrivate() {
    fx->storage.putObject(kReport, "%PDF report");
    const QString first = test::await(preview_files::localFile(*drive, kReport));
    const QString folder = preview_files::copiesFolder();
    const QString userFolder = QFileInfo(folder).path();
    QCOMPARE(userFolder,
             temp->path() + QStringLiteral("/vexo-previews-") + QString::number(getuid()));
    QVERIFY2(QRegularExpression(QStringLiteral("^run-%1-\\w+$").arg(getpid()))
                 .match(QFileInfo(folder).fileName())
                 .hasMatch(),
             qPrintable(folder));
    QCOMPARE(modeOf(userFolder), mode_t(0700));
    QCOMPARE(QFileInfo(first).path(), folder);
    QVERIFY2(QRegularExpression(QStringLiteral("^preview_\\d{13}_report\\.pdf$"))
                 .match(QFileInfo(first).fileName())
                 .hasMatch(),
             qPrintable(first));
    QCOMPARE(readAll(first), QByteArray("%PDF report"));
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(first) & 077, mode_t(0));

    const QString second = test::await(preview_files::localFile(*drive, kReport));
    QVERIFY(second != first);
    QVERIFY(QFile::exists(first));
    QCOMPARE(readAll(second), QByteArray("%PDF report"));
  }

  // Previews started together (the same millisecond, as good as certain)
  // still get a file each.
  void copiesStartedTogetherDiffer() {
    fx->storage.putObject(kReport, "%PDF report");
    std::vector<QCoro::Task<QString>> running;
    for (int i = 0; i < 6; ++i) running.push_back(preview_files::localFile(*drive, kReport));
    QSet<QString> paths;
    for (auto& task : running) paths.insert(test::await(std::move(task)));
    QCOMPARE(paths.size(), 6);
    QCOMPARE(copies().size(), 6);
  }

  // The copy is named from the object's last segment only, after the
  // path guard: a name that climbs out of its folder is refused before
  // anything is asked or written.
  void objectNamesThatLeaveTheFolderAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("climbing") << QStringLiteral("a/../../x");
    QTest::newRow("climbing at the end") << QStringLiteral("12/a/..");
    QTest::newRow("backslashes") << QStringLiteral("12/..\\..\\x.pdf");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    QTest::newRow("empty segment") << QStringLiteral("12//x.pdf");
  }
  void objectNamesThatLeaveTheFolderAreRefused() {
    QFETCH(QString, name);
    const QString failure = failureOf(preview_files::localFile(*drive, name));
    QVERIFY2(failure.startsWith(QStringLiteral("Invalid ")), qPrintable(failure));
    QCOMPARE(fx->storage.requestCount(test::StorageStandIn::kDownload), 0);
    QCOMPARE(copies(), QStringList());
    QCOMPARE(QDir(temp->path()).entryList(QDir::Files), QStringList());
  }

  // A download that fails or is cut short leaves no file behind, and says
  // why in the storage client's words.
  void failedDownloadsLeaveNoFile_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<QString>("failure");
    QTest::newRow("missing object")
        << 0 << qint64(-1) << QStringLiteral("Storage download HTTP 404 for \"%1\"");
    QTest::newRow("refused") << 403 << qint64(-1)
                             << QStringLiteral("Storage download HTTP 403 for \"%1\"");
    QTest::newRow("cut short") << 200 << qint64(1000)
                               << QStringLiteral("Storage download failed for \"%1\"");
  }
  void failedDownloadsLeaveNoFile() {
    QFETCH(int, status);
    QFETCH(qint64, cutAfter);
    QFETCH(QString, failure);
    if (status != 0) fx->storage.putObject(kReport, QByteArray(300000, 'p'));
    if (status == 403 || cutAfter >= 0) {
      test::StorageStandIn::Failure scripted;
      scripted.operation = test::StorageStandIn::kDownload;
      scripted.status = status;
      scripted.truncateAfter = cutAfter;
      fx->storage.addFailure(scripted);
    }
    const QString text = failureOf(preview_files::localFile(*drive, kReport));
    QVERIFY2(text.startsWith(failure.arg(kReport)), qPrintable(text));
    QCOMPARE(copies(), QStringList());
  }

  // The folder is the user's own: a link in its place, or a folder of
  // another user, is refused and nothing is written through it.
  void aFolderThatIsNotPrivateIsRefused() {
    fx->storage.putObject(kReport, "%PDF report");
    const QString folder =
        temp->path() + QStringLiteral("/vexo-previews-") + QString::number(getuid());
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), folder));
    QString failure = failureOf(preview_files::localFile(*drive, kReport));
    QVERIFY2(failure.contains(QStringLiteral("it is a link")), qPrintable(failure));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList());
    QVERIFY(QFile::remove(folder));

    // A folder made by the user with wider rights is narrowed to 0700.
    QVERIFY(QDir().mkdir(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    test::await(preview_files::localFile(*drive, kReport));
    QCOMPARE(modeOf(folder), mode_t(0700));

    if (getuid() != 0) return;  // only root can give the folder away
    QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
    failure = failureOf(preview_files::localFile(*drive, kReport));
    QVERIFY2(failure.contains(QStringLiteral("another user owns it")), qPrintable(failure));
  }

  // At start-up the folders of apps that have ended go, with what they
  // held; the folder of an app still running stays however old it is, and
  // so does this run's own. Loose copies of an older layout go too.
  void onlyFoldersOfEndedAppsAreRemoved() {
    fx->storage.putObject(kReport, "%PDF report");
    const QString current = test::await(preview_files::localFile(*drive, kReport));
    const QString users = QFileInfo(preview_files::copiesFolder()).path();
    const qint64 hourAgo = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    const QString oldName = QStringLiteral("preview_%1_old.pdf").arg(hourAgo);
    // This run's own old-looking copy is its own.
    writeFile(preview_files::copiesFolder() + QLatin1Char('/') + oldName, "mine");

    // Another app, still running: it holds its lock.
    const QString running = users + QStringLiteral("/run-4000001-aaaaaa");
    const int lock = test::plantRunFolder(running, oldName, true);
    // An app that has ended (its lock went with it), one that ended before
    // it made its lock file, and a loose copy of an older layout.
    const QString ended = users + QStringLiteral("/run-4000002-bbbbbb");
    test::plantRunFolder(ended, oldName, false);
    const QString unlocked = users + QStringLiteral("/run-4000003-cccccc");
    QVERIFY(QDir().mkpath(unlocked));
    test::makeAnHourOld(unlocked);
    writeFile(users + QLatin1Char('/') + oldName, "loose");

    preview_files::removeEarlierCopies();
    ::close(lock);
    QStringList left =
        QDir(users).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList kept = {QFileInfo(preview_files::copiesFolder()).fileName(),
                        QFileInfo(running).fileName()};
    left.sort();
    kept.sort();
    QCOMPARE(left, kept);
    QCOMPARE(readAll(running + QLatin1Char('/') + oldName), QByteArray("left by another app"));
    QCOMPARE(readAll(current), QByteArray("%PDF report"));
    QCOMPARE(readAll(preview_files::copiesFolder() + QLatin1Char('/') + oldName),
             QByteArray("mine"));

    // Once that app has ended, the next start removes its folder too.
    preview_files::removeEarlierCopies();
    QVERIFY(!QFileInfo::exists(running));
    QVERIFY(QFileInfo::exists(current));
  }

  // On the device: the path itself when a file is there, else below the
  // device root, where a full path wins; else "File not found locally".
  void deviceFiles() {
    drive = fx->makeDrive(StorageBackend::device);
    writeFile(fx->root() + QStringLiteral("/12/John Carter/scan.png"), "png");
    const QString full = fx->root() + QStringLiteral("/12/John Carter/scan.png");
    QCOMPARE(test::await(preview_files::localFile(*drive, full)), full);
    QCOMPARE(
        test::await(preview_files::localFile(*drive, QStringLiteral("12/John Carter/scan.png"))),
        full);
    for (const QString& missing : {fx->root() + QStringLiteral("/12/nothing.png"),
                                   QStringLiteral("12/John Carter/nothing.png")}) {
      QCOMPARE(failureOf(preview_files::localFile(*drive, missing)),
               QStringLiteral("File not found locally: ") + missing);
    }
    // A folder is not a file.
    QCOMPARE(failureOf(preview_files::localFile(*drive, QStringLiteral("12/John Carter"))),
             QStringLiteral("File not found locally: 12/John Carter"));
    // Nothing is copied on the device.
    QCOMPARE(copies(), QStringList());
  }

  void notesBesideARecording() {
    const QString note = QStringLiteral("12/John Carter/voice.m4a");
    fx->storage.putObject(note + ".transcript.txt", "Patient feels better. Café.");
    fx->storage.putObject(note + ".summary.md", "# Summary\n\xC3\x28");
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, note + ".transcript.txt")),
             std::optional<QString>(QStringLiteral("Patient feels better. Café.")));
    // Not UTF-8, missing, refused by the service or by the guard: none.
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, note + ".summary.md")),
             std::nullopt);
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, note + ".other.txt")),
             std::nullopt);
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, QStringLiteral("12/../x.md"))),
             std::nullopt);
    test::StorageStandIn::Failure down;
    down.operation = test::StorageStandIn::kDownload;
    fx->storage.addFailure(down);
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, note + ".transcript.txt")),
             std::nullopt);

    drive = fx->makeDrive(StorageBackend::device);
    writeFile(fx->root() + "/" + note + ".transcript.txt", "  \n");
    writeFile(fx->root() + "/" + note + ".summary.md", "bad \xFF");
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, note + ".transcript.txt")),
             std::optional<QString>(QStringLiteral("  \n")));
    QCOMPARE(test::await(preview_files::readTextArtifact(
                 *drive, fx->root() + "/" + note + ".transcript.txt")),
             std::optional<QString>(QStringLiteral("  \n")));
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, note + ".summary.md")),
             std::nullopt);
    QCOMPARE(test::await(preview_files::readTextArtifact(*drive, note + ".missing.txt")),
             std::nullopt);
  }
};

QTEST_MAIN(PreviewFilesTest)
#include "test_preview_files.moc"
