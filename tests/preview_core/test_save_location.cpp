// Where a download is saved: the save dialog's answer, or a free name in
// the Documents folder when the dialog cannot be shown.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "controls/pick_save_location.h"
#include "support/test_support.h"
#include "utils/free_file_name.h"
#include "utils/platform_exception.h"

using namespace vexo;

namespace {

// Writes "kept" so a later read can show the file was not overwritten. qFatal ends the run if the
// file cannot be made, because a missing "taken" entry would make a free-name row pass or fail for
// the wrong reason.
void touch(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write("kept");
}

// The channel name that both dialog tests fake and that cleanup removes.
const QString kChannel = QStringLiteral("vexo/file_dialogs");

}  // namespace

class SaveLocationTest : public QObject {
  Q_OBJECT

  QTemporaryDir home;

 private slots:
  // HOME and XDG_CONFIG_HOME both point into the test's own home, so the Documents location is
  // resolved there and not from the real account's settings. The QCOMPARE below stops the case if
  // it resolves anywhere else, so the fallback test never writes into a real Documents folder.
  void initTestCase() {
    // The Documents folder of a home of the test's own.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
             home.path() + QStringLiteral("/Documents"));
  }
  // Runs after every test function. theDialogsAnswer's handler holds a reference to one of its
  // locals, so the fake must not outlive that function.
  void cleanup() { test::removeFakeChannel(kChannel); }

  // Suffixes count up from 1 and take the lowest free number, not one past the highest. For
  // example, with report.pdf and report (2).pdf taken, the answer is report (1).pdf. The suffix
  // goes before the last extension, but before ".tar" in a.tar.gz, and a leading dot is part of
  // the name. In the taken lists, a trailing "/" stands for a folder and "@" for a link.
  void freeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "report.pdf" << QStringList() << "report.pdf";
    QTest::newRow("taken once") << "report.pdf" << QStringList({"report.pdf"}) << "report (1).pdf";
    QTest::newRow("taken thrice") << "report.pdf"
                                  << QStringList({"report.pdf", "report (1).pdf", "report (2).pdf"})
                                  << "report (3).pdf";
    QTest::newRow("a gap is used")
        << "report.pdf" << QStringList({"report.pdf", "report (2).pdf"}) << "report (1).pdf";
    QTest::newRow("no extension") << "notes" << QStringList({"notes"}) << "notes (1)";
    QTest::newRow("dotfile") << ".env" << QStringList({".env"}) << ".env (1)";
    QTest::newRow("dotfile with extension")
        << ".env.local" << QStringList({".env.local"}) << ".env (1).local";
    QTest::newRow("compressed archive")
        << "a.tar.gz" << QStringList({"a.tar.gz"}) << "a (1).tar.gz";
    QTest::newRow("several dots") << "scan.2024.01.png" << QStringList({"scan.2024.01.png"})
                                  << "scan.2024.01 (1).png";
    QTest::newRow("a folder takes the name")
        << "export" << QStringList({"export/"}) << "export (1)";
    QTest::newRow("a dangling link takes the name")
        << "x.txt" << QStringList({"x.txt@"}) << "x (1).txt";
  }
  void freeNames() {
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    for (const QString& entry : taken) {
      if (entry.endsWith(QLatin1Char('/')))
        QDir().mkdir(folder.filePath(entry.chopped(1)));
      else if (entry.endsWith(QLatin1Char('@')))
        QFile::link(folder.filePath(QStringLiteral("nowhere")), folder.filePath(entry.chopped(1)));
      else
        touch(folder.filePath(entry));
    }
    // Each row gets a fresh QTemporaryDir, so no row sees another row's entries.
    QCOMPARE(free_file_name::freePath(folder.path(), name), folder.filePath(expected));
  }

  // The fake answers only getSavePath. Any other method throws, and the result would then not be
  // the chosen path.
  void theDialogsAnswer() {
    QCborValue asked;
    test::fakeChannel(kChannel,
                      [&asked](const QString& method, const QCborValue& args) -> QCborValue {
                        if (method != QLatin1String("getSavePath"))
                          throw Exception(QStringLiteral("unexpected"));
                        asked = args;
                        return QStringLiteral("/chosen/report.pdf");
                      });
    QCOMPARE(test::await(file_preview::pickSaveLocationSafe(QStringLiteral("report.pdf"))),
             std::optional<QString>(QStringLiteral("/chosen/report.pdf")));
    QCOMPARE(asked.toMap().value(QStringLiteral("suggestedName")).toString(),
             QStringLiteral("report.pdf"));

    // A null answer, as from a cancelled dialog, gives nullopt and no fallback name.
    test::fakeChannel(kChannel, [](const QString&, const QCborValue&) -> QCborValue {
      return QCborValue(QCborValue::Null);
    });
    QCOMPARE(test::await(file_preview::pickSaveLocationSafe(QStringLiteral("report.pdf"))),
             std::nullopt);
  }

  // The dialog fails: the reason goes to standard output and the answer is
  // a name in Documents that no file has, so nothing there is overwritten.
  void aFailingDialogFallsBackToAFreeName() {
    // A thrown PlatformException is what makes the wrapper fall back to Documents.
    test::fakeChannel(kChannel, [](const QString&, const QCborValue&) -> QCborValue {
      throw PlatformException(QStringLiteral("no-display"),
                              QStringLiteral("No display to show the dialog on"));
    });
    const QString documents = home.path() + QStringLiteral("/Documents");
    // lab.pdf already exists, so the free name is "lab (1).pdf".
    touch(documents + QStringLiteral("/lab.pdf"));
    std::optional<QString> chosen;
    QStringList printed;
    {
      // The capture is scoped so it stops before the comparisons. The printed line carries the
      // exception's message, not its "no-display" code.
      test::LogCapture capture;
      chosen = test::await(file_preview::pickSaveLocationSafe(QStringLiteral("lab.pdf")));
      printed = capture.lines();
    }
    QCOMPARE(chosen, std::optional<QString>(documents + QStringLiteral("/lab (1).pdf")));
    QCOMPARE(printed,
             QStringList{QStringLiteral(
                 "pickSaveLocationSafe error: Exception: No display to show the dialog on")});
    QFile kept(documents + QStringLiteral("/lab.pdf"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));

    // A name nothing holds is used unchanged.
    QCOMPARE(test::await(file_preview::pickSaveLocationSafe(QStringLiteral("new.txt"))),
             std::optional<QString>(documents + QStringLiteral("/new.txt")));
  }
};

QTEST_MAIN(SaveLocationTest)
#include "test_save_location.moc"
