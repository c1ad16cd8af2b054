/*
 * Reads, writes and removes string secrets by key through the secret-store plug-in. Each call
 * sends a small CBOR map over one shared channel through callPlatform, and failures from
 * callPlatform pass to the caller.
 */
#include "services/platform/secret_store.h"

#include <QCborMap>

#include "utils/channel_call.h"

namespace vexo {
namespace {
const ui::MethodChannel& channel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/secret_store"));
  return c;
}
}  // namespace

QCoro::Task<std::optional<QString>> SecretStore::read(const QString& key) {
  QCborMap args;
  args.insert(QStringLiteral("key"), key);
  const QCborValue value = co_await callPlatform(channel(), QStringLiteral("read"), args);
  // Any reply that is not a string gives nullopt rather than an error.
  if (!value.isString()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<void> SecretStore::write(const QString& key, const QString& value) {
  QCborMap args;
  args.insert(QStringLiteral("key"), key);
  args.insert(QStringLiteral("value"), value);
  co_await callPlatform(channel(), QStringLiteral("write"), args);
}

QCoro::Task<void> SecretStore::remove(const QString& key) {
  QCborMap args;
  args.insert(QStringLiteral("key"), key);
  // The plug-in's method for this is named delete.
  co_await callPlatform(channel(), QStringLiteral("delete"), args);
}

}  // namespace vexo
