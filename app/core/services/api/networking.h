#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo {
class NetworkManager;
class NetworkClient;

namespace networking {
// The app-wide backend client and its manager, made on the first call and the
// same object on every later call (a later base URL is ignored). Making them
// reads nothing: the stored server token is read by the splash screen, or by
// the client's first request when that comes first (NetworkClient::call).
QCoro::Task<NetworkManager*> getAuthNetworkManager(const QString& baseUrl);
QCoro::Task<NetworkClient*> getClient(const QString& baseUrl);
}  // namespace networking
}  // namespace vexo
