/*
 * Is a view over the app-wide WifiSyncSession. Its field, buttons, chips, switch and destination
 * card call the session, and the session's changed signal drives refresh, which redraws the tab
 * from the session's state. The constructor builds the cards into the column made by
 * sync_parts::tabColumn, puts the footer with Start below it, and adds a veil that covers the tab
 * while scanning. refresh compares against the shown* snapshots so that it rebuilds chips,
 * restyles and replaces the last-sync line only when these have changed.
 */
#include "view/sync/wifi_sync_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/wifi_sync_session.h"
#include "controls/flow_layout.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "controls/toggle_switch.h"
#include "controls/veil.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "view/sync/destination_card.h"
#include "view/sync/sync_button.h"
#include "view/sync/sync_parts.h"
#include "view/sync/wifi_sync_notice.h"
#include "wifi_sync/wifi_sync_client.h"

namespace vexo {

namespace {

QLabel* textLabel(const QString& text, const QFont& font, const QString& colourSheet,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text, so device addresses, folder names and session messages are never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(palette::sheet(colourSheet));
  return label;
}

}  // namespace

WifiSyncTab::WifiSyncTab(QWidget* parent)
    : QWidget(parent), session_(&AppStores::instance().get<WifiSyncSession>()) {
  setObjectName(QStringLiteral("_WifiSyncTab"));
  // A run's end is told wherever the doctor is by then.
  wifi_sync_notice::install();
  QVBoxLayout* column = sync_parts::tabColumn(
      this, QStringLiteral("wifiTabContent"),
      sync_parts::banner(
          Icon::wifi, QStringLiteral("WiFi Direct Sync"),
          QStringLiteral("Transfer files directly from your mobile device over local network. "
                         "Both devices must be on the same WiFi or use mobile hotspot.")));
  // content is the widget holding the column, and the cards below are parented to it.
  QWidget* content = column->parentWidget();
  column->addWidget(sync_parts::sectionTitle(Icon::wifi, QStringLiteral("Connection")));
  column->addWidget(connectionCard());

  // The folder title and card share one wrapper, so that refresh can hide both while no phone is
  // connected.
  foldersSection_ = new QWidget(content);
  foldersSection_->setObjectName(QStringLiteral("foldersSection"));
  auto* folders = new QVBoxLayout(foldersSection_);
  folders->setContentsMargins(0, 16, 0, 0);
  folders->setSpacing(12);
  folders->addWidget(sync_parts::sectionTitle(Icon::folder, QStringLiteral("Select Folders")));
  folders->addWidget(foldersCard());
  column->addWidget(foldersSection_);

  column->addSpacing(16);
  column->addWidget(sync_parts::sectionTitle(Icon::save, QStringLiteral("Destination")));
  destination_ = new DestinationCard(content);
  // The card starts from the session's destination, and each change is pushed back to the session,
  // so a reopened tab shows the same folder.
  destination_->setPath(session_->destination());
  connect(destination_, &DestinationCard::pathChanged, this,
          [this](const QString& path) { session_->setDestination(path); });
  column->addWidget(destination_);
  column->addSpacing(16);
  column->addWidget(sync_parts::sectionTitle(Icon::tune, QStringLiteral("Options")));
  column->addWidget(optionsCard());
  column->addSpacing(16);
  column->addWidget(progressCard());
  // A holder for the last-sync line, which refresh deletes and rebuilds inside this slot's layout
  // whenever the stamp changes.
  lastSyncSlot_ = new QWidget(content);
  auto* slotLayout = new QVBoxLayout(lastSyncSlot_);
  slotLayout->setContentsMargins(0, 8, 0, 0);
  column->addWidget(lastSyncSlot_);
  // How the last run ended stays here until the next one.
  lastResult_ = textLabel(QString(), text_styles::caption().font(),
                          QStringLiteral("color: @slate600;"), content);
  lastResult_->setObjectName(QStringLiteral("lastResultText"));
  lastResult_->setWordWrap(true);
  lastResult_->setAlignment(Qt::AlignHCenter);
  lastResult_->hide();
  column->addWidget(lastResult_);
  column->addStretch(1);

  // The main action stays in view below the scrolled cards, whatever the
  // window's height.
  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("wifiActionBar"));
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setStyleSheet(palette::sheet(QStringLiteral(
      "QWidget#wifiActionBar { background: @slate50; border-top: 1px solid @slate200; }")));
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(32, 12, 32, 12);
  start_ = new SyncButton(Icon::sync, QStringLiteral("Start WiFi Sync"), footer);
  // Start only begins the run; what follows is shown through the session's changed signal and
  // refresh.
  connect(start_, &QPushButton::clicked, this, [this] { _startSync(); });
  footerRow->addWidget(start_, 0, Qt::AlignHCenter);
  // The footer is added to the tab's own layout after the column, outside the scrolled content.
  layout()->addWidget(footer);

  // refresh shows the veil only while the session is scanning.
  veil_ = new Veil(Veil::frostedLarge(), QStringLiteral("Scanning network..."), this);
  connect(session_, &WifiSyncSession::changed, this, &WifiSyncTab::refresh);
  // The first refresh runs straight away, so a tab opened during a run shows its progress at once.
  refresh();
}

// A run still on its way goes on: the session is the app's, and tells its
// end wherever the doctor is.
WifiSyncTab::~WifiSyncTab() = default;

const WifiSyncClient& WifiSyncTab::client() const { return session_->client(); }
QString WifiSyncTab::statusMessage() const { return session_->statusMessage(); }
QStringList WifiSyncTab::selectedPatients() const { return session_->selectedPatients(); }
// Read from the card, which pushes every change to the session.
QString WifiSyncTab::destinationPath() const { return destination_->path(); }
bool WifiSyncTab::isSyncing() const { return session_->isSyncing(); }
bool WifiSyncTab::isScanning() const { return session_->isScanning(); }

// ---- Cards ---------------------------------------------------------------------

QWidget* WifiSyncTab::connectionCard() {
  QFrame* box = sync_parts::card(QStringLiteral("connectionCard"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(14);

  auto* first = new QHBoxLayout;
  auto* pill = new QFrame(box);
  pill->setObjectName(QStringLiteral("statusPill"));
  pill->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#statusPill { background: @slate100; border-radius: 14px; }")));
  pill->setFixedHeight(28);
  auto* pillRow = new QHBoxLayout(pill);
  pillRow->setContentsMargins(12, 0, 14, 0);
  pillRow->setSpacing(8);
  pillDot_ = new QWidget(pill);
  pillDot_->setFixedSize(8, 8);
  pillRow->addWidget(pillDot_);
  pillText_ = textLabel(QString(), text_styles::smallButtonLabel(),
                        QStringLiteral("color: @slate800;"), pill);
  pillText_->setObjectName(QStringLiteral("statusPillText"));
  pillRow->addWidget(pillText_);
  first->addWidget(pill);
  first->addStretch(1);
  disconnect_ = sync_parts::textButton(QStringLiteral("Disconnect"), palette::danger,
                                       QStringLiteral("disconnectButton"));
  // Visible only while connected; refresh hides it otherwise.
  connect(disconnect_, &QPushButton::clicked, this, [this] { session_->disconnectDevice(); });
  first->addWidget(disconnect_);
  column->addLayout(first);

  auto* addressRow = new QHBoxLayout;
  addressRow->setSpacing(10);
  address_ = new QLineEdit(box);
  address_->setObjectName(QStringLiteral("addressField"));
  address_->setPlaceholderText(QStringLiteral("Enter mobile IP (e.g., 192.168.1.100)"));
  address_->setFont(text_styles::addressField());
  address_->setFixedHeight(44);
  address_->addAction(icons::icon(Icon::computer, palette::slate500, 20),
                      QLineEdit::LeadingPosition);
  address_->setStyleSheet(palette::sheet(QStringLiteral(
      "QLineEdit { color: @slate900; background: @slate50; border: 1px solid @slate200;"
      " border-radius: 10px; padding: 0 10px; } QLineEdit:focus { border-color: @richBlack; }")));
  connect(address_, &QLineEdit::returnPressed, this,
          [this] { session_->connectTo(address_->text()); });
  addressRow->addWidget(address_, 1);
  connect_ = new QPushButton(QStringLiteral("Connect"), box);
  connect_->setObjectName(QStringLiteral("connectButton"));
  connect_->setCursor(Qt::PointingHandCursor);
  connect_->setFixedHeight(44);
  connect_->setFont(text_styles::buttonLabel());
  connect_->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @white; background: @richBlack; border: none; border-radius: 10px;"
      " padding: 0 22px; } QPushButton:hover { background: @richBlackHover; }"
      " QPushButton:disabled { background: @slate300; }")));
  connect(connect_, &QPushButton::clicked, this,
          [this] { session_->connectTo(address_->text().trimmed()); });
  addressRow->addWidget(connect_);
  column->addLayout(addressRow);

  auto* discoveryRow = new QHBoxLayout;
  discoveryRow->setSpacing(12);
  discover_ = new QPushButton(QStringLiteral("Auto-Discover"), box);
  discover_->setObjectName(QStringLiteral("discoverButton"));
  discover_->setCursor(Qt::PointingHandCursor);
  discover_->setFixedHeight(38);
  discover_->setIcon(icons::icon(Icon::search, palette::richBlack, 18));
  discover_->setFont(text_styles::smallButtonLabel());
  discover_->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @richBlack; background: @white; border: 1px solid @richBlack;"
      " border-radius: 10px; padding: 0 16px; } QPushButton:hover { background: @slate100; }")));
  // A layout inside the button places the spinner at its left edge. refresh drops the search icon
  // and pads "Scanning..." with spaces to make room for it.
  auto* discoverRow = new QHBoxLayout(discover_);
  discoverRow->setContentsMargins(14, 0, 0, 0);
  discoverSpinner_ = new Spinner(16, palette::richBlack, 2.0, discover_);
  discoverRow->addWidget(discoverSpinner_);
  discoverRow->addStretch(1);
  // The spinner stays hidden until refresh sees a scan.
  discoverSpinner_->hide();
  connect(discover_, &QPushButton::clicked, this, [this] { session_->discover(); });
  discoveryRow->addWidget(discover_);
  status_ =
      textLabel(QString(), text_styles::caption().font(), QStringLiteral("color: @slate500;"), box);
  status_->setObjectName(QStringLiteral("statusLine"));
  status_->setWordWrap(true);
  discoveryRow->addWidget(status_, 1);
  column->addLayout(discoveryRow);

  // One chip per discovered address. refresh hides the box when the list is empty and disables it
  // during a run.
  devices_ = new QWidget(box);
  devices_->setObjectName(QStringLiteral("discoveredDevices"));
  deviceChips_ = new FlowLayout(devices_, 8, 8);
  column->addWidget(devices_);
  return box;
}

QWidget* WifiSyncTab::foldersCard() {
  QFrame* box = sync_parts::card(QStringLiteral("foldersCard"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 14, 20, 18);
  column->setSpacing(12);
  auto* first = new QHBoxLayout;
  selectionCount_ =
      textLabel(QString(), text_styles::buttonLabel(), QStringLiteral("color: @slate800;"), box);
  selectionCount_->setObjectName(QStringLiteral("selectionCount"));
  first->addWidget(selectionCount_);
  first->addStretch(1);
  QPushButton* all = sync_parts::textButton(QStringLiteral("Select All"), palette::richBlack,
                                            QStringLiteral("selectAllButton"));
  // Select All and Clear act on the session; the chips follow when refresh rebuilds them.
  connect(all, &QPushButton::clicked, this, [this] { session_->selectAll(); });
  first->addWidget(all);
  QPushButton* none = sync_parts::textButton(QStringLiteral("Clear"), palette::slate500,
                                             QStringLiteral("clearButton"));
  connect(none, &QPushButton::clicked, this, [this] { session_->clearSelection(); });
  first->addWidget(none);
  column->addLayout(first);
  auto* chips = new QWidget(box);
  chips->setObjectName(QStringLiteral("folderChips"));
  folderChips_ = new FlowLayout(chips, 8, 8);
  column->addWidget(chips);
  return box;
}

QWidget* WifiSyncTab::optionsCard() {
  QFrame* box = sync_parts::card(QStringLiteral("wifiOptionsCard"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(20, 14, 20, 14);
  row->setSpacing(14);
  row->addWidget(new IconView(Icon::deleteOutline, 22, palette::danger, box));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(textLabel(QStringLiteral("Delete files from mobile after sync"),
                             text_styles::buttonLabel(), QStringLiteral("color: @slate900;"), box));
  texts->addWidget(textLabel(QStringLiteral("Free up space after successful transfer"),
                             text_styles::detail(), QStringLiteral("color: @slate500;"), box));
  row->addLayout(texts, 1);
  deleteAfter_ = new ToggleSwitch(palette::richBlack, box);
  deleteAfter_->setObjectName(QStringLiteral("deleteAfterSwitch"));
  connect(deleteAfter_, &QAbstractButton::toggled, this,
          [this](bool on) { session_->setDeleteAfterSync(on); });
  row->addWidget(deleteAfter_);
  return box;
}

QWidget* WifiSyncTab::progressCard() {
  QFrame* box = sync_parts::card(QStringLiteral("progressCard"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(10);
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  // The spinner always turns here; refresh shows the whole card only while syncing.
  first->addWidget(new Spinner(16, palette::richBlack, 2.0, box));
  first->addWidget(textLabel(QStringLiteral("Syncing files..."), text_styles::buttonLabel(),
                             QStringLiteral("color: @slate900;"), box));
  first->addStretch(1);
  progressCount_ =
      textLabel(QString(), text_styles::buttonLabel(), QStringLiteral("color: @slate700;"), box);
  progressCount_->setObjectName(QStringLiteral("progressCount"));
  first->addWidget(progressCount_);
  column->addLayout(first);
  progressBar_ = new QProgressBar(box);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setTextVisible(false);
  progressBar_->setFixedHeight(8);
  // Per-mille range, so drawProgress can show fractions finer than whole percent.
  progressBar_->setRange(0, 1000);
  progressBar_->setStyleSheet(palette::sheet(
      QStringLiteral("QProgressBar { background: @slate200; border: none; border-radius: 4px; }"
                     " QProgressBar::chunk { background: @richBlack; border-radius: 4px; }")));
  column->addWidget(progressBar_);
  progressFile_ =
      textLabel(QString(), text_styles::detail(), QStringLiteral("color: @slate500;"), box);
  progressFile_->setObjectName(QStringLiteral("progressFile"));
  // Its line is kept while no file is named, so that the card keeps its
  // height (and its Cancel its place) once one is.
  QSizePolicy filePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  filePolicy.setRetainSizeWhenHidden(true);
  progressFile_->setSizePolicy(filePolicy);
  column->addWidget(progressFile_);
  // Stops the run: the file in progress is dropped and nothing more is
  // deleted on the device.
  QPushButton* cancel = sync_parts::textButton(QStringLiteral("Cancel"), palette::danger,
                                               QStringLiteral("cancelSyncButton"));
  // Cancel stays visible as long as the card is.
  connect(cancel, &QPushButton::clicked, this, [this] { session_->cancel(); });
  column->addWidget(cancel, 0, Qt::AlignRight);
  // Kept so that refresh can show or hide the card and revealProgress can scroll to it.
  progress_ = box;
  return box;
}

// ---- Actions ---------------------------------------------------------------------

QCoro::Task<void> WifiSyncTab::_startSync() {
  // The outcome is told by the session's notice (wifi_sync_notice), on
  // whatever page is shown when the run ends, and kept in this tab.
  co_await session_->run(destinationPath());
}

// ---- Showing the state -------------------------------------------------------------

void WifiSyncTab::revealProgress() {
  // The queued call may come after the run ended or the tab was hidden, and then there is nothing
  // to scroll to.
  if (!progress_->isVisible()) return;
  // The scroll area comes from sync_parts::tabColumn and is found as a child of the tab.
  auto* scroll = findChild<QScrollArea*>();
  if (!scroll || !scroll->widget()) return;
  // The card was only just shown: its place is worked out first.
  if (QLayout* layout = scroll->widget()->layout()) layout->activate();
  // No horizontal margin and 16 px above and below, so the card's edge is not flush with the view.
  scroll->ensureWidgetVisible(progress_, 0, 16);
}

void WifiSyncTab::rebuildFolderChips() {
  // Chips are rebuilt from scratch, and their look comes only from the session's current
  // selection.
  folderChips_->clear();
  for (const QJsonObject& entry : session_->patients()) {
    const QString name = WifiSyncSession::nameOf(entry);
    const bool on = session_->selectedPatients().contains(name);
    const QJsonValue count = entry.value(QStringLiteral("fileCount"));
    // fileCount is read as a JSON number, so 12 gives 12 files; a missing or non-numeric value
    // counts as 0.
    const qint64 files = count.isDouble() ? qint64(count.toDouble()) : 0;
    QPushButton* chip =
        sync_parts::chip(on ? Icon::check : Icon::folderCached,
                         name + QLatin1Char(' ') +
                             count_text::of(files, QStringLiteral("file"), QStringLiteral("files")),
                         false, QStringLiteral("folderChip"));
    chip->setProperty("folderName", name);
    chip->setProperty("selected", on);
    // A selected chip gets a 2 px border and 1 px less padding, so its overall size matches an
    // unselected one.
    chip->setStyleSheet(palette::sheet(
        on ? QStringLiteral(
                 "QPushButton { color: @richBlack; background: @tealMist;"
                 " border: 2px solid @richBlack; border-radius: 17px; padding: 0 14px; }")
           : QStringLiteral("QPushButton { color: @slate700; background: @white;"
                            " border: 1px solid @slate300; border-radius: 17px; padding: 0 15px; }"
                            " QPushButton:hover { background: @slate50; }")));
    chip->setIcon(icons::icon(on ? Icon::check : Icon::folderCached,
                              on ? palette::richBlack : palette::slate500, 16));
    // The name is captured by value. The chip's look changes only when refresh rebuilds the chips
    // from the session's selection.
    connect(chip, &QPushButton::clicked, this, [this, name] { session_->toggle(name); });
    folderChips_->addWidget(chip);
    // The chip goes into an already shown widget, so it must be shown explicitly.
    chip->show();
  }
}

void WifiSyncTab::rebuildDeviceChips() {
  deviceChips_->clear();
  for (const QString& address : session_->discoveredDevices()) {
    QPushButton* chip =
        sync_parts::chip(Icon::smartphone, address, true, QStringLiteral("deviceChip"));
    chip->setStyleSheet(palette::sheet(QStringLiteral(
        "QPushButton { color: @richBlack; background: @tealMist; border: 1px solid @tealWashBorder;"
        " border-radius: 17px; padding: 0 14px; } QPushButton:hover { background: @tealWash; }")));
    // A chip fills in the address field and connects straight away, as though the address had been
    // typed.
    connect(chip, &QPushButton::clicked, this, [this, address] {
      address_->setText(address);
      session_->connectTo(address);
    });
    deviceChips_->addWidget(chip);
    chip->show();
  }
}

void WifiSyncTab::drawProgress() {
  const int synced = session_->syncedCount();
  const int total = session_->totalCount();
  const QString& file = session_->currentFile();
  progressCount_->setText(QStringLiteral("%1 / %2").arg(synced).arg(total));
  // Example: 3 of 8 synced gives 0.375, which becomes 375 of 1000. A total of 0 shows an empty
  // bar, and a count over the total is clamped to a full bar.
  progressBar_->setValue(total < 1 ? 0 : int(std::clamp(double(synced) / total, 0.0, 1.0) * 1000));
  // Hidden with an empty name, while it keeps its space (see progressCard).
  progressFile_->setVisible(!file.isEmpty());
  progressFile_->setText(progressFile_->fontMetrics().elidedText(
      file, Qt::ElideRight, std::max(40, progressFile_->width())));
  // The tooltip is set only when the file changes.
  if (progressFile_->toolTip() != file) progressFile_->setToolTip(file);
}

void WifiSyncTab::refresh() {
  const bool connected = session_->isConnected();
  const bool syncing = session_->isSyncing();
  const bool scanning = session_->isScanning();
  // shownPatients_ starts empty (nullopt), so the first refresh always builds the folder chips,
  // even when the list is empty.
  if (shownPatients_ != session_->patients() || shownSelected_ != session_->selectedPatients()) {
    shownPatients_ = session_->patients();
    shownSelected_ = session_->selectedPatients();
    rebuildFolderChips();
  }
  // Likewise, the optional makes the first refresh build the device chips.
  if (shownDevices_ != session_->discoveredDevices()) {
    shownDevices_ = session_->discoveredDevices();
    rebuildDeviceChips();
  }
  // While a run is on its way nothing may change its device.
  connect_->setEnabled(!syncing);
  address_->setEnabled(!syncing);
  discover_->setEnabled(!syncing);
  devices_->setEnabled(!syncing);
  // shownConnected_ starts unset, so the pill is drawn on the first refresh whatever the state.
  if (shownConnected_ != connected) {
    shownConnected_ = connected;
    pillText_->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    pillDot_->setStyleSheet(
        palette::sheet(connected ? QStringLiteral("background: @richBlack; border-radius: 4px;")
                                 : QStringLiteral("background: @slate400; border-radius: 4px;")));
  }
  disconnect_->setVisible(connected);
  status_->setText(session_->statusMessage());
  // Same for scanning: the first refresh sets the discover button's text and icon.
  if (shownScanning_ != scanning) {
    shownScanning_ = scanning;
    discover_->setText(scanning ? QStringLiteral("      Scanning...")
                                : QStringLiteral("Auto-Discover"));
    discover_->setIcon(scanning ? QIcon() : icons::icon(Icon::search, palette::richBlack, 18));
  }
  discoverSpinner_->setVisible(scanning);
  // Devices are shown whenever the list is non-empty, during a run as well, but disabled above.
  devices_->setVisible(!session_->discoveredDevices().isEmpty());
  foldersSection_->setVisible(connected);
  selectionCount_->setText(QStringLiteral("%1 of %2 selected")
                               .arg(session_->selectedPatients().size())
                               .arg(session_->patients().size()));
  // Start needs all four: a connection, a destination, at least one selected folder, and no run
  // already going.
  start_->setAllowed(connected && !destinationPath().isEmpty() &&
                     !session_->selectedPatients().isEmpty() && !syncing);
  progress_->setVisible(syncing);
  // Fires only when not-syncing turns into syncing, which includes the first refresh of a tab
  // opened during a run. It is queued so that it runs after this refresh has shown the card.
  if (syncing && !shownSyncing_) {
    // The run's progress and its Cancel come into view, wherever the
    // column was scrolled to (on a small screen they start below it).
    QMetaObject::invokeMethod(this, &WifiSyncTab::revealProgress, Qt::QueuedConnection);
  }
  // Set after the check, so a run that goes on does not scroll the column again on each update.
  shownSyncing_ = syncing;
  drawProgress();
  veil_->setVisible(scanning);
  const QString lastSync =
      session_->lastSync() ? sync_parts::lastSyncStamp(*session_->lastSync()) : QString();
  const std::optional<SyncResult>& result = session_->lastResult();
  const QString resultText = result ? wifi_sync_notice::outcomeText(*result) : QString();
  // The colour is changed only together with the text: red for a failure, slate otherwise.
  if (lastResult_->text() != resultText) {
    lastResult_->setText(resultText);
    lastResult_->setStyleSheet(palette::sheet(result && wifi_sync_notice::isFailure(*result)
                                                  ? QStringLiteral("color: @red600;")
                                                  : QStringLiteral("color: @slate600;")));
  }
  lastResult_->setVisible(!resultText.isEmpty());
  if (shownLastSync_ != lastSync) {
    shownLastSync_ = lastSync;
    // Deleting the old line also takes it out of the slot's layout; on the first change it is
    // still null, and deleting null does nothing.
    delete lastSync_;
    lastSync_ = nullptr;
    if (!lastSync.isEmpty()) {
      lastSync_ = sync_parts::lastSyncLine(lastSync);
      // The new line goes into the slot's layout, which keeps it between the progress card and the
      // last-result text.
      lastSyncSlot_->layout()->addWidget(lastSync_);
      lastSync_->show();
    }
  }
}

}  // namespace vexo
