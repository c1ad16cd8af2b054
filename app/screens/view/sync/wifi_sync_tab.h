#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vexo {

class DestinationCard;
class Spinner;
class SyncButton;
class Veil;
class ToggleSwitch;
class WifiSyncClient;
class WifiSyncSession;
class FlowLayout;

// The local-network tab of the sync centre: shows the phone sync's session
// (connection, patient folders, selection, run, how the last run ended) and
// calls it; the folder to pull into is chosen here. The session lives for
// the app: a run goes on when the tab closes, and a tab opened meanwhile
// shows its progress. Start stays in view below the scrolled cards.
class WifiSyncTab : public QWidget {
  Q_OBJECT
 public:
  explicit WifiSyncTab(QWidget* parent = nullptr);
  ~WifiSyncTab() override;

  const WifiSyncClient& client() const;
  QString statusMessage() const;
  QStringList selectedPatients() const;
  QString destinationPath() const;
  bool isSyncing() const;
  bool isScanning() const;

 private:
  QWidget* connectionCard();
  QWidget* foldersCard();
  QWidget* optionsCard();
  QWidget* progressCard();
  QCoro::Task<void> _startSync();
  void rebuildFolderChips();
  void rebuildDeviceChips();
  // Shows the whole state; sets only what changed since it was last shown.
  void refresh();
  void drawProgress();
  // Scrolls the column so that the progress card, Cancel included, shows.
  void revealProgress();

  QPointer<WifiSyncSession> session_;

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
  // What refresh last showed, so that it rebuilds only what changed.
  std::optional<bool> shownConnected_;
  std::optional<bool> shownScanning_;
  bool shownSyncing_ = false;
  QString shownLastSync_;
  std::optional<QList<QJsonObject>> shownPatients_;
  QStringList shownSelected_;
  std::optional<QStringList> shownDevices_;
  QWidget* lastSync_ = nullptr;
  QWidget* lastSyncSlot_;
  QLabel* lastResult_;
  Veil* veil_;
};

}  // namespace vexo
