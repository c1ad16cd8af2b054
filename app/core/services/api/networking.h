#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo {
class NetworkManager;
class NetworkClient;

namespace networking {
// The app-wide backend client and its manager, made on the first call and the
// same object on every later call (a later base URL is ignored). Making the
// client loads the stored server token into memory first; a secret store that
// cannot be read is logged and the client starts without a token.
QCoro::Task<NetworkManager*> getAuthNetworkManager(const QString& baseUrl);
QCoro::Task<NetworkClient*> getClient(const QString& baseUrl);
}  // namespace networking
}  // namespace vexo
