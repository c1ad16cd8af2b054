/*
 * Test helpers built on the app's hooks: a capture collects log lines through the log sink, fake
 * platform channels turn CBOR method calls into handler calls and encode the result or error, and
 * a fake secret store sits on one such channel. The rest sends user files to a per-process
 * temporary folder, runs openssl, turns a failed coroutine task into text, and checks which files
 * are mapped into the process.
 */
#include "support/test_support.h"

#include <ui_engine/ui_app.h>

#include <QCborMap>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "controller/copy_record.h"
#include "services/api/avatar_cache.h"
#include "services/audio/voice_note_files.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/platform_exception.h"
#include "utils/shared_preferences.h"

namespace vexo::test {

LogCapture::LogCapture() {
  // The sink may be called from any thread that logs, so appends take the lock that lines() also
  // takes.
  setLogSink([this](const QString& line) {
    std::lock_guard lock(mutex_);
    lines_.append(line);
  });
}

// Clearing the sink stops it from calling into this object after it is destroyed.
LogCapture::~LogCapture() { setLogSink({}); }

QStringList LogCapture::lines() const {
  // Returns a copy taken under the lock, so contains() and indexOf() scan it without holding the
  // mutex.
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(const QString& text) const {
  for (const QString& line : lines())
    if (line.contains(text)) return true;
  return false;
}

// Unlike contains(), this needs an exact whole line and gives its position, or -1.
int LogCapture::indexOf(const QString& line) const { return lines().indexOf(line); }

void fakeChannel(const QString& channel,
                 std::function<QCborValue(const QString&, const QCborValue&)> handler) {
  ui::BinaryMessenger::setMockPlatformHandler(
      channel, [handler](const QByteArray& message, ui::BinaryMessenger::Reply reply) {
        // The message is a CBOR map with "method" and "args"; the handler's return value is sent
        // back as a success.
        const QCborMap call = QCborValue::fromCbor(message).toMap();
        try {
          reply(ui::encodeSuccess(handler(call.value(QStringLiteral("method")).toString(),
                                          call.value(QStringLiteral("args")))));
        } catch (const PlatformException& e) {
          reply(ui::encodeError(e.code(), e.message()));
        } catch (const Exception& e) {
          reply(ui::encodeError(QStringLiteral("error"), e.message()));
        }
      });
}

void removeFakeChannel(const QString& channel) {
  ui::BinaryMessenger::setMockPlatformHandler(channel, {});
}

FakeSecretStore::FakeSecretStore() {
  fakeChannel(QStringLiteral("vexo/secret_store"),
              [this](const QString& method, const QCborValue& args) -> QCborValue {
                const QString key = args.toMap().value(QStringLiteral("key")).toString();
                if (method == QLatin1String("read")) {
                  // A missing key reads as CBOR null, not as an empty string.
                  if (failReads) throw PlatformException("secret_store_error", "store locked");
                  auto it = values.find(key);
                  return it == values.end() ? QCborValue(QCborValue::Null) : QCborValue(it->second);
                }
                // With failWrites set, every non-read method is refused before values changes;
                // unknown methods otherwise answer an empty value.
                if (failWrites) throw PlatformException("secret_store_error", "store locked");
                if (method == QLatin1String("write"))
                  values[key] = args.toMap().value(QStringLiteral("value")).toString();
                else if (method == QLatin1String("delete"))
                  values.erase(key);
                return {};
              });
}

FakeSecretStore::~FakeSecretStore() { removeFakeChannel(QStringLiteral("vexo/secret_store")); }

void isolateUserFiles() {
  QStandardPaths::setTestModeEnabled(true);
  // Static, so every call in a process reuses one folder, removed at exit; preferences are cleared
  // again each time.
  static QTemporaryDir dir;
  SharedPreferences::instance().reload(dir.path() + QStringLiteral("/shared_preferences.json"));
  SharedPreferences::instance().clear();
  // Pictures fetched by one run are not seen by the next.
  AvatarCache::setDefaultDiskFolder(dir.path() + QStringLiteral("/avatars"));
  voice_notes::setRoot(dir.path() + QStringLiteral("/voice_notes"));
  // Copies a test leaves unfinished are told to that run's views only.
  CopyRecord::setFolder(dir.path() + QStringLiteral("/copies"));
}

bool openssl(const QString& workDir, const QStringList& args) {
  QProcess process;
  process.setWorkingDirectory(workDir);
  process.start(QStringLiteral("openssl"), args);
  // A process that times out after 60 s or exits non-zero logs its stderr and yields false.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    qWarning().noquote() << "openssl" << args.join(' ') << ":" << process.readAllStandardError();
    return false;
  }
  return true;
}

QString failureText(QCoro::Task<void>&& task) {
  try {
    // An empty result means the task succeeded; exceptions not derived from Exception pass
    // through.
    await(std::move(task));
  } catch (const Exception& e) {
    return e.toString();
  }
  return QString();
}

QString failureMessage(QCoro::Task<void>&& task) {
  try {
    await(std::move(task));
  } catch (const Exception& e) {
    return e.message();
  }
  return QString();
}

QString sourceFile(const QString& relative) {
  // The variable is not checked; when unset the result is "/" followed by `relative`.
  return qEnvironmentVariable("VEXO_SOURCE_DIR") + QLatin1Char('/') + relative;
}

bool isMapped(const QString& prefix) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    // The text after a line's last slash is the mapped file's name; mappings with no path have no
    // slash and are skipped.
    const qsizetype slash = line.lastIndexOf('/');
    if (slash >= 0 && QString::fromLocal8Bit(line.mid(slash + 1)).startsWith(prefix)) return true;
  }
  return false;
}

}  // namespace vexo::test
