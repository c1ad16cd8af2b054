#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

namespace vexo {

class DestinationCard;
class DriveProvider;
class SyncButton;
class Veil;

// The cloud copy tab of the sync centre: the doctor's cloud tree (or, offline,
// the device folder) copied into a folder chosen here, after a confirmation.
// It is covered while the copy runs and while the drive store is busy with
// anything else.
class CloudSyncTab : public QWidget {
  Q_OBJECT
 public:
  explicit CloudSyncTab(QWidget* parent = nullptr);

  QString selectedFolder() const;
  bool isSyncing() const { return isSyncing_; }

 private:
  QWidget* optionsCard();
  QWidget* optionTile(int icon, const QString& title, const QString& subtitle, bool on,
                      const QString& objectName, bool* field);
  void _showSyncDialog();
  QCoro::Task<void> _startSync();
  void refresh();

  DriveProvider* drive_ = nullptr;
  QString lastSyncTime_;
  bool isSyncing_ = false;
  bool preserveStructure_ = true;
  bool mergeExisting_ = true;
  DestinationCard* destination_;
  SyncButton* start_;
  QWidget* lastSync_ = nullptr;
  QWidget* lastSyncSlot_;
  Veil* veil_;
};

}  // namespace vexo
