#include "services/api/networking.h"

#include "services/api/network_client.h"
#include "services/api/network_manager.h"
#include "services/auth/token_store.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo::networking {
namespace {
NetworkClient* g_client = nullptr;
NetworkManager* g_manager = nullptr;
}  // namespace

QCoro::Task<NetworkClient*> getClient(const QString& baseUrl) {
  if (g_client) co_return g_client;
  // The stored token is in memory before the first request. A secret store
  // that cannot be read does not stop the start: the app starts without a token.
  try {
    co_await TokenStore::instance().hydrate();
  } catch (const std::exception& e) {
    log(QStringLiteral("[VEXO][session] stored token not readable: ") + describeFailure(e));
  }
  if (!g_client) g_client = new NetworkClient(baseUrl);
  co_return g_client;
}

QCoro::Task<NetworkManager*> getAuthNetworkManager(const QString& baseUrl) {
  if (g_manager) co_return g_manager;
  NetworkClient* client = co_await getClient(baseUrl);
  if (!g_manager) g_manager = new NetworkManager(client);
  co_return g_manager;
}

}  // namespace vexo::networking
