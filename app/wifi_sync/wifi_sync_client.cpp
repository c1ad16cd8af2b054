#include "wifi_sync/wifi_sync_client.h"

#include "utils/exception.h"

namespace vexo {

QString SyncResult::summary() const {
  return QStringLiteral("Downloaded %1 of %2 files (%3 MB)")
      .arg(downloadedFiles)
      .arg(totalFiles)
      .arg(double(totalBytes) / 1024.0 / 1024.0, 0, 'f', 1);
}

struct WifiSyncClient::Private {};

WifiSyncClient::WifiSyncClient() : d_(std::make_unique<Private>()) {}
WifiSyncClient::~WifiSyncClient() = default;

int WifiSyncClient::port() { return 8765; }

QCoro::Task<bool> WifiSyncClient::connect(QString) { co_return false; }
QCoro::Task<QStringList> WifiSyncClient::discoverDevices() { co_return QStringList(); }
QCoro::Task<bool> WifiSyncClient::_checkDevice(QString) { co_return false; }

QCoro::Task<QList<QJsonObject>> WifiSyncClient::listPatients() {
  throw Exception(QStringLiteral("Not connected"));
  co_return QList<QJsonObject>();
}

QCoro::Task<QJsonObject> WifiSyncClient::getTree() {
  throw Exception(QStringLiteral("Not connected"));
  co_return QJsonObject();
}

QCoro::Task<SyncResult> WifiSyncClient::syncToLocal(bool, QString, QStringList, bool) {
  throw Exception(QStringLiteral("Not connected"));
  co_return SyncResult();
}

QCoro::Task<bool> WifiSyncClient::downloadFile(bool, QString, QString) {
  throw Exception(QStringLiteral("Not connected"));
  co_return false;
}

QCoro::Task<void> WifiSyncClient::confirmReceipt(QString) { co_return; }

void WifiSyncClient::disconnect() {
  isConnected_ = false;
  baseUrl_.reset();
  if (onStatus) onStatus(QStringLiteral("Disconnected"));
}

QString WifiSyncClient::_friendlyConnectionError(const QString& error) { return error; }

void WifiSyncClient::_collectFiles(const QJsonObject&, QList<QJsonObject>&, const QStringList&) {}

}  // namespace vexo
