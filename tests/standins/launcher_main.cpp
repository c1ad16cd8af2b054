// vexo_standins: the loopback stand-ins of the outside services for a demo
// run of the app (./run). Reads the ports from the bundle's settings, keeps
// stored files under --data, prints a demo account, runs until stopped.
//
//   vexo_standins --settings <bundle>/data/settings.json --data <folder>
// The identity service's API key comes from VEXO_FIREBASE_API_KEY, the AI
// service's from VEXO_AI_API_KEY (without it the AI stand-in stays off).
//
//   vexo_standins --device-root <folder> [--device-port <port>]
// runs only the mobile device of the local-network sync, serving <folder> as
// it is (benchmarks); the port (any free one by default) is printed.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <memory>

#include "standins/ai_standin.h"
#include "standins/avatar_standin.h"
#include "standins/backend_standin.h"
#include "standins/device_standin.h"
#include "standins/identity_standin.h"
#if __has_include("standins/storage_standin.h")
#include "standins/demo_samples_seed.h"
#include "standins/storage_standin.h"
#define VEXO_HAS_STORAGE_STANDIN 1
#endif

using namespace vexo::test;

namespace {

int portOf(const QJsonObject& settings, const char* key) {
  return QUrl(settings.value(QLatin1String(key)).toString()).port(-1);
}

void onSignal(int) { QCoreApplication::quit(); }

QString randomPassword() {
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString out;
  for (int i = 0; i < 12; ++i)
    out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
  return out + QStringLiteral("!9");
}

}  // namespace

int main(int argc, char** argv) {
  // The avatar stand-in draws text, which needs the GUI application; it
  // never opens a window.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("settings"), QStringLiteral("settings.json of the bundle"),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("data"), QStringLiteral("folder for stored files"),
                    QStringLiteral("folder")});
  parser.addOption({QStringLiteral("device-root"),
                    QStringLiteral("only the mobile device, serving this folder"),
                    QStringLiteral("folder")});
  parser.addOption({QStringLiteral("device-port"),
                    QStringLiteral("the mobile device's port (0: any free one)"),
                    QStringLiteral("port"), QStringLiteral("0")});
  parser.addHelpOption();
  parser.process(app);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  if (parser.isSet(QStringLiteral("device-root"))) {
    DeviceStandIn::Options options;
    options.root = parser.value(QStringLiteral("device-root"));
    options.port = parser.value(QStringLiteral("device-port")).toInt();
    DeviceStandIn device(options);
    if (!device.isRunning()) {
      std::fprintf(stderr, "vexo_standins: the local-network sync port %d is taken\n",
                   options.port);
      return 1;
    }
    std::printf("Mobile device (WiFi Sync): type the address %s (port %d)\n",
                qPrintable(device.address()), device.port());
    std::fflush(stdout);
    return app.exec();
  }

  QFile file(parser.value(QStringLiteral("settings")));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "vexo_standins: cannot read the settings file\n");
    return 2;
  }
  const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
  const QString apiKey = qEnvironmentVariable("VEXO_FIREBASE_API_KEY");
  if (apiKey.isEmpty()) {
    std::fprintf(stderr, "vexo_standins: VEXO_FIREBASE_API_KEY is not set\n");
    return 2;
  }
  const QString data = parser.value(QStringLiteral("data"));
  QDir().mkpath(data + QStringLiteral("/storage"));
  QFile::remove(data + QStringLiteral("/ready"));

  IdentityStandIn identity(apiKey, portOf(settings, "identity_origin"),
                           settings.value(QLatin1String("firebase_project_id")).toString());
  BackendStandIn backend(portOf(settings, "backend_base_url"));
  if (!identity.isRunning() || !backend.isRunning()) {
    std::fprintf(stderr, "vexo_standins: a port is taken (identity %d, backend %d)\n",
                 int(identity.isRunning()), int(backend.isRunning()));
    return 1;
  }
#ifdef VEXO_HAS_STORAGE_STANDIN
  StorageStandIn::Options storageOptions;
  storageOptions.port = portOf(settings, "storage_origin");
  storageOptions.folder = data + QStringLiteral("/storage");
  storageOptions.bucket = settings.value(QLatin1String("storage_bucket")).toString();
  StorageStandIn storage(storageOptions);
  if (!storage.isRunning()) {
    std::fprintf(stderr, "vexo_standins: the storage port is taken\n");
    return 1;
  }
  std::printf("Storage stand-in: %s\n", qPrintable(storage.origin()));
#endif
  // Records without a picture of their own point at the avatar service.
  AvatarStandIn avatar(portOf(settings, "avatar_origin"));
  if (!avatar.isRunning()) {
    std::fprintf(stderr, "vexo_standins: the avatar port is taken\n");
    return 1;
  }
  std::printf("Avatar stand-in: %s\n", qPrintable(avatar.origin()));
  // The audio notes' transcription and summary, answered from the demo
  // script, with the key of this run.
  std::unique_ptr<AiStandIn> ai;
  const QString aiKey = qEnvironmentVariable("VEXO_AI_API_KEY").trimmed();
  if (aiKey.isEmpty()) {
    std::printf("AI stand-in: off (VEXO_AI_API_KEY is not set)\n");
  } else {
    const QUrl aiOrigin(settings.value(QLatin1String("ai_origin")).toString());
    AiStandIn::Options aiOptions;
    aiOptions.port = aiOrigin.port(-1);
    aiOptions.prefix = aiOrigin.path();
    aiOptions.apiKey = aiKey;
    ai = std::make_unique<AiStandIn>(aiOptions);
    if (!ai->isRunning()) {
      std::fprintf(stderr, "vexo_standins: the AI port is taken\n");
      return 1;
    }
    std::printf("AI stand-in: %s (key %s...)\n", qPrintable(ai->origin()),
                qPrintable(aiKey.left(4)));
  }
  // The backend trusts the identity stand-in's signed ID tokens, and a
  // deleted account's sign-in account goes from it too.
  linkToIdentity(backend, identity);

  const QString email = QStringLiteral("doctor@vexo.test");
  const QString password = qEnvironmentVariableIsSet("VEXO_DEMO_PASSWORD")
                               ? qEnvironmentVariable("VEXO_DEMO_PASSWORD")
                               : randomPassword();
  const QString uid = identity.addAccount(email, password);
  const qint64 doctorId = backend.seedDemo(uid, email, QStringLiteral("Dr. Demo"));
#ifdef VEXO_HAS_STORAGE_STANDIN
  // John Carter's record shows a file of every kind the preview opens.
  if (seedDemoSamples(storage, doctorId).isEmpty())
    std::fprintf(stderr, "vexo_standins: the demo samples (%s) are missing\n",
                 qPrintable(defaultDemoSamplesFolder()));
  // The demo spreadsheet opens with rows and a picture.
  seedDemoSpreadsheet(storage, doctorId, defaultDemoSamplesFolder(),
                      settings.value(QLatin1String("storage_origin")).toString());
#else
  Q_UNUSED(doctorId);
#endif

  // The mobile device of the local-network sync: three patient folders.
  const QString deviceRoot = data + QStringLiteral("/device");
#ifdef VEXO_HAS_STORAGE_STANDIN
  const QString samples = defaultDemoSamplesFolder();
#else
  const QString samples =
      QStringLiteral(VEXO_SOURCE_ASSETS) + QStringLiteral("/tools/demo_samples");
#endif
  if (!seedDemoDevice(deviceRoot, samples))
    std::fprintf(stderr, "vexo_standins: the demo device's samples (%s) are missing\n",
                 qPrintable(samples));
  DeviceStandIn::Options deviceOptions;
  deviceOptions.address = QStringLiteral("127.0.0.1");
  deviceOptions.port = settings.value(QLatin1String("wifi_sync_port")).toString().toInt();
  deviceOptions.root = deviceRoot;
  DeviceStandIn device(deviceOptions);
  if (!device.isRunning()) {
    std::fprintf(stderr, "vexo_standins: the local-network sync port %d is taken\n",
                 deviceOptions.port);
    return 1;
  }
  device.playFromEnvironment();
  std::printf("Mobile device (WiFi Sync): type the address 127.0.0.1 (port %d)\n", device.port());

  std::printf("Stand-ins on 127.0.0.1: backend %s, identity %s\n", qPrintable(backend.origin()),
              qPrintable(identity.origin()));
  std::printf("Demo sign-in: %s / %s\n", qPrintable(email), qPrintable(password));
  std::fflush(stdout);
  QFile ready(data + QStringLiteral("/ready"));
  ready.open(QIODevice::WriteOnly);
  ready.close();

  return app.exec();
}
