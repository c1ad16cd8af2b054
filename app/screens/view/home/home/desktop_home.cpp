/*
 * Builds and runs the home page, which holds an online view of backend records as a card grid and
 * an offline view of records read from the sync folder. rebuild() shows exactly one of them,
 * chosen by the drive's offline state, and refreshes only that one. Record loads reach the page
 * through the store's changed signal: takeRecords passes a new load to showRecords, which sorts on
 * a worker and keeps only the outcome of the newest load. Search and the kind filter narrow
 * shownRecords_ before refreshOnline hands the records to the card painter. Entry forms, record
 * screens and the delete dialog reload the list when they close, and layout is recomputed from the
 * page width on every rebuild and resize.
 */
#include "view/home/home/desktop_home.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroFuture>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/drive_provider.h"
#include "controller/record_save.h"
#include "controller/records_store.h"
#include "controller/session.h"
#include "controls/card_grid_view.h"
#include "controls/card_menu.h"
#include "controls/home_layout.h"
#include "controls/home_style.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/no_page_found.h"
#include "controls/record_card_painter.h"
#include "services/api/network_repository.h"
#include "services/storage/sync_folder_reader.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/home/home/active_filter_chip.h"
#include "view/home/home/create_new_dialog.h"
#include "view/home/home/delete_patients.h"
#include "view/home/home/home_filter_dialog.h"
#include "view/home/home/home_header.h"
#include "view/home/home/offline_folder_grid_card.h"
#include "view/home/home/offline_header_card.h"
#include "view/routes.h"

namespace vexo {
namespace {

// The grid widget reaches this far past the content area on each side so card shadows are not
// clipped; card widths subtract it twice.
constexpr int kShadowInset = 8;

// The empty-state block sits on the page's white panel.
NoPageFound* emptyBlock(const QString& title, const QString& line, const QString& image,
                        QWidget* parent) {
  auto* block = new NoPageFound(title, line, image, parent);
  QPalette palette = block->palette();
  palette.setColor(QPalette::Window, palette::white);
  palette.setColor(QPalette::Base, palette::white);
  block->setPalette(palette);
  // The content gets the same palette as the block, so both paint with the panel's white.
  block->content()->setPalette(palette);
  return block;
}

// Runs a step of the start sequence to its end; its failure is logged.
QCoro::Task<void> runLogged(QCoro::Task<void> task, QString what) {
  // A failing step is logged and swallowed here, so its exception does not escape a task nobody
  // awaits.
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    log(lcUi(), what + QStringLiteral(" failed: ") + describeFailure(e));
  }
}

// An empty text means no sync folder is set, which the offline code treats as the "notSet" case.
QString syncFolderPreference() { return AppStores::instance().get<Session>().syncFolder(); }

// What the worker hands back: the parsed data when the read produced any, and the log lines
// gathered there so they can be written on the main thread.
struct ReadOutcome {
  std::optional<sync_folder::OfflineData> data;
  QStringList log;
};

// Runs off the main thread and touches no widget, only the folder and its own outcome.
ReadOutcome readOnWorker(QString root) {
  ReadOutcome outcome;
  outcome.data = sync_folder::readFolders(root, &outcome.log);
  return outcome;
}

}  // namespace

DesktopHome::DesktopHome(QWidget* parent)
    : QWidget(parent),
      drive_(AppStores::instance().get<DriveProvider>()),
      records_(AppStores::instance().get<RecordsStore>()) {
  setObjectName(QStringLiteral("DesktopHome"));

  // Online view.
  onlineView_ = new QWidget(this);
  onlineView_->setObjectName(QStringLiteral("homeOnlineView"));
  header_ = new HomeHeader(onlineView_);
  header_->setUserName(AppStores::instance().get<Session>().userName());
  grid_ = new CardGridView(onlineView_);
  grid_->setObjectName(QStringLiteral("homeGrid"));
  grid_->setInset(kShadowInset);
  avatars_ = AvatarCache::shared();
  cardPainter_ = std::make_unique<RecordCardPainter>(avatars_);
  grid_->setPainter(cardPainter_.get());
  // An avatar that arrives repaints only the grid's viewport, because the cards are drawn by a
  // painter rather than being widgets of their own.
  connect(avatars_, &AvatarCache::arrived, grid_->viewport(), qOverload<>(&QWidget::update));
  connect(grid_, &CardGridView::cardClicked, this, &DesktopHome::onCardClicked);
  connect(header_, &HomeHeader::filterRequested, this, &DesktopHome::_showFilterDialog);
  connect(header_, &HomeHeader::addRequested, this, &DesktopHome::_showUseCaseSelectionDialog);
  connect(header_, &HomeHeader::searchChanged, this, &DesktopHome::search);

  // An online/offline switch rebuilds the page; a store change goes through takeRecords, which
  // skips a load it has already taken.
  connect(&drive_, &DriveProvider::changed, this, &DesktopHome::rebuild);
  connect(&records_, &RecordsStore::changed, this, &DesktopHome::takeRecords);
  // Called before any data has arrived, so the first frame already shows the header and the empty
  // state.
  rebuild();

  // The start sequence: every step starts without waiting for the others.
  patientsList();
  listDiseases();
  _readFolders();
  // Both cloud steps need the doctor id; without one they are skipped.
  if (const std::optional<qint64> id = AppStores::instance().get<Session>().doctorId()) {
    runLogged(drive_.createDoctorFolderInFirebase(QString::number(*id)),
              QStringLiteral("createDoctorFolderInFirebase"));
    runLogged(drive_.initDeviceRoot(*id), QStringLiteral("initDeviceRoot"));
  }
}

void DesktopHome::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The cards are prepared once the first frame is drawn, and after the
  // timers already due by then: a turn of the event loop of its own.
  if (cardsPrepareAsked_) return;
  // The flag limits this to the first paint, not every repaint.
  cardsPrepareAsked_ = true;
  QTimer::singleShot(0, this, &DesktopHome::prepareCards);
}

void DesktopHome::prepareCards() {
  // While the list is on its way: the first frame of cards then costs no
  // more than any other.
  if (lastReply_ || drive_.isOffline()) return;
  const home_layout::GridConfig config = home_layout::_gridConfigForWidth(width());
  const int viewport = grid_->width();
  // With 3 columns, a 1000-pixel viewport and a spacing of 16, for instance: (1000 - 16 - 2 * 16)
  // / 3 = 317; qMax keeps a zero column count from dividing by zero.
  const int card =
      (viewport - 2 * kShadowInset - (config.columns - 1) * home_layout::kGridSpacing) /
      qMax(1, config.columns);
  RecordCardPainter::prepare(QSize(card, config.cardHeight), devicePixelRatioF());
}

DesktopHome::~DesktopHome() = default;

bool DesktopHome::isShownByNavigator() const {
  // A navigator that is being torn down has no routes left.
  const ui::Navigator* navigator = ui::Navigator::of(this);
  // A page outside any navigator counts as not shown, as does one whose navigator holds no routes.
  return navigator && navigator->depth() > 0;
}

// ---- Record list -------------------------------------------------------------

QCoro::Task<void> DesktopHome::patientsList() {
  // A reload keeps the list on show until the new one arrives.
  if (!lastReply_) {
    // Before the first reply the grid is cleared and redrawn, so the empty state shows while
    // loading.
    shownRecords_.clear();
    rebuild();
  }
  // The reply is not read here; it arrives through RecordsStore::changed and takeRecords.
  co_await records_.load();
}

void DesktopHome::takeRecords() {
  const Listing<ListPatientsResponse>& listing = records_.records();
  // Goes on only when takeNew, given takenLoad_, reports a load this page has not yet taken.
  if (!listing.takeNew(takenLoad_)) return;
  // A load that failed is not shown: the empty state stays until the next one.
  if (listing.reply) showRecords(*listing.reply, listing.answered);
}

QCoro::Task<void> DesktopHome::showRecords(ListPatientsResponse reply, quint64 load) {
  // The signal's receivers and the worker wait can both outlive the page, so every later access
  // goes through this guard.
  QPointer<DesktopHome> self(this);
  emit recordsReplyArrived();
  if (!self) co_return;  // closed by a receiver of the signal
  // Sorted and searched on a worker; the grid takes the outcome in one step.
  QString searched = searchText_;
  // The search text is captured here so it can be compared after the wait with whatever was typed
  // meanwhile.
  home_records::SortedRecords sorted =
      co_await home_records::sortOnWorker(std::move(reply.data), searched);
  // The page may have gone, or a newer load started, in the meantime.
  if (!self || self->records_.records().load != load) co_return;
  // The sorted list replaces the reply's data, so later searches and an emptied search run in
  // sorted order.
  reply.data = std::move(sorted.all);
  // The search typed and the place scrolled to stay.
  const int scrolled = self->grid_->verticalScrollBar()->value();
  // If the search changed during the wait, the found list belongs to the old text, and the new
  // text is searched again over the sorted data.
  self->shownRecords_ = self->searchText_ == searched
                            ? std::move(sorted.found)
                            : home_records::search(reply.data, self->searchText_);
  self->lastReply_ = std::move(reply);
  self->rebuild();
  self->grid_->verticalScrollBar()->setValue(scrolled);
}

QCoro::Task<void> DesktopHome::listDiseases() {
  // Overlapping loads: only the newest reply replaces the list.
  co_await record_save::reloadDiseases();
}

QList<ListPatientsResponseDatum> DesktopHome::filteredPatientsData() const {
  if (!lastReply_) return {};
  return home_records::filterByKind(shownRecords_, kindFilter_);
}

void DesktopHome::search(const QString& text) {
  searchText_ = text;
  // An empty text shows every record. Before the first reply a non-empty text is only stored;
  // showRecords applies it when the reply comes.
  if (!text.isEmpty()) {
    if (!lastReply_) return;
    shownRecords_ = home_records::search(lastReply_->data, text);
  } else {
    shownRecords_ = lastReply_ ? lastReply_->data : QList<ListPatientsResponseDatum>();
  }
  rebuild();
}

void DesktopHome::setKindFilter(home_records::KindFilter filter) {
  kindFilter_ = filter;
  rebuild();
}

// ---- Dialogs and screens -------------------------------------------------------

void DesktopHome::_showFilterDialog() {
  QPointer<DesktopHome> self(this);
  // The callback holds a QPointer, so a pick made after the page has gone does nothing.
  auto* dialog = new HomeFilterDialog(kindFilter_, [self](home_records::KindFilter kind) {
    if (self) self->setKindFilter(kind);
  });
  ui::Navigator::of(this)->showDialog(dialog, true);
}

void DesktopHome::_showUseCaseSelectionDialog() {
  QPointer<DesktopHome> self(this);
  auto* dialog = new CreateNewDialog([self](UseCaseType kind) {
    if (self) self->_navigateToAddScreen(kind);
  });
  ui::Navigator::of(this)->showDialog(dialog, true);
}

void DesktopHome::_navigateToAddScreen(UseCaseType kind) {
  // No record is passed, unlike the edit path, which hands the chosen record to the same form
  // maker.
  _showAddDialog(routes::makeEntryForm(kind, std::nullopt), routes::entryFormBox(kind));
}

void DesktopHome::_navigateToEditScreen(const ListPatientsResponseDatum& record) {
  // The form kind is read from the record itself.
  const UseCaseType kind = home_records::_getUseCaseFromPatient(record);
  log(lcUi(), QStringLiteral("_navigateToEditScreen"));
  log(lcUi(), toString(kind));
  _showAddDialog(routes::makeEntryForm(kind, record), routes::entryFormBox(kind));
}

void DesktopHome::_showAddDialog(QWidget* form, std::optional<QSize> box) {
  // However the dialog closes, the list reloads.
  routes::reloadWhenClosed(routes::showEntryDialog(this, form, box), this,
                           [this] { patientsList(); });
}

void DesktopHome::_navigateToDetailsScreen(const ListPatientsResponseDatum& record) {
  // The spreadsheet editor may have changed the record or copied it.
  routes::reloadWhenClosed(routes::openRecord(this, record), this, [this] { patientsList(); });
}

void DesktopHome::deletePatientsDialog(QString id, QString folderId, QString name) {
  // The coroutine takes the page as a QPointer by value, because the dialog can outlive the page
  // and the page must not be used after the wait without a check.
  [](QPointer<DesktopHome> self, QString id, QString folderId, QString name) -> QCoro::Task<void> {
    const QVariantMap outcome = co_await delete_patients::ask(self, folderId, id, name);
    // A page that was closed, or whose navigator is being torn down, shows no toast and does not
    // reload.
    if (!self || !self->isShownByNavigator()) co_return;
    if (outcome.value(QStringLiteral("deleted")).toBool()) {
      const QString folderError = outcome.value(QStringLiteral("folderError")).toString();
      if (folderError.isEmpty())
        messages::toast(self, QStringLiteral("Patient deleted Successfully"));
      else
        messages::toast(self,
                        delete_patients::folderFailureText(
                            folderError, outcome.value(QStringLiteral("filesLeft")).toInt()),
                        messages::ToastKind::error);
    }
    // The list reloads after every answer, a cancel included.
    self->patientsList();
  }(this, std::move(id), std::move(folderId), std::move(name));
}

void DesktopHome::onCardClicked(int index, int part, const QPoint& globalPos) {
  if (index < 0 || index >= cardPainter_->records().size()) return;
  if (part == RecordCardPainter::menuButton) {
    showCardMenu(index, globalPos);
    return;
  }
  const ListPatientsResponseDatum record = cardPainter_->records()[index];
  // Leave the click handler before the page may change.
  QPointer<DesktopHome> self(this);
  QTimer::singleShot(0, this, [self, record] {
    if (self) self->_navigateToDetailsScreen(record);
  });
}

void DesktopHome::showCardMenu(int index, const QPoint& globalPos) {
  QPointer<DesktopHome> self(this);
  auto* menu = new CardMenu(
      [self, index](int value) {
        if (self) self->runCardMenuEntry(index, value);
      },
      this);
  menu->popUpAt(globalPos);
}

void DesktopHome::runCardMenuEntry(int index, int value) {
  if (index < 0 || index >= cardPainter_->records().size()) return;
  const ListPatientsResponseDatum record = cardPainter_->records()[index];
  // Values other than 1 and 2 are ignored. A record without an id sends an empty id, which the
  // delete dialog rejects as not a valid id before anything is deleted.
  if (value == 1) {
    _navigateToEditScreen(record);
  } else if (value == 2) {
    deletePatientsDialog(record.id ? QString::number(*record.id) : QString(),
                         record.folderId.value_or(QString()),
                         record.nameOfPatient.value_or(QString()));
  }
}

// ---- Offline view -------------------------------------------------------------

void DesktopHome::_ensureOfflineDataLoaded() {
  const QString root = syncFolderPreference();
  // Each root is read once: a root already recorded does nothing, so repeated rebuilds while
  // offline do not read again.
  if (root.isEmpty() || loadedSyncRoot_ == root) return;
  // Recorded before the read starts, so rebuilds during the read queue no second one.
  loadedSyncRoot_ = root;
  QPointer<DesktopHome> self(this);
  // Deferred to the event loop because this runs inside rebuild, and _readFolders calls rebuild
  // itself.
  QTimer::singleShot(0, this, [self] {
    if (self) self->_readFolders();
  });
}

QCoro::Task<void> DesktopHome::_readFolders() {
  QPointer<DesktopHome> self(this);
  const QString root = syncFolderPreference();
  // With no root the offline state is cleared and loadedSyncRoot_ is reset, so a root set later
  // starts a fresh read.
  if (root.isEmpty()) {
    offlineRecords_.clear();
    offlineFolderPaths_.clear();
    offlineRecordFolders_.clear();
    loadedSyncRoot_.reset();
    rebuild();
    emit offlineDataLoaded();
    co_return;
  }
  // The file system work runs on a worker; its log lines are written here.
  QFuture<ReadOutcome> read = QtConcurrent::run(readOnWorker, root);
  co_await read;
  const ReadOutcome outcome = read.result();
  // The log lines are written even if the page has gone, since they need no widget.
  for (const QString& line : outcome.log) log(lcUi(), line);
  if (!self) co_return;
  // A read that gave no data keeps the previous offline records, but still emits
  // offlineDataLoaded.
  if (outcome.data) {
    self->offlineRecords_ = outcome.data->records;
    self->offlineFolderPaths_ = outcome.data->folderPaths;
    self->offlineRecordFolders_ = outcome.data->recordFolders;
    self->loadedSyncRoot_ = outcome.data->root;
    self->rebuild();
  }
  emit self->offlineDataLoaded();
}

void DesktopHome::openOfflineRecord(int index) {
  if (index < 0 || index >= offlineRecords_.size()) return;
  const ListPatientsResponseDatum record = offlineRecords_[index];
  // The list of record folders may be shorter than the records; a missing entry is passed as empty
  // text.
  const QString own =
      index < offlineRecordFolders_.size() ? offlineRecordFolders_[index] : QString();
  const std::optional<QString> folder =
      sync_folder::folderForRecord(record, offlineFolderPaths_, own);
  if (!folder) {
    messages::snackBar(this, QStringLiteral("Folder not found"), {}, 4000);
    return;
  }
  // Only "EXCEL" records open the grid viewer; any other kind opens its folder as a sub-folder
  // page, posted to the event loop.
  if (sync_folder::cardKindText(record) != QLatin1String("EXCEL")) {
    QTimer::singleShot(0, this, [recordFolder = *folder] {
      PageState::shared().open(page_args::OfflineSubFolders{recordFolder});
    });
    return;
  }
  const QString gridFile = sync_folder::gridFileFor(*folder);
  ui::Route* route = ui::Navigator::of(this)->push(routes::makeExcelViewer(
      {record.nameOfPatient.value_or(QString()), gridFile, routes::columnsOf(record)}));
  QPointer<DesktopHome> self(this);
  connect(route, &ui::Route::finished, this, [self] {
    if (self) self->_readFolders();
  });
}

// ---- Building -----------------------------------------------------------------

void DesktopHome::buildOfflineView() {
  offlineView_ = new QWidget(this);
  offlineView_->setObjectName(QStringLiteral("homeOfflineView"));
  // Sized to the page at once, because until now resizeEvent had no offline view to size.
  offlineView_->setGeometry(rect());
  offlineHeader_ = new OfflineHeaderCard(offlineView_);
  offlineGrid_ = new CardGridView(offlineView_);
  offlineGrid_->setObjectName(QStringLiteral("offlineGrid"));
  offlineGrid_->setInset(kShadowInset);
  offlinePainter_ = std::make_unique<OfflineFolderGridCard>();
  offlineGrid_->setPainter(offlinePainter_.get());
  connect(offlineGrid_, &CardGridView::cardClicked, this,
          [this](int index, int, const QPoint&) { openOfflineRecord(index); });
}

// Called on drive changes, new records, offline reads, search and filter changes; it refreshes
// only the view that is shown.
void DesktopHome::rebuild() {
  const bool offline = drive_.isOffline();
  // The offline view is made the first time it shows.
  if (offline && !offlineView_) buildOfflineView();
  onlineView_->setVisible(!offline);
  if (offlineView_) offlineView_->setVisible(offline);
  if (offline) {
    // A changed root starts a deferred read, while refreshOffline shows the data held now.
    _ensureOfflineDataLoaded();
    refreshOffline();
  } else {
    refreshOnline();
  }
}

void DesktopHome::refreshOnline() {
  header_->setKindFilter(kindFilter_);
  // The chip is made the first time a filter is set.
  if (kindFilter_ && !chip_) {
    chip_ = new ActiveFilterChip(onlineView_);
    connect(chip_, &ActiveFilterChip::cleared, this, [this] { setKindFilter(std::nullopt); });
  }
  if (chip_) {
    if (kindFilter_) chip_->setKind(*kindFilter_);
    chip_->setVisible(kindFilter_.has_value());
  }

  const QList<ListPatientsResponseDatum> records = filteredPatientsData();
  cardPainter_->setRecords(records);
  grid_->setCount(int(records.size()));
  const bool empty = records.isEmpty();
  // Made once for a filter: a rebuild while the list is empty keeps it.
  if (empty && (!emptyState_ || emptyStateFilter_ != kindFilter_)) {
    // Deleting a null pointer does nothing, so the first empty state needs no check.
    delete emptyState_;
    const home_records::EmptyState texts = home_records::emptyStateFor(kindFilter_);
    emptyState_ = emptyBlock(texts.title, texts.line, QStringLiteral("asstes/images/not-found.jpg"),
                             onlineView_);
    emptyStateFilter_ = kindFilter_;
  }
  // Placed before it shows: a widget shown without a size of its own is
  // first sized to its hint, which lays its texts out once more.
  layoutOnline();
  if (emptyState_) emptyState_->setVisible(empty);
  grid_->setVisible(!empty);
  emit recordsShown();
}

void DesktopHome::refreshOffline() {
  const QString root = syncFolderPreference();
  QString emptyKind;
  if (root.isEmpty())
    emptyKind = QStringLiteral("notSet");
  else if (offlineRecords_.isEmpty())
    emptyKind = QStringLiteral("noData");
  // The block is made again only when the empty kind changes or none exists; when data is present
  // emptyKind is empty and the old block stays, hidden.
  if (!emptyKind.isEmpty() && (emptyKind != offlineEmptyKind_ || !offlineEmpty_)) {
    delete offlineEmpty_;
    offlineEmpty_ =
        emptyKind == QLatin1String("notSet")
            ? emptyBlock(QStringLiteral("Sync Folder Not Set"),
                         QStringLiteral("Please configure a sync folder in settings first"),
                         QStringLiteral("asstes/images/folder.jpg"), offlineView_)
            : emptyBlock(QStringLiteral("No Synced Data"),
                         QStringLiteral("Sync data from mobile to view offline"),
                         QStringLiteral("asstes/images/not-found.jpg"), offlineView_);
  }
  // Kept even when empty, because layoutOffline reads it to decide whether only the "notSet" block
  // is laid out.
  offlineEmptyKind_ = emptyKind;
  if (offlineEmpty_) offlineEmpty_->setVisible(!emptyKind.isEmpty());
  // The header is hidden only when no root is set; with a root but no records it shows a count of
  // 0.
  offlineHeader_->setVisible(!root.isEmpty());
  offlineHeader_->setContent(int(offlineRecords_.size()), root);
  offlinePainter_->setRecords(offlineRecords_);
  offlineGrid_->setCount(int(offlineRecords_.size()));
  offlineGrid_->setVisible(emptyKind.isEmpty());
  layoutOffline();
}

void DesktopHome::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  onlineView_->setGeometry(rect());
  // The offline view follows the page size only once it exists.
  if (offlineView_) offlineView_->setGeometry(rect());
  layoutOnline();
  layoutOffline();
}

void DesktopHome::layoutOnline() {
  const int w = width();
  const int h = height();
  const int side = home_layout::pageSidePadding(w);
  const int inner = qMax(0, w - 2 * side);
  int y = home_layout::kPageVerticalPadding;
  const int headerHeight = header_->heightFor(inner);
  header_->setGeometry(side, y, inner, headerHeight);
  y += headerHeight;
  if (kindFilter_ && chip_) {
    // 12 pixels above the chip and 16 above the grid; a 60-pixel header and a 32-pixel chip put
    // the grid 60 + 12 + 32 + 16 = 120 pixels below the top padding.
    y += 12;
    chip_->move(side, y);
    y += chip_->height();
  }
  y += 16;
  // The height is clamped at 0, so a window shorter than the header and chip gives no negative
  // size.
  const QRect area(side, y, inner, qMax(0, h - home_layout::kPageVerticalPadding - y));
  const home_layout::GridConfig config = home_layout::_gridConfigForWidth(w);
  grid_->setGrid(config.columns, config.cardHeight, home_layout::kGridSpacing);
  // The grid widget is widened by the shadow inset on every side, while the empty state takes the
  // bare area.
  grid_->setGeometry(area.adjusted(-kShadowInset, -kShadowInset, kShadowInset, kShadowInset));
  if (emptyState_) emptyState_->setGeometry(area);
}

void DesktopHome::layoutOffline() {
  // Nothing to lay out until the page first goes offline.
  if (!offlineView_) return;
  const int w = width();
  const int h = height();
  const int side = home_layout::pageSidePadding(w);
  const int inner = qMax(0, w - 2 * side);
  const int top = home_layout::kPageVerticalPadding;
  const int bottom = h - home_layout::kPageVerticalPadding;
  // With no root only the empty block is placed, over the whole padded page; the header and the
  // grid are hidden in that case.
  if (offlineEmptyKind_ == QLatin1String("notSet")) {
    if (offlineEmpty_) offlineEmpty_->setGeometry(side, top, inner, qMax(0, bottom - top));
    return;
  }
  offlineHeader_->setGeometry(side, top, inner, OfflineHeaderCard::kHeight);
  // The grid starts 24 pixels below the fixed-height header card.
  const int y = top + OfflineHeaderCard::kHeight + 24;
  const QRect area(side, y, inner, qMax(0, bottom - y));
  const home_layout::GridConfig config = home_layout::offlineGridConfigForWidth(w);
  offlineGrid_->setGrid(config.columns, config.cardHeight, home_layout::kGridSpacing);
  offlineGrid_->setGeometry(
      area.adjusted(-kShadowInset, -kShadowInset, kShadowInset, kShadowInset));
  // The "noData" block takes the grid's area, without the shadow inset.
  if (offlineEmpty_) offlineEmpty_->setGeometry(area);
}

}  // namespace vexo
