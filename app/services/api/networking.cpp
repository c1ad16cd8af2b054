#include "services/api/networking.h"

#include "services/api/network_manager.h"
#include "services/auth/token_store.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo::networking {

QCoro::Task<NetworkClient*> getClient(const QString&) {
  // A secret store that cannot be read does not stop the start: the app
  // starts without a token.
  try {
    co_await TokenStore::instance().hydrate();
  } catch (const std::exception& e) {
    log(QStringLiteral("[VEXO][session] stored token not readable: ") + describeFailure(e));
  }
  co_return nullptr;
}

QCoro::Task<NetworkManager*> getAuthNetworkManager(const QString& baseUrl) {
  static NetworkManager* manager = nullptr;
  if (!manager) manager = new NetworkManager(co_await getClient(baseUrl));
  co_return manager;
}

}  // namespace vexo::networking
