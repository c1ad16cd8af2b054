#include "services/api/networking.h"

#include "services/api/network_client.h"
#include "services/api/network_manager.h"

namespace vexo::networking {
namespace {
NetworkClient* g_client = nullptr;
NetworkManager* g_manager = nullptr;
}  // namespace

QCoro::Task<NetworkClient*> getClient(const QString& baseUrl) {
  // The stored token is not read here: the splash reads it once its first
  // frame is shown, and the first request reads it when nothing has yet.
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
