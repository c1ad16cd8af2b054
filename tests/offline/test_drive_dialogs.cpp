// The folder dialog, the file rename dialog and the file and folder delete
// dialogs, against a device folder tree and a realtime-database stand-in.
#include <ui_engine/ui_app.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/create_folder.h"
#include "controls/drive_file_dialogs.h"
#include "controls/drive_folder_dialog.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/update_file_name.h"
#include "services/database/drive_realtime_database.h"
#include "standins/http_standin.h"
#include "support/test_files.h"
#include "support/test_notices.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/platform_exception.h"
#include "utils/shared_preferences.h"

using namespace vexo;

namespace {

using test::writeFile;

using test::toastText;

// Formats the current date as day/month/year without zero padding, so 9 January 2022 gives
// "9/1/2022". This matches the date text the folder dialog shows, and rows that expect "now"
// compare against it.
QString today() {
  const QDate d = QDate::currentDate();
  return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

}  // namespace

// QtTest calls init before each test slot or data row and cleanup after it. Every row therefore
// gets a fresh temporary folder, drive provider and navigator, and no files, dialogs or settings
// carry over between rows.
class DriveDialogsTest : public QObject {
  Q_OBJECT

  QTemporaryDir* root_ = nullptr;
  // Owned by the test: created in init and deleted in cleanup after the navigator.
  DriveProvider* drive_ = nullptr;
  ui::Navigator* nav_ = nullptr;

  // Resolves a drive-relative path under the temporary root. It is used both to seed files and to
  // check results, so "../elsewhere" lands beside the root rather than inside it.
  QString disk(const QString& relative) const { return root_->filePath(relative); }

  // The drive works on the device under a fresh sync folder.
  void goOffline() {
    // The sync folder preference must be set before the switch is turned on, since the comparison
    // below expects the switch to adopt this folder as the device root.
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath),
                                            root_->path());
    // The switch is awaited so the backend is settled before any dialog is built on top of it.
    test::await(drive_->changeSwitch(true));
    QCOMPARE(drive_->deviceRootPath(), root_->path());
  }

  // Shows a dialog on the navigator and hands back the same pointer with its concrete type, so a
  // test can construct, show and then use dialog-specific accessors in one expression.
  template <class Dialog>
  Dialog* show(Dialog* dialog) {
    nav_->showDialog(dialog, true);
    return dialog;
  }

 private slots:
  // Runs once for the whole class. The long toast duration keeps the last toast readable after
  // several awaits. The 400 ms database deadline bounds stalled reads, so the cloud "stall" row
  // can finish well under its 3000 ms limit.
  void initTestCase() {
    test::isolateUserFiles();
    messages::toastDurationMs() = 60000;
    realtime_database::deadlineMs() = 400;
  }

  // Preferences are wiped and the doctor id set to 7 before every row; the paths used below all
  // begin with "7/". The navigator is sized, shown and given a plain page, so dialogs have
  // something to open over.
  void init() {
    SharedPreferences::instance().clear();
    SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), 7);
    root_ = new QTemporaryDir;
    drive_ = new DriveProvider;
    nav_ = new ui::Navigator;
    nav_->resize(1280, 800);
    nav_->show();
    nav_->push(new QWidget);
  }

  // The navigator goes first, so any dialog still shown is destroyed before the drive it was
  // given. The fake auth channel, the database URL variable, the reloaded settings and the date
  // picker hook are reset so that the cloud and picker tests leave nothing behind.
  void cleanup() {
    delete nav_;
    delete drive_;
    delete root_;
    test::removeFakeChannel(QStringLiteral("vexo/cloud_auth"));
    qunsetenv("VEXO_DATABASE_URL");
    AppSettings::instance().reload();
    CreateFolder::datePicker() = nullptr;
  }

  // ---- Folder dialog ---------------------------------------------------------------

  void folderNames_data() {
    // Each row pairs a typed folder name with the expected error; an empty error means the name is
    // accepted.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    const QString chars =
        QStringLiteral("Folder name cannot contain \\ / : * ? \" < > | or control characters");
    const QString dots = QStringLiteral("Folder name cannot be \".\" or \"..\"");
    QTest::newRow("plain") << "X-Rays 2024"
                           << "";
    QTest::newRow("dots inside") << "v1.2"
                                 << "";
    QTest::newRow("empty") << ""
                           << "Please enter folder name";
    QTest::newRow("blank") << "   "
                           << "Please enter folder name";
    // Each of these characters must give the same message; the row is named after the bad string
    // itself.
    for (const char* bad : {"a\\b", "a/b", "C:", "a*", "why?", "say \"hi\"", "<x>", "a|b"})
      QTest::newRow(bad) << QString::fromLatin1(bad) << chars;
    QTest::newRow("tab") << "a\tb" << chars;
    QTest::newRow("newline") << "a\nb" << chars;
    QTest::newRow("dot") << "." << dots;
    // The spaces around ".." still give the dots error, so the name is trimmed before this check.
    QTest::newRow("dot dot") << " .. " << dots;
    // The rule of every name the user gives.
    QTest::newRow("trailing dot") << "Scans."
                                  << "A name cannot end with a dot or a space.";
    // Lowercase "lpt1" is reported as "LPT1", so device names are matched regardless of case.
    // "Nul.txt" shows that only the part before the extension is compared.
    QTest::newRow("device name") << "lpt1"
                                 << "\"LPT1\" is reserved by Windows and cannot be used as a name.";
    QTest::newRow("device name with extension")
        << "Nul.txt"
        << "\"NUL\" is reserved by Windows and cannot be used as a name.";
  }
  // Calls the validator directly, with no dialog or drive involved.
  void folderNames() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    QCOMPARE(folderNameError(name), error);
  }

  // A new folder: the first colour and today; an empty name shows only its
  // error; typing clears both; the trimmed name is created.
  void createFolderOnDevice() {
    // Create mode: the colour defaults to the first palette entry and the date to today, which is
    // why submitting an empty name raises only the name error.
    goOffline();
    auto* dialog = show(new CreateFolder(*drive_, QStringLiteral("Create New Folder"),
                                         FolderType::Create, QStringLiteral("7/John/")));
    QCOMPARE(dialog->selectedColor().value_or(QString()), palette::folderColors().first());
    QCOMPARE(dialog->dateText(), today());
    QCOMPARE(dialog->submitButton()->text(), QStringLiteral("Create"));
    QCOMPARE(dialog->sizeHint(), QSize(400, 500));

    // Submitting an empty name sets the name error and leaves the date error unset, because the
    // date is already filled in.
    test::await(dialog->_submit());
    QCOMPARE(dialog->nameError().value_or(QString()), QStringLiteral("Please enter folder name"));
    QVERIFY(!dialog->dateError());

    // Setting the text validates at once, without a submit. A submit while the name is invalid
    // creates nothing on disk.
    dialog->setNameText(QStringLiteral("a/b"));
    QVERIFY(dialog->nameError().value_or(QString()).startsWith(
        QStringLiteral("Folder name cannot contain")));
    test::await(dialog->_submit());
    QVERIFY(!QFileInfo::exists(disk("7/John/a")));

    // Typing a valid name clears the error, and the surrounding spaces are trimmed, so the folder
    // is created as "Scans".
    dialog->setNameText(QStringLiteral("  Scans  "));
    QVERIFY(!dialog->nameError());
    dialog->selectColor(8);
    // The guarded pointer turns null when the dialog deletes itself. The polling check at the end
    // therefore proves that a successful create closes the dialog.
    QPointer<CreateFolder> watch(dialog);
    test::await(dialog->_submit());
    // A created folder holds an empty ".keep" file and a ".meta.json" whose folderColor is the
    // colour chosen with selectColor(8).
    QVERIFY(QFileInfo(disk("7/John/Scans/.keep")).isFile());
    QFile meta(disk("7/John/Scans/.meta.json"));
    QVERIFY(meta.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(meta.readAll()).object().value("folderColor").toString(),
             QStringLiteral("#16a765"));
    QCOMPARE(toastText(*nav_), QStringLiteral("Folder created successfully"));
    QTRY_VERIFY(watch.isNull());
  }

  // The parent "../elsewhere" lies outside the drive root, so the create is refused. The toast
  // carries the error text, and the dialog stays open, not busy, with the typed name kept for a
  // retry.
  void createFolderFailureKeepsDialog() {
    goOffline();
    // The drive refuses a parent outside its root.
    auto* dialog = show(new CreateFolder(*drive_, QStringLiteral("Create New Folder"),
                                         FolderType::Create, QStringLiteral("../elsewhere")));
    dialog->setNameText(QStringLiteral("Scans"));
    test::await(dialog->_submit());
    // QVERIFY2 prints the actual toast text if the prefix does not match.
    QVERIFY2(
        toastText(*nav_).startsWith(QStringLiteral("Operation failed: Exception: Invalid path")),
        qPrintable(toastText(*nav_)));
    QVERIFY(!QFileInfo::exists(disk("../elsewhere")));
    QVERIFY(!dialog->isBusy());
    QCOMPARE(dialog->nameText(), QStringLiteral("Scans"));
    QVERIFY(nav_->findChild<CreateFolder*>());
  }

  // The edit dialog reads the date from "date", else "modifiedTime", else
  // the time of ".keep", else now; the colour from "folderColor".
  void editPrefillOnDevice_data() {
    // Columns: the raw meta file bytes, whether ".keep" exists, and the colour and date text
    // expected after prefill.
    QTest::addColumn<QByteArray>("meta");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("date");
    // When both are present, "date" wins over "modifiedTime": 2024-03-05 shows as "5/3/2024".
    QTest::newRow("date")
        << QByteArray(
               "{\"folderColor\":\"#4986e7\",\"date\":\"2024-03-05T10:00:00.000\","
               "\"modifiedTime\":\"2023-01-01T00:00:00.000\"}")
        << true << "#4986e7"
        << "5/3/2024";
    QTest::newRow("modifiedTime")
        << QByteArray("{\"folderColor\":\"#fad165\",\"modifiedTime\":\"2023-11-20T08:30:00.000\"}")
        << true << "#fad165"
        << "20/11/2023";
    // A folderColor that is a number rather than a string falls back to "#8f8f8f". With no dates
    // in the meta, the date comes from ".keep", whose time is set to 9 January 2022 below, giving
    // "9/1/2022".
    QTest::newRow("keep time") << QByteArray("{\"folderColor\":7}") << true << "#8f8f8f"
                               << "9/1/2022";
    // Meta that cannot be parsed is treated like missing meta.
    QTest::newRow("broken meta") << QByteArray("{not json") << true << "#8f8f8f"
                                 << "9/1/2022";
    // With neither a meta file nor ".keep", the date falls back to today.
    QTest::newRow("nothing") << QByteArray() << false << "#8f8f8f" << today();
  }
  void editPrefillOnDevice() {
    QFETCH(QByteArray, meta);
    QFETCH(bool, keep);
    QFETCH(QString, color);
    QFETCH(QString, date);
    goOffline();
    QDir().mkpath(disk("7/John/Scans"));
    // An empty meta column means no meta file is written at all.
    if (!meta.isEmpty()) writeFile(disk("7/John/Scans/.meta.json"), meta);
    if (keep) {
      writeFile(disk("7/John/Scans/.keep"), {});
      QFile f(disk("7/John/Scans/.keep"));
      QVERIFY(f.open(QIODevice::ReadWrite));
      // setFileTime needs an open file, hence the ReadWrite open. A fixed time makes the ".keep"
      // rows give the same date on every run.
      QVERIFY(f.setFileTime(QDateTime(QDate(2022, 1, 9), QTime(12, 0)),
                            QFileDevice::FileModificationTime));
    }
    auto* dialog =
        show(new CreateFolder(*drive_, QStringLiteral("Edit Folder Details"), FolderType::Update,
                              QStringLiteral("7/John/Scans"), QStringLiteral("Scans")));
    // The name is shown at once, but the colour and date load asynchronously, so the test polls
    // until prefilling ends before comparing them.
    QCOMPARE(dialog->nameText(), QStringLiteral("Scans"));
    QCOMPARE(dialog->submitButton()->text(), QStringLiteral("Update"));
    QTRY_VERIFY(!dialog->isPrefilling());
    QCOMPARE(dialog->selectedColor().value_or(QString()), color);
    QCOMPARE(dialog->dateText(), date);
  }

  // A blank path starts no prefill. The date box keeps its placeholder and no colour is selected,
  // so a submit reports only the date error, since "Scans" is a valid name.
  void editWithEmptyPathNeedsADate() {
    goOffline();
    auto* dialog =
        show(new CreateFolder(*drive_, QStringLiteral("Edit Folder Details"), FolderType::Update,
                              QStringLiteral("  "), QStringLiteral("Scans")));
    QVERIFY(!dialog->isPrefilling());
    QCOMPARE(dialog->dateBoxText(), QStringLiteral("Select Date"));
    QVERIFY(!dialog->selectedColor());
    test::await(dialog->_submit());
    QCOMPARE(dialog->dateError().value_or(QString()), QStringLiteral("Please select date"));
    QVERIFY(!dialog->nameError());
  }

  // Renaming in edit mode moves the whole folder: x.pdf ends up under "Imaging" and "Scans" no
  // longer exists. The test waits for prefill to finish before typing.
  void editRenamesOnDevice() {
    goOffline();
    writeFile(disk("7/John/Scans/x.pdf"), "x");
    auto* dialog =
        show(new CreateFolder(*drive_, QStringLiteral("Edit Folder Details"), FolderType::Update,
                              QStringLiteral("7/John/Scans"), QStringLiteral("Scans")));
    QTRY_VERIFY(!dialog->isPrefilling());
    dialog->setNameText(QStringLiteral("Imaging"));
    test::await(dialog->_submit());
    QCOMPARE(toastText(*nav_), QStringLiteral("Folder details edited successfully"));
    QVERIFY(QFileInfo::exists(disk("7/John/Imaging/x.pdf")));
    QVERIFY(!QFileInfo::exists(disk("7/John/Scans")));
  }

  // The picker hook is replaced by a coroutine that always answers 5 March 2024; cleanup resets
  // it. The chosen date is stored at midnight, shown as "5/3/2024" and written to the log in ISO
  // form.
  void datePicker() {
    test::LogCapture log;
    CreateFolder::datePicker() = [](QWidget*, QDate start) -> QCoro::Task<std::optional<QDate>> {
      Q_UNUSED(start);
      co_return QDate(2024, 3, 5);
    };
    auto* dialog = show(new CreateFolder(*drive_, QStringLiteral("Create New Folder"),
                                         FolderType::Create, QStringLiteral("7/John")));
    test::await(dialog->_selectDate());
    QCOMPARE(dialog->dateText(), QStringLiteral("5/3/2024"));
    QCOMPARE(dialog->selectedDate(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    QVERIFY(log.contains(QStringLiteral("Selected Date: 2024-03-05T00:00:00.000")));
  }

  // In the cloud the edit dialog reads the realtime database's record; a
  // failing or stalled read falls back at once to the first colour and now.
  void editPrefillFromRealtimeDatabase_data() {
    // The mode column drives both the scripted database reply and the auth channel below.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("date");
    QTest::newRow("record") << "ok"
                            << "#cd74e6"
                            << "5/3/2025";
    // A 500 reply falls back to the default colour and today.
    QTest::newRow("server error") << "500"
                                  << "#8f8f8f" << today();
    // A stalled reply is never answered; the 400 ms deadline set in initTestCase ends the wait.
    QTest::newRow("stall") << "stall"
                           << "#8f8f8f" << today();
    // A getIdToken call that throws means no database request is sent at all.
    QTest::newRow("no signed-in user") << "nouser"
                                       << "#8f8f8f" << today();
  }
  void editPrefillFromRealtimeDatabase() {
    QFETCH(QString, mode);
    QFETCH(QString, color);
    QFETCH(QString, date);
    test::HttpStandIn database;
    // The record's date is sent as epoch milliseconds for 5 March 2025 09:30 local time, which the
    // dialog shows as "5/3/2025".
    const qint64 ms = QDateTime(QDate(2025, 3, 5), QTime(9, 30)).toMSecsSinceEpoch();
    // The route matches any GET under "/db/folders/". The handler captures mode by reference, so
    // each row's mode picks the reply.
    database.route(
        QStringLiteral("GET"), QStringLiteral("/db/folders/*"), [&](const test::RecordedRequest&) {
          test::ScriptedReply reply;
          if (mode == QLatin1String("500")) {
            reply.status = 500;
            reply.body = "{\"error\":\"boom\"}";
          } else if (mode == QLatin1String("stall")) {
            reply.stall = true;
          } else {
            reply.body =
                QStringLiteral("{\"folderColor\":\"#cd74e6\",\"date\":%1}").arg(ms).toUtf8();
          }
          return reply;
        });
    // The base URL of the local HTTP server is passed through the environment; reloading the
    // settings makes it take effect. Cleanup undoes both.
    qputenv("VEXO_DATABASE_URL", (database.origin() + "/db/").toUtf8());
    AppSettings::instance().reload();
    // The token contains '+' and '/' so that the check on the auth query below also covers URL
    // encoding. Methods other than getIdToken get a null answer.
    test::fakeChannel(QStringLiteral("vexo/cloud_auth"),
                      [&](const QString& method, const QCborValue&) -> QCborValue {
                        if (method == QLatin1String("getIdToken")) {
                          if (mode == QLatin1String("nouser"))
                            throw PlatformException("no-user", "No user is signed in");
                          return QStringLiteral("id+token/1");
                        }
                        return {};
                      });
    // No goOffline here, so the drive must already be on the cloud backend.
    QVERIFY(drive_->backend() == StorageBackend::cloud);
    QElapsedTimer clock;
    clock.start();
    auto* dialog =
        show(new CreateFolder(*drive_, QStringLiteral("Edit Folder Details"), FolderType::Update,
                              QStringLiteral("7/John/Scans.v2"), QStringLiteral("Scans.v2")));
    // The poll allows 5 s, but the elapsed check requires under 3000 ms, so the fallback must come
    // from the read deadline rather than from the poll running out.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPrefilling(), 5000);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(dialog->selectedColor().value_or(QString()), color);
    QCOMPARE(dialog->dateText(), date);
    if (mode == QLatin1String("nouser")) {
      QCOMPARE(database.requests().size(), 0);
      return;
    }
    QCOMPARE(database.requests().size(), 1);
    const auto request = database.requests().first();
    // The record key is the folder path with '/' and '.' turned into '_' and ".json" appended:
    // "7/John/Scans.v2" becomes "7_John_Scans_v2.json".
    QCOMPARE(request.path, QStringLiteral("/db/folders/7_John_Scans_v2.json"));
    // The decoded auth query must equal the token exactly, with '+' and '/' intact.
    QCOMPARE(request.queryValue(QStringLiteral("auth")), QStringLiteral("id+token/1"));
  }

  // ---- Rename ------------------------------------------------------------------------

  void renamedNames_data() {
    // Each row gives the old file name, the typed name and the expected result.
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("plain") << "report.pdf"
                           << "summary"
                           << "summary.pdf";
    // Only the last extension is kept: "scan.2024.jpg" renamed to "x" gives "x.jpg".
    QTest::newRow("several dots") << "scan.2024.jpg"
                                  << "x"
                                  << "x.jpg";
    QTest::newRow("spaces dropped") << "a.pdf"
                                    << "  b  "
                                    << "b.pdf";
    QTest::newRow("unchanged") << "report.pdf"
                               << "report"
                               << "report.pdf";
    // A name with no dot takes the typed name as it is.
    QTest::newRow("no extension") << "notes"
                                  << "plan"
                                  << "plan";
    // A trailing dot is kept as an empty extension, so "notes." renamed to "x" gives "x.".
    QTest::newRow("ends in dot") << "notes."
                                 << "x"
                                 << "x.";
  }
  void renamedNames() {
    QFETCH(QString, old);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    // Checks the naming rule directly, with no dialog or file system.
    QCOMPARE(renamedFileName(old, typed), result);
  }

  // The field starts with the old name minus its last extension, "scan.2024". A blank name shows
  // an error and renames nothing. " chest " is trimmed, the kept extension makes "chest.jpg", and
  // the dialog then closes itself.
  void renameDialog() {
    goOffline();
    writeFile(disk("7/John/Scans/scan.2024.jpg"), "img");
    auto* dialog = show(new UpdateFileName(*drive_, QStringLiteral("Rename File"),
                                           QStringLiteral("7/John/Scans/scan.2024.jpg"),
                                           QStringLiteral("scan.2024.jpg")));
    QCOMPARE(dialog->text(), QStringLiteral("scan.2024"));
    QCOMPARE(dialog->sizeHint(), QSize(341, 231));
    dialog->setText(QStringLiteral("   "));
    QCOMPARE(dialog->error().value_or(QString()), QStringLiteral("Please enter File Name"));
    test::await(dialog->_submit());
    QVERIFY(QFileInfo::exists(disk("7/John/Scans/scan.2024.jpg")));
    dialog->setText(QStringLiteral(" chest "));
    QPointer<UpdateFileName> watch(dialog);
    test::await(dialog->_submit());
    QVERIFY(QFileInfo::exists(disk("7/John/Scans/chest.jpg")));
    QCOMPARE(toastText(*nav_), QStringLiteral("File name updated"));
    QTRY_VERIFY(watch.isNull());
  }

  // The new name follows the rule of every name the user gives, extension
  // included; a refused name renames nothing.
  void renameDialogRefusesBadNames_data() {
    // File names have their own messages, and '/' gets a different message from the other
    // characters.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::newRow("device name") << "CON"
                                 << "\"CON\" is reserved by Windows and cannot be used as a name.";
    QTest::newRow("star") << "a*b"
                          << "A name cannot contain : * ? \" < > | or control characters.";
    QTest::newRow("slash") << "a/b"
                           << "A name cannot contain / or \\.";
  }
  void renameDialogRefusesBadNames() {
    QFETCH(QString, typed);
    QFETCH(QString, error);
    goOffline();
    writeFile(disk("7/John/Scans/scan.jpg"), "img");
    auto* dialog = show(new UpdateFileName(*drive_, QStringLiteral("Rename File"),
                                           QStringLiteral("7/John/Scans/scan.jpg"),
                                           QStringLiteral("scan.jpg")));
    dialog->setText(typed);
    QCOMPARE(dialog->error().value_or(QString()), error);
    test::await(dialog->_submit());
    // The folder must still hold only "scan.jpg", which shows nothing was renamed or created.
    QCOMPARE(QDir(disk("7/John/Scans")).entryList(QDir::Files), QStringList{"scan.jpg"});
  }

  // Renaming a file that does not exist names its absolute path in the toast. The dialog stays
  // open and not busy.
  void renameOfMissingFileStaysOpen() {
    goOffline();
    auto* dialog =
        show(new UpdateFileName(*drive_, QStringLiteral("Rename File"),
                                QStringLiteral("7/John/gone.pdf"), QStringLiteral("gone.pdf")));
    dialog->setText(QStringLiteral("kept"));
    test::await(dialog->_submit());
    QCOMPARE(toastText(*nav_), QStringLiteral("Rename failed: Exception: Local file not found: ") +
                                   disk("7/John/gone.pdf"));
    QVERIFY(!dialog->isBusy());
    QVERIFY(nav_->findChild<UpdateFileName*>());
  }

  // ---- Deletes -----------------------------------------------------------------------

  // The delete dialogs give their outcome; a failure is never done.
  void deleteOutcomes_data() {
    // Columns: which dialog, the path passed to it, whether Delete or Cancel is pressed, the
    // expected outcome kind, and the path that must be gone. An empty "gone" means both seeded
    // files must remain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("press");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("gone");
    // The outcome kinds are stored as int, so the column needs no metatype for
    // ConfirmOutcome::Kind.
    const int done = int(ConfirmOutcome::Kind::done), failed = int(ConfirmOutcome::Kind::failed),
              cancelled = int(ConfirmOutcome::Kind::cancelled);
    QTest::newRow("file") << "file"
                          << "7/John/a.pdf" << true << done << "7/John/a.pdf";
    // A blank path still reports done but deletes neither seeded file.
    QTest::newRow("file, blank path") << "file"
                                      << "   " << true << done << "";
    QTest::newRow("file, cancelled") << "file"
                                     << "7/John/a.pdf" << false << cancelled << "";
    // A path that leaves the drive root fails and deletes nothing.
    QTest::newRow("file, refused path") << "file"
                                        << "../a.pdf" << true << failed << "";
    QTest::newRow("folder") << "folder"
                            << "7/John/Scans" << true << done << "7/John/Scans";
    // Deleting the top folder "7" is refused and leaves both files in place.
    QTest::newRow("folder, refused path") << "folder"
                                          << "7" << true << failed << "";
  }
  void deleteOutcomes() {
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(bool, press);
    QFETCH(int, outcome);
    QFETCH(QString, gone);
    // Both files are written before going offline, so every row starts with the same two files.
    writeFile(disk("7/John/a.pdf"), "a");
    writeFile(disk("7/John/Scans/b.pdf"), "b");
    goOffline();
    AppConfirmDialog* dialog =
        kind == QLatin1String("file")
            ? DeleteFile::make(*drive_, QStringLiteral("a.pdf"), path)
            : DeleteFolder::make(*drive_, QStringLiteral("Scans"), path, QStringLiteral("Scans"));
    // open returns the pending outcome before any button is pressed; the outcome completes only
    // after the click below.
    auto pending = AppConfirmDialog::open(nav_, dialog, true);
    // The label and the buttons are found by object name, so renaming them in the dialog would
    // break these lookups.
    const QString message = dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text();
    QVERIFY(message.contains(QStringLiteral("This will permanently delete <b>")));
    QVERIFY(message.endsWith(kind == QLatin1String("file") ? QStringLiteral("a.pdf.</b>")
                                                           : QStringLiteral("Scans.</b>")));
    dialog
        ->findChild<QPushButton*>(press ? QStringLiteral("confirmDelete")
                                        : QStringLiteral("confirmCancel"))
        ->click();
    // Waits for the dialog's outcome, which completes only after the button click.
    const ConfirmOutcome result = test::await(std::move(pending));
    QCOMPARE(int(result.kind), outcome);
    // When a path is named, it must be gone. When none is, both seeded files must still exist,
    // which covers cancel, failure and the blank path.
    if (!gone.isEmpty()) QVERIFY(!QFileInfo::exists(disk(gone)));
    if (gone.isEmpty()) {
      QVERIFY(QFileInfo::exists(disk("7/John/a.pdf")));
      QVERIFY(QFileInfo::exists(disk("7/John/Scans/b.pdf")));
    }
    // A failed outcome carries a message starting with "Exception: ", and the same message follows
    // "Delete failed: " in the toast.
    if (result.kind == ConfirmOutcome::Kind::failed) {
      QVERIFY2(result.message.startsWith(QStringLiteral("Exception: ")),
               qPrintable(result.message));
      QCOMPARE(toastText(*nav_), QStringLiteral("Delete failed: ") + result.message);
    }
  }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot. The
// .moc include that follows is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(DriveDialogsTest)
#include "test_drive_dialogs.moc"
