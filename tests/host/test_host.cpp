// The program's start sequence, run as a separate process on a copy of the
// bundle: window, plug-in order, first frame, exit codes, data folder rules.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString bundleDir() { return qEnvironmentVariable("VEXO_BUNDLE_DIR"); }

// Copies the bundle (without the build's own sub-folders) into `to`.
bool copyBundle(const QString& to) {
  const QDir from(bundleDir());
  QDirIterator it(from.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString rel = from.relativeFilePath(file);
    if (rel.startsWith(QLatin1String("CMakeFiles")) || rel.endsWith(QLatin1String(".cmake")))
      continue;
    QDir().mkpath(QFileInfo(to + '/' + rel).absolutePath());
    if (!QFile::copy(file, to + '/' + rel)) return false;
    QFile(to + '/' + rel).setPermissions(QFile(file).permissions());
  }
  return true;
}

struct Run {
  int exitCode = -1;
  QString out;
};

Run runHost(const QString& program, const QString& workingDir, const QStringList& args = {},
            const QMap<QString, QString>& settings = {}) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  process.setWorkingDirectory(workingDir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VEXO_HOST_TRACE", "1");
  env.insert("VEXO_EXIT_AFTER_FIRST_FRAME", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The program closes right after its first frame, with start-up work still
  // in flight (replies nobody will read): what that leaves at exit is not a
  // leak of the start sequence, which is what this suite checks.
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  // Nothing answers at these addresses: start-up must still reach the splash.
  env.insert("VEXO_BACKEND_BASE_URL", "http://127.0.0.1:9");
  env.insert("VEXO_IDENTITY_ORIGIN", "http://127.0.0.1:9");
  for (auto it = settings.cbegin(); it != settings.cend(); ++it) env.insert(it.key(), it.value());
  QTemporaryDir home;
  env.insert("XDG_CONFIG_HOME", home.path() + "/config");
  env.insert("XDG_DATA_HOME", home.path() + "/data");
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

}  // namespace

class HostTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWindowAfterFirstFrameAndExitsZero() {
    QTemporaryDir dir;
    QVERIFY(copyBundle(dir.path()));
    const Run run = runHost(dir.path() + "/vexo", dir.path(), {"a", "", "c"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    QVERIFY2(
        run.out.contains("[host] window \"VEXO - Case Vault\" at 10,10 size 1280x720 visible=0"),
        qPrintable(run.out));
    // Shown normal only once the first frame has been drawn.
    QVERIFY(run.out.contains(QRegularExpression("first frame after \\d+ ms visible=1 state=0")));
    QVERIFY(run.out.indexOf("visible=0") < run.out.indexOf("first frame"));
    QVERIFY(run.out.contains("[host] arguments 3: [a] [] [c]"));
    // The plug-ins that exist register in the fixed order.
    const QStringList order = {"NetworkStatusPlugin", "FileDialogsPlugin",   "CloudAuthPlugin",
                               "CloudCorePlugin",     "CloudStoragePlugin",  "SecretStorePlugin",
                               "PdfRenderPlugin",     "PermissionsPlugin",   "AudioRecorderPlugin",
                               "SharePlugin",         "SqliteLibraryPlugin", "BrowserLaunchPlugin"};
    int last = -1;
    for (const QString& name : order) {
      const int at = run.out.indexOf("[host] registered " + name);
      if (at < 0) continue;
      QVERIFY2(at > last, qPrintable(name));
      QVERIFY(at < run.out.indexOf("first frame"));
      last = at;
    }
    // The app's start-up ran in order and reached the splash.
    const int init = run.out.indexOf("Init Operating System: true");
    QVERIFY(init >= 0);
    QVERIFY(run.out.indexOf("INSIDE DESKTOP") > init);
    QVERIFY(run.out.contains("SPLASH"));
  }

  // Addresses that would carry a token or a password in clear text off this
  // machine are named at start-up. 0.0.0.0 is no loopback address for the
  // rule, and nothing listens on port 9 should anything try.
  void clearTextAddressesAreNamedAtStartup() {
    QTemporaryDir dir;
    QVERIFY(copyBundle(dir.path()));
    const Run run = runHost(dir.path() + "/vexo", dir.path(), {},
                            {{"VEXO_BACKEND_BASE_URL", "http://0.0.0.0:9"},
                             {"VEXO_IDENTITY_ORIGIN", "http://0.0.0.0:9"},
                             {"VEXO_TOKEN_ORIGIN", "https://127.0.0.1:9"}});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    // Each line of the app shows its area.
    QVERIFY2(run.out.contains("vexo.app: error: The setting backend_base_url must use https"),
             qPrintable(run.out));
    QVERIFY(run.out.contains("vexo.app: error: The setting identity_origin must use https"));
    QVERIFY(!run.out.contains("The setting token_origin"));
    QVERIFY(run.out.contains("SPLASH"));
  }

  // The app's lines follow the format a developer sets in QT_MESSAGE_PATTERN.
  void linesFollowTheMessagePattern() {
    QTemporaryDir dir;
    QVERIFY(copyBundle(dir.path()));
    const Run run = runHost(dir.path() + "/vexo", dir.path(), {},
                            {{"QT_MESSAGE_PATTERN", "<%{type}|%{category}> %{message}"}});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    QVERIFY2(run.out.contains("<info|vexo.app> Init Operating System: true"), qPrintable(run.out));
  }

  // The shipped settings are the product's: the mobile device's port 8765,
  // discovery over the machine's own private networks, and no service
  // address (the practice sets them). Each missing one is named at start-up,
  // with where to set it; the start still reaches the splash.
  void shippedSettingsAreTheProductsAndMissingOnesAreNamed() {
    QFile file(bundleDir() + "/data/settings.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject shipped = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(shipped.value("wifi_sync_port").toString(), QStringLiteral("8765"));
    for (auto it = shipped.begin(); it != shipped.end(); ++it) {
      if (it.key() == QLatin1String("wifi_sync_port")) continue;
      QVERIFY2(it.value().toString().isEmpty(), qPrintable(it.key()));
    }

    QTemporaryDir dir;
    QVERIFY(copyBundle(dir.path()));
    // The backend and identity addresses come from the environment here.
    const Run run = runHost(dir.path() + "/vexo", dir.path(), {},
                            {{"VEXO_FIREBASE_API_KEY", ""}, {"VEXO_TOKEN_ORIGIN", ""}});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    for (const QString key : {"token_origin", "firebase_api_key", "storage_origin",
                              "storage_bucket", "database_url", "avatar_origin", "ai_origin"}) {
      const QRegularExpression line("vexo\\.app: error: The setting " + key +
                                    " is not set; set it in \\S*/vexo/settings\\.json or as "
                                    "the environment variable VEXO_" +
                                    key.toUpper());
      QVERIFY2(run.out.contains(line), qPrintable(key + "\n" + run.out));
    }
    QVERIFY(!run.out.contains("The setting backend_base_url is not set"));
    QVERIFY(!run.out.contains("The setting identity_origin is not set"));
    QVERIFY(run.out.contains("SPLASH"));
  }

  void missingDataFilesMeanExitOneAndNoWindow_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("app library") << "data/app.so";
    QTest::newRow("ICU data") << "data/icudtl.dat";
  }

  void missingDataFilesMeanExitOneAndNoWindow() {
    QFETCH(QString, missing);
    QTemporaryDir dir;
    QVERIFY(copyBundle(dir.path()));
    QVERIFY(QFile::remove(dir.path() + '/' + missing));
    const Run run = runHost(dir.path() + "/vexo", dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.out.contains("first frame"));
    QVERIFY(!run.out.contains("SPLASH"));
  }

  // The data folder belongs to the program: an app library planted in the
  // working directory is never loaded, and a start from elsewhere works.
  void dataFolderResolvesAgainstTheProgram() {
    QTemporaryDir dir, elsewhere;
    QVERIFY(copyBundle(dir.path()));
    QVERIFY(copyBundle(elsewhere.path()));  // a complete data/ in the working directory
    QVERIFY(QFile::remove(dir.path() + "/data/app.so"));
    Run run = runHost(dir.path() + "/vexo", elsewhere.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.out.contains("SPLASH"));

    QTemporaryDir complete;
    QVERIFY(copyBundle(complete.path()));
    run = runHost(complete.path() + "/vexo", QDir::tempPath());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("SPLASH"));
  }

  // The list is read at the first encrypted request (its failure is said
  // then), not at start-up: without it the splash still shows.
  void missingCertificateListIsNotReadAtStartAndSplashStillShows() {
    QTemporaryDir dir;
    QVERIFY(copyBundle(dir.path()));
    QVERIFY(QFile::remove(dir.path() + "/data/ui_assets/asstes/certs/cacert.pem"));
    const Run run = runHost(dir.path() + "/vexo", dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.out.contains("CA bundle install skipped: "));
    QVERIFY(run.out.contains("SPLASH"));
  }
};

QTEST_GUILESS_MAIN(HostTest)
#include "test_host.moc"
