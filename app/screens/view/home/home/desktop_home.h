#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "model/patient_records.h"
#include "view/home/home/active_filter_chip.h"
#include "view/home/home/home_records.h"
#include "view/home/home/offline_folder_grid_card.h"
#include "view/home/home/offline_header_card.h"

class QLabel;

namespace vexo {

class CardGridView;
class DriveProvider;
class HomeHeader;
class NoPageFound;
class AvatarCache;
class RecordCardPainter;
class RecordsStore;
class OfflineFolderGridCard;
class ActiveFilterChip;
class OfflineHeaderCard;

// The home page of the main view. Online it shows the doctor's records from
// the backend as a grid of cards with a kind filter, a search field and an
// add button; offline (the header's switch) it shows the records found in the
// desktop sync folder. Both views share one state, made afresh each time the
// page area switches to the home page.
//
// Start sequence, each step started without waiting for the one before:
// the record list, the disease list, the read of the sync folder, the
// doctor's cloud folder marker, the device root.
//
// Record-list loads may overlap (a reload before the previous reply): only
// the reply of the newest load is shown.
//
// The first frame shows the header and the empty state; what it does not
// show is made later: the offline view when the page first goes offline,
// the filter chip when a filter is first set, the empty state's picture on
// a worker. Once that frame is drawn, while the list is on its way, a card
// is drawn off screen so that the first frame of cards finds its fonts and
// icons ready.
class DesktopHome : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopHome(QWidget* parent = nullptr);
  ~DesktopHome() override;

  // ---- Online view ----------------------------------------------------------
  QCoro::Task<void> patientsList();
  QCoro::Task<void> listDiseases();
  // The records the grid shows: none before the first reply; the shown
  // records, kept to the kind filter when one is set.
  QList<ListPatientsResponseDatum> filteredPatientsData() const;
  void search(const QString& text);
  home_records::KindFilter kindFilter() const { return kindFilter_; }
  void setKindFilter(home_records::KindFilter filter);
  bool hasReply() const { return lastReply_.has_value(); }

  void _showFilterDialog();
  void _showUseCaseSelectionDialog();
  void _navigateToAddScreen(UseCaseType kind);
  void _navigateToEditScreen(const ListPatientsResponseDatum& record);
  void _navigateToDetailsScreen(const ListPatientsResponseDatum& record);
  // Shows an entry form in a dialog; the list reloads however it closes.
  void _showAddDialog(QWidget* form, std::optional<QSize> box);
  // The record deletion dialog; when it has closed, the success toast (after
  // a deletion) and a reload.
  void deletePatientsDialog(QString id, QString folderId, QString name);

  // ---- Offline view ---------------------------------------------------------
  QCoro::Task<void> _readFolders();
  void _ensureOfflineDataLoaded();
  const QList<ListPatientsResponseDatum>& offlineRecords() const { return offlineRecords_; }
  // The tap on an offline card.
  void openOfflineRecord(int index);

  // ---- Parts, for the tests -------------------------------------------------
  HomeHeader* header() const { return header_; }
  CardGridView* grid() const { return grid_; }
  CardGridView* offlineGrid() const { return offlineGrid_; }
  QWidget* onlineView() const { return onlineView_; }
  // The offline view and its parts: none until the page first shows it.
  QWidget* offlineView() const { return offlineView_; }
  // None until a kind filter is first set.
  ActiveFilterChip* filterChip() const { return chip_; }
  NoPageFound* emptyState() const { return emptyState_; }
  NoPageFound* offlineEmptyState() const { return offlineEmpty_; }
  OfflineHeaderCard* offlineHeader() const { return offlineHeader_; }
  // Opens a card's menu entry: 1 "Edit", 2 "Delete".
  void runCardMenuEntry(int index, int value);

 signals:
  // The reply of the newest record-list load has arrived (before it is sorted
  // and shown).
  void recordsReplyArrived();
  // The grid holds a new list.
  void recordsShown();
  // A read of the sync folder has finished.
  void offlineDataLoaded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void buildOfflineView();
  // Draws a card off screen before the first cards come (see
  // RecordCardPainter::prepare).
  void prepareCards();
  void refreshOnline();
  void refreshOffline();
  void layoutOnline();
  void layoutOffline();
  void onCardClicked(int index, int part, const QPoint& globalPos);
  void showCardMenu(int index, const QPoint& globalPos);
  // Shows the newest record load's outcome once it has come.
  void takeRecords();
  QCoro::Task<void> showRecords(ListPatientsResponse reply, quint64 load);
  bool isShownByNavigator() const;

  DriveProvider& drive_;
  RecordsStore& records_;
  bool cardsPrepareAsked_ = false;  // after the first frame
  // Online state.
  home_records::KindFilter kindFilter_;
  QString searchText_;
  std::optional<ListPatientsResponse> lastReply_;
  QList<ListPatientsResponseDatum> shownRecords_;
  quint64 takenLoad_ = 0;
  // Offline state.
  QList<ListPatientsResponseDatum> offlineRecords_;
  QStringList offlineFolderPaths_;
  QStringList offlineRecordFolders_;
  std::optional<QString> loadedSyncRoot_;

  // Online view.
  QWidget* onlineView_;
  HomeHeader* header_;
  ActiveFilterChip* chip_ = nullptr;
  CardGridView* grid_;
  AvatarCache* avatars_;
  std::unique_ptr<RecordCardPainter> cardPainter_;
  NoPageFound* emptyState_ = nullptr;
  // The filter whose texts the empty state shows (meaningful while it exists).
  home_records::KindFilter emptyStateFilter_;
  // Offline view, made the first time it shows.
  QWidget* offlineView_ = nullptr;
  OfflineHeaderCard* offlineHeader_ = nullptr;
  CardGridView* offlineGrid_ = nullptr;
  std::unique_ptr<OfflineFolderGridCard> offlinePainter_;
  NoPageFound* offlineEmpty_ = nullptr;
  QString offlineEmptyKind_;
};

}  // namespace vexo
