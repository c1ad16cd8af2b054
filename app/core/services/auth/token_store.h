#pragma once

#include <ui_engine/ui_channels.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vexo {

// The backend's server token: in memory for the requests, and in the secret
// store under "server_jwt" across starts.
class TokenStore {
 public:
  static TokenStore& instance();

  const std::optional<QString>& token() const { return token_; }
  bool hydrated() const { return hydrated_; }

  // Reads the stored token once; later calls do nothing. A failing read
  // leaves the store unhydrated and rethrows, so the next call tries again.
  QCoro::Task<void> hydrate();
  // The new token is in memory before it is written, so the next request carries it.
  QCoro::Task<void> setToken(const QString& token);
  QCoro::Task<void> clear();
  // Clears the token only while it still equals `token`: a late refusal of an
  // old token must not wipe the token of a newer sign-in.
  QCoro::Task<void> clearIfCurrent(const std::optional<QString>& token);

  // Tests: back to the state of a fresh process.
  void resetForTest();

 private:
  TokenStore() = default;
  std::optional<QString> token_;
  bool hydrated_ = false;
};

}  // namespace vexo
