#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vexo {

class DestinationCard;
class Spinner;
class SyncButton;
class Veil;
class ToggleSwitch;
class WifiSyncClient;
class FlowLayout;

// The local-network tab of the sync centre: connects to the mobile edition's
// transfer server (typed or discovered), lists its patient folders for
// selection and pulls the selected ones into a folder chosen here. All the
// network work is the tab's client's; the tab shows what it reports. Closing
// the tab disconnects the client, and reports arriving afterwards are dropped.
class WifiSyncTab : public QWidget {
  Q_OBJECT
 public:
  explicit WifiSyncTab(QWidget* parent = nullptr);
  ~WifiSyncTab() override;

  const WifiSyncClient& client() const { return *client_; }
  QString statusMessage() const { return statusMessage_; }
  QStringList selectedPatients() const { return selected_; }
  QStringList discoveredDevices() const { return discovered_; }
  QString destinationPath() const;
  QString lastSyncTime() const { return lastSyncTime_; }
  bool isSyncing() const { return isSyncing_; }
  bool isScanning() const { return isScanning_; }

 private:
  QWidget* connectionCard();
  QWidget* foldersCard();
  QWidget* optionsCard();
  QWidget* progressCard();
  void _setupCallbacks();
  QCoro::Task<void> _connect(QString address);
  QCoro::Task<void> _discover();
  QCoro::Task<void> _startSync();
  void toggle(const QString& name);
  void rebuildFolderChips();
  void rebuildDeviceChips();
  // Shows the whole state; sets only what changed since it was last shown.
  void refresh();
  // Progress reports (every piece of a file, and each file's end) are drawn
  // at most every 100 ms; the last one is always drawn, within 100 ms.
  void scheduleProgress();
  void drawProgress();

  std::shared_ptr<WifiSyncClient> client_;
  QString lastSyncTime_;
  QString statusMessage_ = QStringLiteral("Not connected");
  bool isScanning_ = false;
  bool isSyncing_ = false;
  bool deleteAfterSync_ = false;
  QStringList discovered_;
  QList<QJsonObject> patients_;
  QStringList selected_;  // in the order of ticking
  int syncedCount_ = 0;
  int totalCount_ = 0;
  QString currentFile_;

  QWidget* pillDot_;
  QLabel* pillText_;
  QPushButton* disconnect_;
  QLineEdit* address_;
  QPushButton* connect_;
  QPushButton* discover_;
  Spinner* discoverSpinner_;
  QLabel* status_;
  QWidget* devices_;
  FlowLayout* deviceChips_;
  QWidget* foldersSection_;
  QLabel* selectionCount_;
  FlowLayout* folderChips_;
  DestinationCard* destination_;
  ToggleSwitch* deleteAfter_;
  SyncButton* start_;
  QWidget* progress_;
  QLabel* progressCount_;
  QProgressBar* progressBar_;
  QLabel* progressFile_;
  QTimer* progressTimer_;
  QElapsedTimer _progressDrawn;  // since the progress was last drawn
  // What refresh last showed, so that it rebuilds only what changed.
  std::optional<bool> _shownConnected;
  std::optional<bool> _shownScanning;
  QString _shownLastSync;
  QWidget* lastSync_ = nullptr;
  QWidget* lastSyncSlot_;
  Veil* veil_;
};

}  // namespace vexo
