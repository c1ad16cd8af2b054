// The plug-ins shipped as libraries beside the program, driven through their
// channels: the file dialogs (offscreen, the dialog worked as a user would),
// the SQLite library, the browser launcher and the small status channels.
#include <sqlite3.h>
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCborMap>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "lazy_plugin.h"
#include "services/platform/file_dialogs.h"
#include "services/platform/sqlite_library.h"
#include "support/test_support.h"
#include "utils/channel_call.h"
#include "utils/shared_preferences.h"

using vexo::FileDialogs;
using vexo::XTypeGroup;
using vexo::test::await;

namespace {

// The file dialog that the plug-in has on show, once it is there.
QFileDialog* shownDialog() {
  QFileDialog* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          auto* dialog = qobject_cast<QFileDialog*>(widget);
          if (dialog && dialog->isVisible()) found = dialog;
        }
        return found != nullptr;
      },
      5000);
  return found;
}

int fileDialogCount() {
  const QWidgetList widgets = QApplication::topLevelWidgets();
  return int(std::count_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
    return qobject_cast<QFileDialog*>(widget) != nullptr;
  }));
}

// Presses the dialog's confirm or cancel button, as a user would.
void press(QFileDialog* dialog, QDialogButtonBox::ButtonRole role) {
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QVERIFY(box);
  for (QAbstractButton* button : box->buttons()) {
    if (box->buttonRole(button) == role) {
      QVERIFY(button->isEnabled());
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  QFAIL("no such button");
}
void confirm(QFileDialog* dialog) { press(dialog, QDialogButtonBox::AcceptRole); }
void cancel(QFileDialog* dialog) { press(dialog, QDialogButtonBox::RejectRole); }

// Types `text` into the dialog's file name field, as a user would.
void typeName(QFileDialog* dialog, const QString& text) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(edit);
  edit->setText(text);
}

QString fileNameText(QFileDialog* dialog) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  return edit ? edit->text() : QString();
}

// The names the dialog lists in its current folder, once `expected` is among them.
QStringList listedNames(QFileDialog* dialog, const QString& expected) {
  auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
  QStringList names;
  if (!view) return names;
  (void)QTest::qWaitFor(
      [&] {
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
          names << view->model()->index(row, 0, root).data().toString();
        return names.contains(expected);
      },
      5000);
  names.sort();
  return names;
}

void touch(const QString& path) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("x");
}

QString platformErrorCode(const QString& channel, const QString& method, const QCborValue& args) {
  try {
    await(vexo::callPlatform(ui::MethodChannel(channel), method, args));
  } catch (const vexo::PlatformException& e) {
    return e.code();
  }
  return QString();
}

}  // namespace

class TestPlugins : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The dialogs remember their folders in preferences of the test's own.
    vexo::test::isolateUserFiles();
    FileDialogsPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("FileDialogsPlugin"));
    SqliteLibraryPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("SqliteLibraryPlugin"));
    BrowserLaunchPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("BrowserLaunchPlugin"));
    PermissionsPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PermissionsPlugin"));
    NetworkStatusPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("NetworkStatusPlugin"));
    for (const char* name : {"scan.png", "photo.JPG", "notes.txt", "report.pdf"})
      touch(path(QString::fromLatin1(name)));
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("Downloads")));
  }

  // ---- File dialogs --------------------------------------------------------

  void openFileGivesTheChosenFile() {
    auto task = FileDialogs::openFile(QList<XTypeGroup>(), dir_.path(), QStringLiteral("Upload"));
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir_.path()).canonicalPath());
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Upload"));
    typeName(dialog, QStringLiteral("report.pdf"));
    confirm(dialog);
    const std::optional<QString> chosen = await(std::move(task));
    QVERIFY(chosen);
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(),
             QFileInfo(path("report.pdf")).canonicalFilePath());
  }

  void openFilesWithATypeGroupListsOnlyThoseTypes() {
    XTypeGroup images{QStringLiteral("Images"),
                      {QStringLiteral("png"), QStringLiteral(".jpg"), QStringLiteral("*.jpeg")}};
    const QList<XTypeGroup> groups{images};
    auto task = FileDialogs::openFiles(groups, dir_.path());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Images (*.png *.jpg *.jpeg)")});
    const QStringList listed = listedNames(dialog, QStringLiteral("scan.png"));
    QVERIFY2(listed.contains(QStringLiteral("photo.JPG")), qPrintable(listed.join(',')));
    QVERIFY2(!listed.contains(QStringLiteral("notes.txt")), qPrintable(listed.join(',')));
    QVERIFY2(!listed.contains(QStringLiteral("report.pdf")), qPrintable(listed.join(',')));
    typeName(dialog, QStringLiteral("\"scan.png\" \"photo.JPG\""));
    confirm(dialog);
    const QStringList chosen = await(std::move(task));
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(QFileInfo(chosen[0]).fileName(), QStringLiteral("scan.png"));
    QCOMPARE(QFileInfo(chosen[1]).fileName(), QStringLiteral("photo.JPG"));
  }

  void anyFileGroupAdmitsEveryFile() {
    const QList<XTypeGroup> groups{XTypeGroup{QStringLiteral("Files"), {}}};
    auto task = FileDialogs::openFiles(groups, dir_.path());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Files (*)")});
    QVERIFY(
        listedNames(dialog, QStringLiteral("notes.txt")).contains(QStringLiteral("report.pdf")));
    cancel(dialog);
    QVERIFY(await(std::move(task)).isEmpty());
  }

  void savePathStartsFromTheSuggestedName() {
    auto task =
        FileDialogs::getSavePath(QStringLiteral("summary.pdf"), QList<XTypeGroup>(), dir_.path(),
                                 QStringLiteral("Save"), QStringLiteral("Save file"));
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Save file"));
    QCOMPARE(fileNameText(dialog), QStringLiteral("summary.pdf"));
    confirm(dialog);
    const std::optional<QString> chosen = await(std::move(task));
    QVERIFY(chosen);
    QCOMPARE(QFileInfo(*chosen).absoluteDir().canonicalPath(), QDir(dir_.path()).canonicalPath());
    QCOMPARE(QFileInfo(*chosen).fileName(), QStringLiteral("summary.pdf"));
    QVERIFY(!QFile::exists(*chosen));  // choosing a place writes nothing
  }

  // A suggested name that names folders is reduced to its file name.
  void suggestedNameCannotLeaveTheFolder() {
    auto task = FileDialogs::getSavePath(QStringLiteral("../../etc/evil.sh"), QList<XTypeGroup>(),
                                         dir_.path());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(fileNameText(dialog), QStringLiteral("evil.sh"));
    confirm(dialog);
    const std::optional<QString> chosen = await(std::move(task));
    QVERIFY(chosen);
    QCOMPARE(QFileInfo(*chosen).absoluteDir().canonicalPath(), QDir(dir_.path()).canonicalPath());
    QCOMPARE(QFileInfo(*chosen).fileName(), QStringLiteral("evil.sh"));
  }

  void saveAddsTheTypeGroupsExtension() {
    const QList<XTypeGroup> groups{
        XTypeGroup{QStringLiteral("Workbook"), {QStringLiteral("xlsx")}}};
    auto task = FileDialogs::getSavePath(QStringLiteral("patients"), groups, dir_.path());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Workbook (*.xlsx)")});
    confirm(dialog);
    const std::optional<QString> chosen = await(std::move(task));
    QVERIFY(chosen);
    QCOMPARE(QFileInfo(*chosen).fileName(), QStringLiteral("patients.xlsx"));
  }

  void directoryGivesTheChosenFolder() {
    auto task =
        FileDialogs::getDirectoryPath(QStringLiteral("Select Download Location"), dir_.path());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Download Location"));
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
    typeName(dialog, QStringLiteral("Downloads"));
    confirm(dialog);
    const std::optional<QString> chosen = await(std::move(task));
    QVERIFY(chosen);
    QCOMPARE(QDir(*chosen).canonicalPath(), QDir(path("Downloads")).canonicalPath());
  }

  void cancelGivesNothing_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("open one") << QStringLiteral("openFile");
    QTest::newRow("open several") << QStringLiteral("openFiles");
    QTest::newRow("save") << QStringLiteral("getSavePath");
    QTest::newRow("directory") << QStringLiteral("getDirectoryPath");
  }
  void cancelGivesNothing() {
    QFETCH(QString, dialog);
    const QString directory = dir_.path();
    // The dialog is cancelled with a name already typed: nothing comes back.
    auto typeThenCancel = [](QFileDialog* shown) {
      QVERIFY(shown);
      typeName(shown, QStringLiteral("report.pdf"));
      cancel(shown);
    };
    if (dialog == QLatin1String("openFile")) {
      auto task = FileDialogs::openFile(QList<XTypeGroup>(), directory);
      typeThenCancel(shownDialog());
      QCOMPARE(await(std::move(task)), std::nullopt);
    } else if (dialog == QLatin1String("openFiles")) {
      auto task = FileDialogs::openFiles(QList<XTypeGroup>(), directory);
      typeThenCancel(shownDialog());
      QCOMPARE(await(std::move(task)), QStringList());
    } else if (dialog == QLatin1String("getSavePath")) {
      auto task = FileDialogs::getSavePath(QStringLiteral("x.pdf"), QList<XTypeGroup>(), directory);
      typeThenCancel(shownDialog());
      QCOMPARE(await(std::move(task)), std::nullopt);
    } else {
      auto task = FileDialogs::getDirectoryPath(QString(), directory);
      typeThenCancel(shownDialog());
      QCOMPARE(await(std::move(task)), std::nullopt);
    }
    // The dialog is gone once it has answered.
    QTRY_COMPARE(fileDialogCount(), 0);
  }

  // A dialog whose caller names no folder starts in the folder its kind was
  // last used in (remembered in the preferences), else in the user's
  // Documents: never in the program's working folder.
  void dialogsStartInTheLastFolderUsed() {
    // Nothing remembered yet (the tests above chose files).
    vexo::SharedPreferences::instance().clear();
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString documents = home.path() + QStringLiteral("/Documents");
    QVERIFY(QDir().mkpath(documents));
    const QString savedCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path(QStringLiteral("Downloads"))));
    auto startedIn = [](QFileDialog* dialog) {
      return dialog ? QDir(dialog->directory()).canonicalPath() : QString();
    };

    auto open = FileDialogs::openFile();
    QFileDialog* dialog = shownDialog();
    QCOMPARE(startedIn(dialog), QDir(documents).canonicalPath());
    typeName(dialog, path(QStringLiteral("report.pdf")));
    confirm(dialog);
    QVERIFY(await(std::move(open)));
    QTRY_COMPARE(fileDialogCount(), 0);

    // The next open dialog starts where the file came from; a save dialog,
    // another kind, still in Documents.
    auto again = FileDialogs::openFiles();
    dialog = shownDialog();
    QCOMPARE(startedIn(dialog), QDir(dir_.path()).canonicalPath());
    cancel(dialog);
    QCOMPARE(await(std::move(again)), QStringList());
    QTRY_COMPARE(fileDialogCount(), 0);
    auto save = FileDialogs::getSavePath(QStringLiteral("x.pdf"));
    dialog = shownDialog();
    QCOMPARE(startedIn(dialog), QDir(documents).canonicalPath());
    cancel(dialog);
    QCOMPARE(await(std::move(save)), std::nullopt);
    QTRY_COMPARE(fileDialogCount(), 0);

    // A remembered folder that is gone: Documents again; without Documents,
    // the home folder.
    vexo::SharedPreferences::instance().setString(QStringLiteral("file_dialog_open_folder"),
                                                  home.path() + "/gone");
    QVERIFY(QDir(documents).removeRecursively());
    auto gone = FileDialogs::openFile();
    dialog = shownDialog();
    QCOMPARE(startedIn(dialog), QDir(home.path()).canonicalPath());
    cancel(dialog);
    QCOMPARE(await(std::move(gone)), std::nullopt);
    QTRY_COMPARE(fileDialogCount(), 0);

    QDir::setCurrent(savedCwd);
    qputenv("HOME", savedHome);
  }

  // The window under the dialog went away (the engine shut down): the caller
  // gets a cancel, not a failure.
  void dialogGoneWithoutAnswerCountsAsCancelled() {
    auto task = FileDialogs::getDirectoryPath(QString(), dir_.path());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    delete dialog;
    QCOMPARE(await(std::move(task)), std::nullopt);
  }

  // ---- SQLite, browser, permissions, network ---------------------------------

  void sqliteInitializeGivesTheVersion() {
    const QString version = await(vexo::SqliteLibrary::initialize());
    QCOMPARE(version, QString::fromLatin1(sqlite3_libversion()));
    QCOMPARE(await(vexo::SqliteLibrary::initialize()), version);  // a second call is harmless
  }

  void browserLaunchRefusesOtherAddresses_data() {
    QTest::addColumn<QCborValue>("url");
    QTest::newRow("file") << QCborValue(QStringLiteral("file:///etc/passwd"));
    QTest::newRow("file upper case") << QCborValue(QStringLiteral("FILE:///tmp/x.desktop"));
    QTest::newRow("javascript") << QCborValue(QStringLiteral("javascript:alert(1)"));
    QTest::newRow("other scheme") << QCborValue(QStringLiteral("smb://127.0.0.1/share"));
    QTest::newRow("no host") << QCborValue(QStringLiteral("http://"));
    QTest::newRow("relative") << QCborValue(QStringLiteral("127.0.0.1/page"));
    QTest::newRow("not text") << QCborValue(42);
  }
  void browserLaunchRefusesOtherAddresses() {
    QFETCH(QCborValue, url);
    QCborMap args;
    args.insert(QStringLiteral("url"), url);
    QCOMPARE(
        platformErrorCode(QStringLiteral("vexo/browser_launch"), QStringLiteral("launch"), args),
        QStringLiteral("invalid-url"));
  }

  void permissionsAreGrantedOnTheDesktop() {
    QCborMap args;
    args.insert(QStringLiteral("permission"), QStringLiteral("microphone"));
    const QCborValue reply = await(vexo::callPlatform(
        ui::MethodChannel(QStringLiteral("vexo/permissions")), QStringLiteral("check"), args));
    QCOMPARE(reply.toString(), QStringLiteral("granted"));
  }

  void networkStatusIsOneOfTheKnownValues() {
    const QCborValue reply = await(vexo::callPlatform(
        ui::MethodChannel(QStringLiteral("vexo/network_status")), QStringLiteral("check")));
    const QStringList known{QStringLiteral("wifi"), QStringLiteral("ethernet"),
                            QStringLiteral("none"), QStringLiteral("unknown")};
    QVERIFY2(known.contains(reply.toString()), qPrintable(reply.toDiagnosticNotation()));
  }

  // ---- A plug-in loaded at its first call ----------------------------------

  // Its work library is not there: each of its channels answers every call
  // as a channel without a plug-in does, the first and the later ones.
  void lazyPluginWithoutItsLibraryAnswersAsAMissingPlugin() {
    vexo::plugin::registerLazyPlugin(ui::testing::pluginRegistrar("AbsentPlugin"),
                                     "absent_plugin_work", "AbsentPluginWork",
                                     {"vexo/absent", "vexo/absent/events"});
    for (const char* channel : {"vexo/absent", "vexo/absent/events", "vexo/absent"})
      QCOMPARE(platformErrorCode(QString::fromLatin1(channel), QStringLiteral("check"), {}),
               QStringLiteral("missing_plugin"));
  }
};

QTEST_MAIN(TestPlugins)
#include "test_plugins.moc"
