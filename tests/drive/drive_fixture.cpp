/*
 * Sets up each drive test's surroundings: it isolates user files, points the storage settings at
 * the `storage` member's origin and bucket, seeds preferences with the doctor id, and resets the
 * shared page state. It then fakes two platform channels. The auth channel answers token and user
 * queries from the `signedIn` and `idToken` members. The storage channel keeps objects in
 * `storage`, records put, delete and metadata calls, can fail a set number of puts, and replies
 * from the event loop after sending progress events. makeDrive builds providers, deviceTree and
 * cloudTree flatten both sides into sorted lines, and the destructor removes the fakes.
 */
#include "drive/drive_fixture.h"

#include <ui_engine/ui_app.h>
#include <ui_engine/ui_engine.h>

#include <QCborArray>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include "services/storage/desktop_storage_rest.h"
#include "utils/app_settings.h"
#include "utils/platform_exception.h"
#include "utils/shared_preferences.h"

namespace vexo::test {
namespace {

// Builds a CBOR array of [0, event] and pushes it on the progress channel with no engine handle.
// The state reads "success" only when sent equals total, so for an empty file (total 0) the first
// event already says "success".
void sendProgress(const QString& uploadId, qint64 sent, qint64 total) {
  QCborMap event;
  event.insert(QStringLiteral("uploadId"), uploadId);
  event.insert(QStringLiteral("bytesTransferred"), sent);
  event.insert(QStringLiteral("totalBytes"), total);
  event.insert(QStringLiteral("state"),
               sent == total ? QStringLiteral("success") : QStringLiteral("running"));
  QCborArray message;
  message.append(0);
  message.append(event);
  const QByteArray bytes = QCborValue(message).toCbor();
  UiMessengerSend(nullptr, "vexo/cloud_storage/progress",
                  reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// Converts stored metadata to the shape the storage channel returns. For "a/b/c.txt", the name is
// "c.txt" and fullPath is "a/b/c.txt". Size arrives as a string and becomes an integer, which is 0
// if the string is not a number. Custom values are turned into strings.
QCborMap metadataOf(const QJsonObject& meta) {
  QCborMap map;
  const QString name = meta.value(QStringLiteral("name")).toString();
  map.insert(QStringLiteral("name"), name.section(QLatin1Char('/'), -1));
  map.insert(QStringLiteral("fullPath"), name);
  map.insert(QStringLiteral("size"), meta.value(QStringLiteral("size")).toString().toLongLong());
  map.insert(QStringLiteral("contentType"), meta.value(QStringLiteral("contentType")).toString());
  map.insert(QStringLiteral("timeCreated"), meta.value(QStringLiteral("timeCreated")).toString());
  map.insert(QStringLiteral("updated"), meta.value(QStringLiteral("updated")).toString());
  map.insert(QStringLiteral("md5Hash"), meta.value(QStringLiteral("md5Hash")).toString());
  QCborMap custom;
  const QJsonObject given = meta.value(QStringLiteral("metadata")).toObject();
  for (auto it = given.begin(); it != given.end(); ++it)
    custom.insert(it.key(), it.value().toString());
  map.insert(QStringLiteral("customMetadata"), custom);
  return map;
}

QByteArray success(const QCborValue& value) { return ui::encodeSuccess(value); }

}  // namespace

DriveFixture::DriveFixture(int id) : doctorId(id) {
  isolateUserFiles();
  // The variables are set before AppSettings reloads, so the reload picks up this fixture's
  // storage.
  qputenv("VEXO_STORAGE_ORIGIN", storage.origin().toUtf8());
  qputenv("VEXO_STORAGE_BUCKET", storage.bucket().toUtf8());
  AppSettings::instance().reload();
  SharedPreferences::instance().clear();
  SharedPreferences::instance().setInt(QStringLiteral("doctorId"), doctorId);
  // Each test's drive starts on the home page, as the app's first does.
  PageState::shared().reset();

  // getIdToken throws a no-current-user PlatformException while signed out, and currentUser
  // returns null. Any other method gets an empty CBOR value back.
  fakeChannel(QStringLiteral("vexo/cloud_auth"),
              [this](const QString& method, const QCborValue&) -> QCborValue {
                if (method == QLatin1String("getIdToken")) {
                  if (!signedIn)
                    throw PlatformException(QStringLiteral("no-current-user"),
                                            QStringLiteral("No user"));
                  return idToken;
                }
                if (method == QLatin1String("currentUser")) {
                  if (!signedIn) return QCborValue(QCborValue::Null);
                  QCborMap user;
                  user.insert(QStringLiteral("uid"), QStringLiteral("uid-1"));
                  user.insert(QStringLiteral("email"), QStringLiteral("doctor@example.test"));
                  return user;
                }
                return QCborValue();
              });

  // The plug-in answers later, from the event loop, so that its progress
  // events reach the app before the put completes.
  ui::BinaryMessenger::setMockPlatformHandler(
      QStringLiteral("vexo/cloud_storage"),
      [this](const QByteArray& message, ui::BinaryMessenger::Reply reply) {
        // Each call arrives as a CBOR map that holds the method name and its args.
        const QCborMap call = QCborValue::fromCbor(message).toMap();
        const QString method = call.value(QStringLiteral("method")).toString();
        const QCborMap args = call.value(QStringLiteral("args")).toMap();
        const QString path = args.value(QStringLiteral("path")).toString();
        QByteArray answer;
        if (method == QLatin1String("putFile")) {
          // Every put is recorded, including failing ones and ones whose local file is missing.
          putPaths.append(path);
          putArguments.append(args);
          const QString uploadId = args.value(QStringLiteral("uploadId")).toString();
          const QString local = args.value(QStringLiteral("localPath")).toString();
          const qint64 total = QFileInfo(local).size();
          // A missing local file fails at once: no progress events are sent, and none of
          // putFailuresLeft is used up.
          if (!QFileInfo(local).isFile()) {
            answer = ui::encodeError(QStringLiteral("unknown"),
                                     QStringLiteral("Cannot read the local file: No such file"));
          } else if (putFailuresLeft > 0) {
            // A failing put still sends the 0 and half-way events first. For a 10-byte file, that
            // means 0/10 and 5/10, then the error, with one failure counted off.
            sendProgress(uploadId, 0, total);
            sendProgress(uploadId, total / 2, total);
            --putFailuresLeft;
            answer = ui::encodeError(putErrorCode, putErrorMessage);
          } else {
            // A successful put sends 0, half and full progress, then stores the file with its
            // content type and custom metadata. It answers with the metadata as stored.
            sendProgress(uploadId, 0, total);
            sendProgress(uploadId, total / 2, total);
            sendProgress(uploadId, total, total);
            QMap<QString, QString> custom;
            const QCborMap given = args.value(QStringLiteral("customMetadata")).toMap();
            for (auto it = given.constBegin(); it != given.constEnd(); ++it)
              custom.insert(it.key().toString(), it.value().toString());
            storage.putObjectFile(path, local, args.value(QStringLiteral("contentType")).toString(),
                                  custom);
            answer = success(metadataOf(storage.objectMetadata(path)));
          }
        } else if (method == QLatin1String("listAll")) {
          QCborArray items;
          QCborArray prefixes;
          // The trailing slash keeps "ab/x" out of a listing of "a".
          const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
          QStringList seen;
          for (const QString& name : storage.objectNames()) {
            if (!name.startsWith(prefix)) continue;
            const QString rest = name.mid(prefix.size());
            if (rest.contains(QLatin1Char('/'))) {
              const QString sub = prefix + rest.section(QLatin1Char('/'), 0, 0);
              if (!seen.contains(sub)) prefixes.append(sub);
              seen.append(sub);
            } else {
              items.append(name);
            }
          }
          QCborMap result;
          result.insert(QStringLiteral("items"), items);
          result.insert(QStringLiteral("prefixes"), prefixes);
          answer = success(result);
        } else if (method == QLatin1String("getMetadata")) {
          // Every call is counted, including those for missing objects.
          ++metadataCalls;
          answer = storage.hasObject(path) ? success(metadataOf(storage.objectMetadata(path)))
                                           : ui::encodeError(QStringLiteral("object-not-found"),
                                                             QStringLiteral("No object"));
        } else if (method == QLatin1String("getDownloadURL")) {
          // The URL carries the object's own download token from its stored metadata.
          answer = storage.hasObject(path)
                       ? success(DesktopStorageRest::objectUrl(
                             path, QStringLiteral("alt=media&token=") +
                                       storage.objectMetadata(path)
                                           .value(QStringLiteral("downloadTokens"))
                                           .toString()))
                       : ui::encodeError(QStringLiteral("object-not-found"),
                                         QStringLiteral("No object"));
        } else if (method == QLatin1String("delete")) {
          // The path is recorded, and the call answers success whether or not the object existed.
          deletedPaths.append(path);
          storage.removeObject(path);
          answer = success(QCborValue());
        } else {
          // Any other method is answered with an "unimplemented" error whose message is the method
          // name.
          answer = ui::encodeError(QStringLiteral("unimplemented"), method);
        }
        // The reply captures the answer by value and is queued, so it runs only after this handler
        // has returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reply, answer] { reply(answer); }, Qt::QueuedConnection);
      });
}

void DriveFixture::dropConnections() {
  // Clears the connection cache of the network manager DesktopStorageRest uses, so later requests
  // open new connections.
  DesktopStorageRest::networkAccessManager()->clearConnectionCache();
}

DriveFixture::~DriveFixture() {
  dropConnections();
  removeFakeChannel(QStringLiteral("vexo/cloud_storage"));
  removeFakeChannel(QStringLiteral("vexo/cloud_auth"));
  removeFakeChannel(QStringLiteral("vexo/file_dialogs"));
  // Let replies still queued for the fake plug-in run while it exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

std::unique_ptr<DriveProvider> DriveFixture::makeDrive(StorageBackend backend) {
  auto drive = std::make_unique<DriveProvider>();
  // Retries sleep for zero time, so tests that trigger retries do not wait.
  drive->setRetryDelay(
      [](std::chrono::milliseconds) { return QCoro::sleepFor(std::chrono::milliseconds(0)); });
  // For the device backend, the sync path is stored before switching sync on, and the switch is
  // awaited before the provider is handed back.
  if (backend == StorageBackend::device) {
    SharedPreferences::instance().setString(QStringLiteral("cloud_sync_path"), syncDir.path());
    await(drive->changeSwitch(true));
  }
  return drive;
}

// Writes the bytes under the scratch directory, creating parent folders first, so the name may
// include subdirectories. Returns the full path.
QString DriveFixture::localFile(const QString& name, const QByteArray& bytes) {
  const QString path = scratch.filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// Lists every file below the sync directory, hidden ones included, as "relative=content", for
// example "notes/a.txt=hi". .keep and .meta.json files are listed by path alone. The lines are
// sorted, so the order files are found in does not matter.
QStringList DriveFixture::deviceTree(const QString& below) const {
  QStringList lines;
  const QString base = below.isEmpty() ? syncDir.path() : syncDir.path() + QLatin1Char('/') + below;
  QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(base).relativeFilePath(path);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QString name = QFileInfo(path).fileName();
    lines.append(name == QLatin1String(".keep") || name == QLatin1String(".meta.json")
                     ? relative
                     : relative + QLatin1Char('=') + QString::fromUtf8(file.readAll()));
  }
  lines.sort();
  return lines;
}

// Gives the same format for objects under `below` in the store. The prefix ends in a slash, so
// asking for "a" leaves out "ab/x".
QStringList DriveFixture::cloudTree(const QString& below) const {
  QStringList lines;
  const QString prefix = below.isEmpty() ? QString() : below + QLatin1Char('/');
  for (const QString& name : storage.objectNames()) {
    if (!name.startsWith(prefix)) continue;
    const QString relative = name.mid(prefix.size());
    const QString last = relative.section(QLatin1Char('/'), -1);
    lines.append(last == QLatin1String(".keep") || last == QLatin1String(".meta.json")
                     ? relative
                     : relative + QLatin1Char('=') + QString::fromUtf8(storage.objectBytes(name)));
  }
  lines.sort();
  return lines;
}

}  // namespace vexo::test
