#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace vexo {
class NetworkManager;
class NetworkClient;

namespace networking {
// The app-wide backend client, made on the first call; later base URLs are ignored.
QCoro::Task<NetworkManager*> getAuthNetworkManager(const QString& baseUrl);
QCoro::Task<NetworkClient*> getClient(const QString& baseUrl);
}  // namespace networking
}  // namespace vexo
