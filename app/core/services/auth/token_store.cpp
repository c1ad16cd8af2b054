/*
 * Keeps a single process-wide server token both in memory and in the secret store. setToken and
 * clear set hydrated_ before they await the store, so a hydrate still waiting on its read sees the
 * flag and keeps their value.
 */
#include "services/auth/token_store.h"

#include "services/platform/secret_store.h"
#include "utils/secret_mask.h"

namespace vexo {
namespace {
const QString kServerJwt = QStringLiteral("server_jwt");
}

TokenStore& TokenStore::instance() {
  static TokenStore store;
  return store;
}

QCoro::Task<void> TokenStore::hydrate() {
  if (hydrated_) co_return;
  std::optional<QString> stored = co_await SecretStore::read(kServerJwt);
  if (hydrated_) co_return;  // a sign-in or a logout came first: it wins
  if (stored) secrets::remember(*stored);
  token_ = std::move(stored);
  hydrated_ = true;
}

QCoro::Task<void> TokenStore::setToken(const QString& token) {
  secrets::remember(token);
  token_ = token;
  hydrated_ = true;
  co_await SecretStore::write(kServerJwt, token);
}

QCoro::Task<void> TokenStore::clear() {
  token_.reset();
  hydrated_ = true;
  co_await SecretStore::remove(kServerJwt);
}

QCoro::Task<void> TokenStore::clearIfCurrent(const std::optional<QString>& token) {
  // An unset store matches only an unset argument, so clearIfCurrent(std::nullopt) clears only
  // when no token is held.
  if (token_ != token) co_return;
  co_await clear();
}

void TokenStore::resetForTest() {
  token_.reset();
  hydrated_ = false;
}

}  // namespace vexo
