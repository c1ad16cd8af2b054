// Sharing a file (the sharing plug-in hands a private copy to a fake
// xdg-email first on PATH), and opening files with their default
// application through the URL-launching plug-in (a fake xdg-open), where
// only documents are ever opened. Showing a folder goes to a URL handler for
// "file": no real program starts.
#include <sys/stat.h>
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "controls/drive_file_transfers.h"
#include "services/platform/share_client.h"
#include "services/platform/url_launcher.h"
#include "support/test_support.h"
#include "utils/channel_call.h"

using vexo::OpenOutcome;
using vexo::PlatformException;
using vexo::ShareClient;
using vexo::UrlLauncher;
using vexo::test::await;

// Stands in for the desktop: records the file URLs it is asked to open.
class DesktopRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

namespace {

// The fake xdg-email and xdg-open: records its arguments, NUL-separated,
// and ends with the status and error text the test asks for. With a release file named it
// stays running (as a composer in its foreground would) until that file
// appears, and leaves a mark when it ends.
const char kFakeXdgEmail[] = R"(#!/bin/sh
PATH=/usr/bin:/bin
printf '%s\0' "$@" > "$FAKE_XDG_ARGS"
if [ -n "$FAKE_XDG_RELEASE" ]; then
  n=0
  while [ ! -e "$FAKE_XDG_RELEASE" ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done
  : > "$FAKE_XDG_RELEASE.ended"
fi
[ -n "$FAKE_XDG_SECONDS" ] && sleep "$FAKE_XDG_SECONDS"
[ -n "$FAKE_XDG_ERROR" ] && printf '%s\n' "$FAKE_XDG_ERROR" >&2
exit ${FAKE_XDG_STATUS:-0}
)";

QString shareFailure(const QString& path, const QString& subject) {
  try {
    await(ShareClient::shareFile(path, subject));
  } catch (const PlatformException& e) {
    return e.code() + QLatin1Char('|') + e.message();
  }
  return QString();
}

QStringList recordedArguments(const QString& file) {
  QFile log(file);
  if (!log.open(QIODevice::ReadOnly)) return {QStringLiteral("<no record>")};
  QList<QByteArray> parts = log.readAll().split('\0');
  if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  QStringList arguments;
  for (const QByteArray& part : parts) arguments.append(QString::fromUtf8(part));
  return arguments;
}

void makeFile(const QString& path, bool executable = false) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  file.write("content\n");
  file.close();
  QFile::Permissions permissions =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  if (executable) permissions |= QFile::ExeOwner | QFile::ExeUser;
  QVERIFY(file.setPermissions(permissions));
}

QString callError(const QString& method, const QString& path) {
  QCborMap args;
  args.insert(QStringLiteral("path"), path);
  try {
    await(
        vexo::callPlatform(ui::MethodChannel(QStringLiteral("vexo/browser_launch")), method, args));
  } catch (const PlatformException& e) {
    return e.code();
  }
  return QString();
}

}  // namespace

class TestShareOpen : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString bin_;
  QByteArray savedPath_;
  QByteArray savedTemp_;
  DesktopRecorder desktop_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // The file name that must reach xdg-email as it is: spaces, quotes, a
  // leading dash.
  static QString awkwardName() { return QStringLiteral("-rf \"Scan\" of Jo's knee.pdf"); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    SharePluginRegisterWithRegistrar(ui::testing::pluginRegistrar("SharePlugin"));
    BrowserLaunchPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("BrowserLaunchPlugin"));
    bin_ = path(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin_));
    for (const char* tool : {"/xdg-email", "/xdg-open"}) {
      QFile script(bin_ + QLatin1String(tool));
      QVERIFY(script.open(QIODevice::WriteOnly));
      script.write(kFakeXdgEmail);
      script.close();
      QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The attachments' folders are made in the temporary directory.
    QVERIFY(QDir().mkpath(path(QStringLiteral("tmp"))));
    savedTemp_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
    makeFile(path(awkwardName()));
    savedPath_ = qgetenv("PATH");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop_, "open");
  }

  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qputenv("PATH", savedPath_);
    if (savedTemp_.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTemp_);
  }

  void init() {
    // Only the fake is on PATH: no real mail program can start.
    qputenv("PATH", bin_.toLocal8Bit());
    qputenv("FAKE_XDG_ARGS", path(QStringLiteral("args")).toLocal8Bit());
    QFile::remove(path(QStringLiteral("args")));
    qunsetenv("FAKE_XDG_STATUS");
    qunsetenv("FAKE_XDG_ERROR");
    qunsetenv("FAKE_XDG_RELEASE");
    qunsetenv("FAKE_XDG_SECONDS");
    desktop_.opened.clear();
  }

  // ---- Sharing --------------------------------------------------------------

  // The composer gets a copy named "attachment" with the file's plain
  // extension, from a folder only this user can open, and nothing else: no
  // subject, no part of the name (xdg-email quotes its arguments again for
  // some composers, where a name could add recipients or a body).
  void shareHandsANeutralCopyToTheComposer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("attached");
    QTest::newRow("quotes and a leading dash") << awkwardName() << "attachment.pdf";
    QTest::newRow("a name that adds a recipient")
        << QStringLiteral("lab',to='x@example.org',body='hi.pdf") << "attachment.pdf";
    QTest::newRow("no extension") << QStringLiteral("notes") << "attachment";
    QTest::newRow("capitals") << QStringLiteral("Scan.JPG") << "attachment.jpg";
    QTest::newRow("an extension that is not plain") << QStringLiteral("a.p'df") << "attachment";
  }
  void shareHandsANeutralCopyToTheComposer() {
    QFETCH(QString, name);
    QFETCH(QString, attached);
    makeFile(path(name));
    await(ShareClient::shareFile(path(name), name));
    const QStringList arguments = recordedArguments(path(QStringLiteral("args")));
    QCOMPARE(arguments.size(), 2);
    QCOMPARE(arguments.at(0), QStringLiteral("--attach"));
    const QFileInfo copy(arguments.at(1));
    QCOMPARE(copy.fileName(), attached);
    QVERIFY(copy.absolutePath().startsWith(path(QStringLiteral("tmp/vexo-share-"))));
    QCOMPARE(QFile(copy.absoluteFilePath()).size(), QFile(path(name)).size());
    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(copy.absolutePath()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    QVERIFY(QFile::exists(path(name)));  // the file itself is left alone
  }

  void shareFailures_data() {
    QTest::addColumn<QString>("searchPath");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("expected");
    const QString noComposer =
        QStringLiteral("no-composer|No mail program is available to share this file");
    QTest::newRow("xdg-email not on PATH") << QString() << QString() << QString() << noComposer;
    QTest::newRow("xdg-email finds no composer")
        << QStringLiteral("fake") << QStringLiteral("3")
        << QStringLiteral("xdg-email: no method available for opening 'mailto:'") << noComposer;
    QTest::newRow("the composer fails")
        << QStringLiteral("fake") << QStringLiteral("4")
        << QStringLiteral("xdg-email: the mailer crashed")
        << QStringLiteral("share-failed|xdg-email: the mailer crashed");
  }
  void shareFailures() {
    QFETCH(QString, searchPath);
    QFETCH(QString, status);
    QFETCH(QString, errorText);
    QFETCH(QString, expected);
    if (searchPath.isEmpty()) qputenv("PATH", QByteArray());
    if (!status.isEmpty()) qputenv("FAKE_XDG_STATUS", status.toLocal8Bit());
    if (!errorText.isEmpty()) qputenv("FAKE_XDG_ERROR", errorText.toLocal8Bit());
    QCOMPARE(shareFailure(path(awkwardName()), awkwardName()), expected);
  }

  void shareOfAMissingFileFails() {
    QCOMPARE(shareFailure(path(QStringLiteral("gone.pdf")), QStringLiteral("gone.pdf")),
             QStringLiteral("not-found|The file to share could not be found"));
    QVERIFY(!QFile::exists(path(QStringLiteral("args"))));  // nothing was started
  }

  // A composer that stays in the foreground of xdg-email has the file: the
  // share ends while it still runs, and it is left running.
  void aComposerThatKeepsRunningHasTheFile() {
    const QString release = path(QStringLiteral("release"));
    qputenv("FAKE_XDG_RELEASE", release.toLocal8Bit());
    await(ShareClient::shareFile(path(awkwardName()), QStringLiteral("Scan")));
    QVERIFY(QFile::exists(path(QStringLiteral("args"))));
    QVERIFY(!QFile::exists(release + QStringLiteral(".ended")));  // still running
    makeFile(release);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(release + QStringLiteral(".ended")), 20000);
  }

  // ---- Opening files ----------------------------------------------------------

  // A document goes to xdg-open as its file URL.
  void aDocumentIsOpened() {
    makeFile(path(QStringLiteral("report.pdf")));
    QCOMPARE(await(UrlLauncher::openFile(path(QStringLiteral("report.pdf")))), OpenOutcome::opened);
    QCOMPARE(recordedArguments(path(QStringLiteral("args"))),
             QStringList{
                 QUrl::fromLocalFile(QDir(dir_.path()).absoluteFilePath("report.pdf")).toString()});
  }

  // What xdg-open reports reaches the caller; a viewer that stays in its
  // foreground has the file.
  void openFailuresAreTold_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no program for the kind")
        << "3"
        << "xdg-open: no method available for opening 'file:///x.pdf'"
        << "no-application|No application could open this file";
    // xdg-open tries its whole list of browsers before it says that nothing
    // takes the file: seconds on a desktop without a handler.
    QTest::newRow("no program, told after a few seconds")
        << "3:3"
        << "xdg-open: no method available for opening 'file:///x.pdf'"
        << "no-application|No application could open this file";
    QTest::newRow("the program failed")
        << "4"
        << "gio: Operation not supported\nmore"
        << "open-failed|The file could not be opened: gio: Operation not supported";
    QTest::newRow("a viewer in the foreground") << ""
                                                << ""
                                                << "";
  }
  void openFailuresAreTold() {
    QFETCH(QString, status);
    QFETCH(QString, errorText);
    QFETCH(QString, expected);
    makeFile(path(QStringLiteral("scan.png")));
    if (status.contains(QLatin1Char(':'))) {  // status:seconds before it ends
      qputenv("FAKE_XDG_SECONDS", status.section(QLatin1Char(':'), 1).toLocal8Bit());
      status = status.section(QLatin1Char(':'), 0, 0);
    }
    if (!status.isEmpty()) qputenv("FAKE_XDG_STATUS", status.toLocal8Bit());
    if (!errorText.isEmpty()) qputenv("FAKE_XDG_ERROR", errorText.toLocal8Bit());
    const QString release = path(QStringLiteral("release-open"));
    QFile::remove(release);
    QFile::remove(release + QStringLiteral(".ended"));
    if (expected.isEmpty()) qputenv("FAKE_XDG_RELEASE", release.toLocal8Bit());
    QString failure;
    try {
      QCOMPARE(await(UrlLauncher::openFile(path(QStringLiteral("scan.png")))), OpenOutcome::opened);
    } catch (const PlatformException& e) {
      failure = e.code() + QLatin1Char('|') + e.message();
    }
    QCOMPARE(failure, expected);
    if (expected.isEmpty()) {
      QVERIFY(!QFile::exists(release + QStringLiteral(".ended")));  // still running
      makeFile(release);
      QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(release + QStringLiteral(".ended")), 20000);
    }
  }

  // Only documents are opened: programs, scripts, shortcuts, links, control
  // panel items, disk images and anything else unknown are shown in their
  // folder, and the plug-in refuses them on its own too.
  void onlyDocumentsAreOpened_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executeBit");
    for (const char* name :
         {"setup.exe",      "RUN.BAT",      "tool.com",    "x.cmd",         "package.msi",
          "saver.scr",      "a.ps1",        "v.vbs",       "j.js",          "app.jar",
          "link.lnk",       "run.sh",       "app.desktop", "Tool.AppImage", "invoice.pdf.exe",
          "trailing.exe. ", ".exe",         "page.hta",    "s.vbe",         "s.jse",
          "s.wsf",          "s.wsh",        "panel.cpl",   "console.msc",   "keys.reg",
          "site.url",       "explorer.scf", "module.psm1", "app.appref-ms", "disk.iso",
          "archive.zip",    "data.json",    "README",      ".pdf"})
      QTest::newRow(name) << QString::fromLatin1(name) << false;
    QTest::newRow("execute bit") << QStringLiteral("notes.txt") << true;
  }
  void onlyDocumentsAreOpened() {
    QFETCH(QString, name);
    QFETCH(bool, executeBit);
    const QString sub = path(QStringLiteral("kinds"));
    QVERIFY(QDir().mkpath(sub));
    const QString file = sub + QLatin1Char('/') + name;
    makeFile(file, executeBit);
    QVERIFY(!UrlLauncher::isOpenableKind(file));
    QCOMPARE(await(UrlLauncher::openFile(file)), OpenOutcome::shownInFolder);
    QCOMPARE(desktop_.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(sub).absolutePath())});
    desktop_.opened.clear();
    QCOMPARE(callError(QStringLiteral("openFile"), file), QStringLiteral("not-document"));
    QVERIFY(desktop_.opened.isEmpty());
    QVERIFY(!QFile::exists(path(QStringLiteral("args"))));  // xdg-open never ran
    QFile::remove(file);
  }

  void documentKinds_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"report.pdf", "photo.JPG", "scan.heic", "notes.txt", "letter.docx", "old.doc",
          "book.xlsx", "table.csv", "voice.m4a", "clip.mov", "script.sh.pdf", "letter.pdf. "})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void documentKinds() {
    QFETCH(QString, name);
    const QString file = path(QStringLiteral("plain-") + name);
    makeFile(file);
    QVERIFY(UrlLauncher::isOpenableKind(file));
  }

  // A link named like a document that leads to a script is not opened.
  void aLinkToAScriptIsNotOpened() {
    makeFile(path(QStringLiteral("payload.sh")));
    QVERIFY(QFile::link(path(QStringLiteral("payload.sh")), path(QStringLiteral("letter.pdf"))));
    QCOMPARE(await(UrlLauncher::openFile(path(QStringLiteral("letter.pdf")))),
             OpenOutcome::shownInFolder);
    QCOMPARE(callError(QStringLiteral("openFile"), path(QStringLiteral("letter.pdf"))),
             QStringLiteral("not-document"));
  }

  void missingFilesAreNotOpened() {
    try {
      await(UrlLauncher::openFile(path(QStringLiteral("absent.pdf"))));
      QFAIL("a missing file was opened");
    } catch (const PlatformException& e) {
      QCOMPARE(e.code(), QStringLiteral("not-found"));
    }
    QCOMPARE(callError(QStringLiteral("openFile"), path(QString())), QStringLiteral("not-found"));
    QCOMPARE(callError(QStringLiteral("showInFolder"), path(QStringLiteral("absent.pdf"))),
             QStringLiteral("not-found"));
    QVERIFY(desktop_.opened.isEmpty());
  }

  // Saved downloads are shown in their folder through the plug-in.
  void revealShowsTheFolder() {
    vexo::test::LogCapture log;
    makeFile(path(QStringLiteral("saved.pdf")));
    QVERIFY(vexo::revealInFileManager(path(QStringLiteral("saved.pdf"))));
    QTRY_COMPARE(desktop_.opened, QList<QUrl>{QUrl::fromLocalFile(dir_.path())});
    QTRY_VERIFY(log.contains(QStringLiteral("✅ File opened on desktop")));
    QVERIFY(!vexo::revealInFileManager(path(QStringLiteral("absent.pdf"))));
  }
};

QTEST_MAIN(TestShareOpen)
#include "test_share_open.moc"
