// The secret store: the operating system's credential store through
// QtKeychain (the Secret Service on Linux, the Credential Manager on Windows).
// This is the plug-in's work library, loaded at the first call
// (secret_store_registrant.cpp).
//
// Channel "vexo/secret_store":
//   read {key}           -> text, or null when the key holds nothing
//   write {key, value}   -> null
//   delete {key}         -> null (deleting an absent key is not an error)
// Failures answer "secret_store_error" with the credential store's message.
// Values never reach a log.
#include <qt6keychain/keychain.h>
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>

#include "lazy_plugin.h"
#include "plugin_channel.h"
#include "plugin_thread.h"

namespace {

using vexo::plugin::MethodResult;

const QString kService = QStringLiteral("Vexo");
const QString kErrorCode = QStringLiteral("secret_store_error");

// The credential store's jobs run on a thread of their own, one after the
// other in the order of the calls. The first job loads the Secret Service
// client (libsecret, GIO) and opens the session bus: work that would
// otherwise hold up the UI thread while the app starts.
vexo::plugin::PluginThread& keychainThread() {
  static vexo::plugin::PluginThread thread(QStringLiteral("SecretStore"));  // parents its jobs
  return thread;
}

// Stops the thread as the application ends; a job still unfinished then is
// dropped, and its call answered "not implemented".
void stopKeychainThread() { keychainThread().stop(); }

QObject* keychainContext() { return keychainThread().context(stopKeychainThread); }

// Makes a job on the keychain thread, starts it there and answers `result`
// from its completion. QtKeychain deletes the job after it has finished.
void run(std::function<QKeychain::Job*(QObject* parent)> makeJob,
         std::shared_ptr<MethodResult> result,
         std::function<void(QKeychain::Job*, MethodResult&)> onSuccess) {
  QObject* context = keychainContext();
  QMetaObject::invokeMethod(
      context,
      [context, makeJob = std::move(makeJob), result = std::move(result),
       onSuccess = std::move(onSuccess)] {
        QKeychain::Job* job = makeJob(context);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished,
                         [result, onSuccess](QKeychain::Job* done) { onSuccess(done, *result); });
        job->start();
      },
      Qt::QueuedConnection);
}

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  const QCborMap map = args.toMap();
  const QCborValue keyValue = map.value(QStringLiteral("key"));
  if (method != QLatin1String("read") && method != QLatin1String("write") &&
      method != QLatin1String("delete")) {
    result->notImplemented();
    return;
  }
  if (!keyValue.isString() || keyValue.toString().isEmpty()) {
    result->error(kErrorCode, QStringLiteral("A non-empty text key is required"));
    return;
  }
  const QString key = keyValue.toString();

  if (method == QLatin1String("read")) {
    run(
        [key](QObject* parent) {
          auto* job = new QKeychain::ReadPasswordJob(kService, parent);
          job->setKey(key);
          return job;
        },
        result,
        [](QKeychain::Job* done, MethodResult& r) {
          if (done->error() == QKeychain::NoError)
            r.success(static_cast<QKeychain::ReadPasswordJob*>(done)->textData());
          else if (done->error() == QKeychain::EntryNotFound)
            r.success(QCborValue(QCborValue::Null));
          else
            r.error(kErrorCode, done->errorString());
        });
  } else if (method == QLatin1String("write")) {
    const QCborValue value = map.value(QStringLiteral("value"));
    if (!value.isString()) {
      result->error(kErrorCode, QStringLiteral("A text value is required"));
      return;
    }
    run(
        [key, text = value.toString()](QObject* parent) {
          auto* job = new QKeychain::WritePasswordJob(kService, parent);
          job->setKey(key);
          job->setTextData(text);
          return job;
        },
        result,
        [](QKeychain::Job* done, MethodResult& r) {
          if (done->error() == QKeychain::NoError)
            r.success(QCborValue(QCborValue::Null));
          else
            r.error(kErrorCode, done->errorString());
        });
  } else {
    run(
        [key](QObject* parent) {
          auto* job = new QKeychain::DeletePasswordJob(kService, parent);
          job->setKey(key);
          return job;
        },
        result,
        [](QKeychain::Job* done, MethodResult& r) {
          if (done->error() == QKeychain::NoError || done->error() == QKeychain::EntryNotFound)
            r.success(QCborValue(QCborValue::Null));
          else
            r.error(kErrorCode, done->errorString());
        });
  }
}

void registerHandlers(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/secret_store", &handle);
}

}  // namespace

VEXO_LAZY_PLUGIN_ENTRY(SecretStorePluginWork, registerHandlers)
