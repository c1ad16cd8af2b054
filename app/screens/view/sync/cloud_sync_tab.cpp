/*
 * Builds the cloud sync tab: a destination picker, two option toggles and a start button in a
 * column, with a veil that can cover the whole tab. The start button leads through CloudSyncDialog
 * to _startSync(), which awaits the drive's copy of the cloud tree into the chosen folder and
 * reports the outcome in a snack bar. refresh() is the one place that derives the button's state,
 * the veil and the last-sync line from the folder, isSyncing_ and the drive's loading flag. It
 * runs on folder changes, on every drive change and before and after each sync.
 */
#include "view/sync/cloud_sync_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controller/drive_provider.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/toggle_switch.h"
#include "controls/veil.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "view/sync/cloud_sync_dialog.h"
#include "view/sync/destination_card.h"
#include "view/sync/sync_button.h"
#include "view/sync/sync_parts.h"

namespace vexo {

namespace {
constexpr int kSnackMs = 4000;

// The failure's own words, without the "Exception: " of its text form.
QString failureText(const std::exception& failure) {
  if (const auto* own = dynamic_cast<const Exception*>(&failure)) return own->message();
  return describeFailure(failure);
}
}  // namespace

CloudSyncTab::CloudSyncTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("_CloudSyncTab"));
  // Without a provided DriveProvider, drive_ stays null. The tab still shows, the veil follows
  // isSyncing_ alone, and _startSync returns before doing anything.
  if (AppStores::instance().provided<DriveProvider>())
    drive_ = &AppStores::instance().get<DriveProvider>();

  QVBoxLayout* column = sync_parts::tabColumn(
      this, QStringLiteral("cloudTabContent"),
      sync_parts::banner(
          Icon::cloud, QStringLiteral("Cloud Storage Sync"),
          QStringLiteral("Download files from Firebase cloud storage. Use this if your mobile app "
                         "is set to Cloud Storage mode.")));
  // The destination card, the button and the slot are parented to the widget that holds the
  // column, not to the tab itself.
  QWidget* content = column->parentWidget();
  column->addWidget(sync_parts::sectionTitle(Icon::folder, QStringLiteral("Destination Folder")));
  destination_ = new DestinationCard(content);
  connect(destination_, &DestinationCard::pathChanged, this, [this] { refresh(); });
  column->addWidget(destination_);
  column->addSpacing(16);
  column->addWidget(sync_parts::sectionTitle(Icon::settings, QStringLiteral("Sync Options")));
  column->addWidget(optionsCard());
  column->addSpacing(24);
  start_ = new SyncButton(Icon::cloudDownload, QStringLiteral("Start Cloud Sync"), content);
  connect(start_, &QPushButton::clicked, this, [this] { _showSyncDialog(); });
  column->addWidget(start_, 0, Qt::AlignHCenter);
  lastSyncSlot_ = new QWidget(content);
  auto* slotLayout = new QVBoxLayout(lastSyncSlot_);
  slotLayout->setContentsMargins(0, 8, 0, 0);
  column->addWidget(lastSyncSlot_);
  column->addStretch(1);

  // The veil is created after the content, so as the tab's later child it is stacked above the
  // content when shown.
  veil_ = new Veil(Veil::frostedLarge(), QStringLiteral("Syncing..."), this);
  if (drive_) connect(drive_, &DriveProvider::changed, this, [this] { refresh(); });
  refresh();
}

QString CloudSyncTab::selectedFolder() const { return destination_->path(); }

QWidget* CloudSyncTab::optionsCard() {
  QFrame* box = sync_parts::card(QStringLiteral("optionsCard"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 8, 20, 8);
  column->setSpacing(0);
  column->addWidget(optionTile(int(Icon::folderCopy), QStringLiteral("Preserve folder structure"),
                               QStringLiteral("Maintain original folder hierarchy from cloud"),
                               preserveStructure_, QStringLiteral("preserveSwitch"),
                               &preserveStructure_));
  auto* line = new QFrame(box);
  line->setObjectName(QStringLiteral("optionDivider"));
  line->setFixedHeight(1);
  line->setStyleSheet(palette::sheet(QStringLiteral("background: @slate100; border: none;")));
  column->addWidget(line);
  column->addWidget(optionTile(int(Icon::merge), QStringLiteral("Merge with existing"),
                               QStringLiteral("Combine with files already in destination"),
                               mergeExisting_, QStringLiteral("mergeSwitch"), &mergeExisting_));
  return box;
}

QWidget* CloudSyncTab::optionTile(int icon, const QString& title, const QString& subtitle, bool on,
                                  const QString& objectName, bool* field) {
  auto* tile = new QWidget;
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(0, 12, 0, 12);
  row->setSpacing(14);
  row->addWidget(new IconView(Icon(icon), 22, palette::richBlack, tile));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = new QLabel(title, tile);
  heading->setFont(text_styles::buttonLabel());
  heading->setStyleSheet(palette::sheet(QStringLiteral("color: @slate900;")));
  texts->addWidget(heading);
  auto* sub = new QLabel(subtitle, tile);
  sub->setFont(text_styles::detail());
  sub->setStyleSheet(palette::sheet(QStringLiteral("color: @slate500;")));
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  auto* toggle = new ToggleSwitch(palette::richBlack, tile);
  toggle->setOn(on);
  toggle->setObjectName(objectName);
  // The toggle writes its state straight into the field passed as `field`. Because the switch
  // starts from that field's value, the two agree from the start.
  connect(toggle, &QAbstractButton::toggled, this, [field](bool checked) { *field = checked; });
  row->addWidget(toggle);
  return tile;
}

void CloudSyncTab::_showSyncDialog() {
  // An empty folder or a running sync ignores the click. This matches the disallowed button that
  // refresh() sets in the same cases.
  if (selectedFolder().isEmpty() || isSyncing_) return;
  CloudSyncDialog::ask(this, selectedFolder(), [this](bool start) {
    // The returned task is not awaited, so the sync runs on while this callback returns.
    if (start) _startSync();
  });
}

QCoro::Task<void> CloudSyncTab::_startSync() {
  // The guard is taken before the first co_await, so after the copy the code can tell whether the
  // tab was destroyed while the copy ran.
  QPointer<CloudSyncTab> self(this);
  if (!drive_) co_return;
  isSyncing_ = true;
  refresh();
  // The snack bars float over the navigator, which outlives this tab.
  const QString target = selectedFolder();
  QString failure;
  bool failed = false;
  try {
    // The folder was read before this await, so the copy keeps its target even if the destination
    // card changes meanwhile. Any std::exception is caught and kept as text, so both paths reach
    // the reset of isSyncing_ below.
    co_await drive_->syncCloudTreeToDesktop(target);
  } catch (const std::exception& e) {
    failed = true;
    failure = failureText(e);
  }
  if (!self) co_return;  // the tab closed meanwhile: the outcome is not shown
  if (failed) {
    messages::statusSnackBar(this, QStringLiteral("Sync failed: ") + failure,
                             messages::SnackKind::failure, kSnackMs);
  } else {
    // The last-sync stamp changes only on success, so a failure keeps the previous line.
    lastSyncTime_ = sync_parts::lastSyncStamp();
    messages::statusSnackBar(this, QStringLiteral("Sync completed successfully!"),
                             messages::SnackKind::success, kSnackMs);
  }
  isSyncing_ = false;
  refresh();
}

void CloudSyncTab::refresh() {
  start_->setAllowed(!selectedFolder().isEmpty() && !isSyncing_);
  const bool busy = isSyncing_ || (drive_ && drive_->isLoading());
  veil_->setVisible(busy);
  // The old line is deleted before a new one is added, so the slot never holds more than one
  // last-sync line.
  if (lastSync_) {
    delete lastSync_;
    lastSync_ = nullptr;
  }
  if (!lastSyncTime_.isEmpty()) {
    lastSync_ = sync_parts::lastSyncLine(lastSyncTime_);
    lastSyncSlot_->layout()->addWidget(lastSync_);
    lastSync_->show();
  }
}

}  // namespace vexo
