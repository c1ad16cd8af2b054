// The secret store: the operating system's credential store through
// QtKeychain (the Secret Service on Linux, the Credential Manager on Windows).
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
#include <QString>
#include <functional>
#include <memory>

#include "plugin_channel.h"

namespace {

using vexo::plugin::MethodResult;

const QString kService = QStringLiteral("Vexo");
const QString kErrorCode = QStringLiteral("secret_store_error");

// Starts `job` and answers `result` from its completion. QtKeychain deletes
// the job after it has finished.
void run(QKeychain::Job* job, std::shared_ptr<MethodResult> result,
         std::function<void(QKeychain::Job*, MethodResult&)> onSuccess) {
  job->setAutoDelete(true);
  QObject::connect(job, &QKeychain::Job::finished,
                   [result, onSuccess = std::move(onSuccess)](QKeychain::Job* done) {
                     onSuccess(done, *result);
                   });
  job->start();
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
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    run(job, result, [](QKeychain::Job* done, MethodResult& r) {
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
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(value.toString());
    run(job, result, [](QKeychain::Job* done, MethodResult& r) {
      if (done->error() == QKeychain::NoError)
        r.success(QCborValue(QCborValue::Null));
      else
        r.error(kErrorCode, done->errorString());
    });
  } else {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    run(job, result, [](QKeychain::Job* done, MethodResult& r) {
      if (done->error() == QKeychain::NoError || done->error() == QKeychain::EntryNotFound)
        r.success(QCborValue(QCborValue::Null));
      else
        r.error(kErrorCode, done->errorString());
    });
  }
}

}  // namespace

void SecretStorePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/secret_store", &handle);
}
