#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "wifi_sync/wifi_sync_client.h"

namespace vexo {

// The phone sync over the local network: the connection to the mobile
// edition's transfer server, the patient folders it lists and the ones
// selected, the folder to pull into, the discovered devices, the run on its
// way and how the last one ended. The screen reads it and calls it;
// `changed` tells it to show the state again.
//
// A run stays with the device it started with: while it is on its way a
// connect or a discovery is refused. Only the newest connect's listing is
// kept. Progress reports of a run are passed on at most every 100 ms (the
// last one within 100 ms); every other change at once.
//
// The session lives as long as the app: a run goes on when the screen that
// started it goes, and `runEnded` tells of its end whoever shows what. Only
// end() (the logout) stops it and forgets everything.
class WifiSyncSession : public QObject {
  Q_OBJECT
 public:
  WifiSyncSession();
  ~WifiSyncSession() override;

  const WifiSyncClient& client() const { return *client_; }
  bool isConnected() const { return client_->isConnected(); }
  const QString& statusMessage() const { return statusMessage_; }
  bool isScanning() const { return isScanning_; }
  bool isSyncing() const { return isSyncing_; }
  const QStringList& discoveredDevices() const { return discovered_; }
  // The connected device's patient folders, as listed.
  const QList<QJsonObject>& patients() const { return patients_; }
  // A listed folder's name.
  static QString nameOf(const QJsonObject& folder);
  // The selected folders' names, in the order of ticking.
  const QStringList& selectedPatients() const { return selected_; }
  bool deleteAfterSync() const { return deleteAfterSync_; }
  // When the last successful run ended (none before one).
  const std::optional<QDateTime>& lastSync() const { return lastSync_; }
  // The run's progress: files stored (or failed) of all, and the file on
  // its way; each run starts from 0 of 0.
  int syncedCount() const { return syncedCount_; }
  int totalCount() const { return totalCount_; }
  const QString& currentFile() const { return currentFile_; }
  // How the last run ended (none before one, and while one is on its way).
  const std::optional<SyncResult>& lastResult() const { return lastResult_; }
  // The folder the phone's files go into, as last chosen.
  const QString& destination() const { return destination_; }
  void setDestination(const QString& path);

  // Connects to the device at `address` and selects all its folders. Does
  // nothing for an empty address or while a run is on its way.
  QCoro::Task<void> connectTo(QString address);
  // Looks for devices on the local networks. Does nothing while a discovery
  // or a run is on its way.
  QCoro::Task<void> discover();
  void toggle(const QString& name);
  void selectAll();
  void clearSelection();
  void setDeleteAfterSync(bool on);
  // Pulls the selected folders into `destination`. None when it did not start
  // (no destination, not connected, a run on its way) and when the session
  // ended meanwhile: nobody is left to hear the outcome. Otherwise the
  // outcome is kept as lastResult() and runEnded() is emitted.
  QCoro::Task<std::optional<SyncResult>> run(QString destination);
  // Stops the run on its way: the file in progress is dropped and nothing
  // more is deleted on the device. The connection stays.
  void cancel();
  // Closes the connection; a run on its way stops as cancel() does.
  void disconnectDevice();

  // Ends the session: the connection closes, a run stops, its reports and
  // outcome go nowhere, and everything is forgotten. Quiet: whoever showed it
  // is on its way out.
  void end();

 signals:
  void changed();
  // A run ended (not through end()): lastResult() says how.
  void runEnded();

 private:
  void notify();
  // A progress report: notifies now, or when 100 ms have passed since the
  // last notification.
  void scheduleProgress();
  void listenTo(WifiSyncClient& client);

  std::shared_ptr<WifiSyncClient> client_;
  // Counts the sessions: a reply of an ended one is dropped.
  quint64 era_ = 0;
  quint64 connects_ = 0;
  QString statusMessage_;
  bool isScanning_ = false;
  bool isSyncing_ = false;
  bool deleteAfterSync_ = false;
  QStringList discovered_;
  QList<QJsonObject> patients_;
  QStringList selected_;
  std::optional<QDateTime> lastSync_;
  int syncedCount_ = 0;
  int totalCount_ = 0;
  QString currentFile_;
  std::optional<SyncResult> lastResult_;
  QString destination_;
  QTimer progressTimer_;
  QElapsedTimer notified_;
};

}  // namespace vexo
