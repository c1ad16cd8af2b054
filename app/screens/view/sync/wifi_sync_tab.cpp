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

#include "controls/flow_layout.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/sync/destination_card.h"
#include "view/sync/sync_button.h"
#include "view/sync/sync_overlay.h"
#include "view/sync/sync_parts.h"
#include "view/sync/sync_switch.h"
#include "wifi_sync/wifi_sync_client.h"

namespace vexo {

namespace {

constexpr int kSnackMs = 4000;
constexpr int kProgressDrawMs = 100;

QLabel* textLabel(const QString& text, const QFont& font, const QString& colourSheet,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(palette::sheet(colourSheet));
  return label;
}

QString nameOf(const QJsonObject& entry) {
  return entry.value(QStringLiteral("name")).toVariant().toString();
}

// The failure's own words, without the "Exception: " of its text form.
QString failureText(const std::exception& failure) {
  if (const auto* own = dynamic_cast<const Exception*>(&failure)) return own->message();
  return describeFailure(failure);
}

}  // namespace

WifiSyncTab::WifiSyncTab(QWidget* parent)
    : QWidget(parent), client_(std::make_shared<WifiSyncClient>()) {
  setObjectName(QStringLiteral("_WifiSyncTab"));
  QVBoxLayout* column = sync_parts::tabColumn(
      this, QStringLiteral("wifiTabContent"),
      sync_parts::banner(
          Icon::wifi, QStringLiteral("WiFi Direct Sync"),
          QStringLiteral("Transfer files directly from your mobile device over local network. "
                         "Both devices must be on the same WiFi or use mobile hotspot.")));
  QWidget* content = column->parentWidget();
  column->addWidget(sync_parts::sectionTitle(Icon::wifi, QStringLiteral("Connection")));
  column->addWidget(connectionCard());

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
  connect(destination_, &DestinationCard::pathChanged, this, [this] { refresh(); });
  column->addWidget(destination_);
  column->addSpacing(16);
  column->addWidget(sync_parts::sectionTitle(Icon::tune, QStringLiteral("Options")));
  column->addWidget(optionsCard());
  column->addSpacing(24);
  start_ = new SyncButton(Icon::sync, QStringLiteral("Start WiFi Sync"), content);
  connect(start_, &QPushButton::clicked, this, [this] { _startSync(); });
  column->addWidget(start_, 0, Qt::AlignHCenter);
  column->addWidget(progressCard());
  lastSyncSlot_ = new QWidget(content);
  auto* slotLayout = new QVBoxLayout(lastSyncSlot_);
  slotLayout->setContentsMargins(0, 8, 0, 0);
  column->addWidget(lastSyncSlot_);
  column->addStretch(1);

  overlay_ = new SyncOverlay(QStringLiteral("Scanning network..."), this);
  progressTimer_ = new QTimer(this);
  progressTimer_->setSingleShot(true);
  progressTimer_->setInterval(kProgressDrawMs);
  connect(progressTimer_, &QTimer::timeout, this, [this] { drawProgress(); });
  _setupCallbacks();
  refresh();
}

WifiSyncTab::~WifiSyncTab() {
  // Reports of a run still on its way have nowhere to go now; the run itself
  // ends at its next file with "Not connected".
  client_->onStatus = nullptr;
  client_->onProgress = nullptr;
  client_->onFileProgress = nullptr;
  client_->disconnect();
}

QString WifiSyncTab::destinationPath() const { return destination_->path(); }

void WifiSyncTab::_setupCallbacks() {
  QPointer<WifiSyncTab> self(this);
  client_->onStatus = [self](const QString& text) {
    if (!self) return;
    self->statusMessage_ = text;
    self->refresh();
  };
  client_->onProgress = [self](int done, int total) {
    if (!self) return;
    self->syncedCount_ = done;
    self->totalCount_ = total;
    self->scheduleProgress();
  };
  client_->onFileProgress = [self](const QString& name, qint64, qint64) {
    if (!self) return;
    self->currentFile_ = name;
    self->scheduleProgress();
  };
}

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
  connect(disconnect_, &QPushButton::clicked, this, [this] {
    client_->disconnect();
    refresh();
  });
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
  connect(address_, &QLineEdit::returnPressed, this, [this] { _connect(address_->text()); });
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
  connect(connect_, &QPushButton::clicked, this, [this] { _connect(address_->text().trimmed()); });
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
  auto* discoverRow = new QHBoxLayout(discover_);
  discoverRow->setContentsMargins(14, 0, 0, 0);
  discoverSpinner_ = new Spinner(16, palette::richBlack, 2.0, discover_);
  discoverRow->addWidget(discoverSpinner_);
  discoverRow->addStretch(1);
  discoverSpinner_->hide();
  connect(discover_, &QPushButton::clicked, this, [this] {
    if (!isScanning_ && !isSyncing_) _discover();
  });
  discoveryRow->addWidget(discover_);
  status_ =
      textLabel(QString(), text_styles::caption().font(), QStringLiteral("color: @slate500;"), box);
  status_->setObjectName(QStringLiteral("statusLine"));
  status_->setWordWrap(true);
  discoveryRow->addWidget(status_, 1);
  column->addLayout(discoveryRow);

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
  connect(all, &QPushButton::clicked, this, [this] {
    selected_.clear();
    for (const QJsonObject& entry : patients_) {
      const QString name = nameOf(entry);
      if (!selected_.contains(name)) selected_.append(name);
    }
    rebuildFolderChips();
    refresh();
  });
  first->addWidget(all);
  QPushButton* none = sync_parts::textButton(QStringLiteral("Clear"), palette::slate500,
                                             QStringLiteral("clearButton"));
  connect(none, &QPushButton::clicked, this, [this] {
    selected_.clear();
    rebuildFolderChips();
    refresh();
  });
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
  deleteAfter_ = new SyncSwitch(false, box);
  deleteAfter_->setObjectName(QStringLiteral("deleteAfterSwitch"));
  connect(deleteAfter_, &QAbstractButton::toggled, this,
          [this](bool on) { deleteAfterSync_ = on; });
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
  progressBar_->setRange(0, 1000);
  progressBar_->setStyleSheet(palette::sheet(
      QStringLiteral("QProgressBar { background: @slate200; border: none; border-radius: 4px; }"
                     " QProgressBar::chunk { background: @richBlack; border-radius: 4px; }")));
  column->addWidget(progressBar_);
  progressFile_ =
      textLabel(QString(), text_styles::detail(), QStringLiteral("color: @slate500;"), box);
  progressFile_->setObjectName(QStringLiteral("progressFile"));
  progressFile_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(progressFile_);
  // Stops the run: the file in progress is dropped and nothing more is
  // deleted on the device.
  QPushButton* cancel = sync_parts::textButton(QStringLiteral("Cancel"), palette::danger,
                                               QStringLiteral("cancelSyncButton"));
  connect(cancel, &QPushButton::clicked, this, [this] { client_->cancelSync(); });
  column->addWidget(cancel, 0, Qt::AlignRight);
  progress_ = box;
  return box;
}

// ---- Actions ---------------------------------------------------------------------

QCoro::Task<void> WifiSyncTab::_connect(QString address) {
  // A run stays with the device it started with.
  if (address.isEmpty() || isSyncing_) co_return;
  QPointer<WifiSyncTab> self(this);
  std::shared_ptr<WifiSyncClient> client = client_;
  statusMessage_ = QStringLiteral("Connecting...");
  refresh();
  const bool connected = co_await client->connect(address);
  if (!self) co_return;
  refresh();
  if (!connected) co_return;
  QList<QJsonObject> listing;
  try {
    listing = co_await client->listPatients();
  } catch (const std::exception&) {
    // The client has logged it; the tab keeps what it showed.
    if (self) refresh();
    co_return;
  }
  if (!self) co_return;
  patients_ = listing;
  selected_.clear();
  for (const QJsonObject& entry : patients_) {
    const QString name = nameOf(entry);
    if (!selected_.contains(name)) selected_.append(name);
  }
  rebuildFolderChips();
  refresh();
}

QCoro::Task<void> WifiSyncTab::_discover() {
  QPointer<WifiSyncTab> self(this);
  isScanning_ = true;
  refresh();
  QStringList found;
  try {
    found = co_await WifiSyncClient::discoverDevices();
  } catch (const std::exception& e) {
    log(QStringLiteral("Discovery failed: ") + describeFailure(e));
  }
  if (!self) co_return;
  discovered_ = found;
  isScanning_ = false;
  rebuildDeviceChips();
  refresh();
}

QCoro::Task<void> WifiSyncTab::_startSync() {
  if (destinationPath().isEmpty() || !client_->isConnected() || isSyncing_) co_return;
  QPointer<WifiSyncTab> self(this);
  std::shared_ptr<WifiSyncClient> client = client_;
  isSyncing_ = true;
  refresh();
  const QString destination = destinationPath();
  const QStringList names = selected_;
  SyncResult result;
  try {
    result = co_await client->syncToLocal(deleteAfterSync_, destination, names);
  } catch (const std::exception& e) {
    result.success = false;
    result.error = failureText(e);
  }
  if (!self) co_return;  // the tab closed meanwhile: the outcome is not shown
  isSyncing_ = false;
  progressTimer_->stop();
  if (result.success) lastSyncTime_ = sync_parts::lastSyncStamp();
  refresh();
  if (result.success) {
    messages::snackBar(this, result.summary(), {}, kSnackMs);
  } else if (result.error) {
    messages::statusSnackBar(this, QStringLiteral("Sync failed: ") + *result.error,
                             messages::SnackKind::failure, kSnackMs);
  } else {
    const int failed = std::max(result.failedFiles, int(result.failedPaths.size()));
    messages::statusSnackBar(
        this,
        result.summary() + (failed == 1 ? QStringLiteral("; 1 file failed")
                                        : QStringLiteral("; %1 files failed").arg(failed)),
        messages::SnackKind::failure, kSnackMs);
  }
}

void WifiSyncTab::toggle(const QString& name) {
  if (selected_.contains(name))
    selected_.removeAll(name);
  else
    selected_.append(name);
  rebuildFolderChips();
  refresh();
}

// ---- Showing the state -------------------------------------------------------------

void WifiSyncTab::rebuildFolderChips() {
  folderChips_->clear();
  for (const QJsonObject& entry : patients_) {
    const QString name = nameOf(entry);
    const bool on = selected_.contains(name);
    const QJsonValue count = entry.value(QStringLiteral("fileCount"));
    const qint64 files = count.isDouble() ? qint64(count.toDouble()) : 0;
    QPushButton* chip =
        sync_parts::chip(on ? Icon::check : Icon::folderCached,
                         name + QLatin1Char(' ') +
                             count_text::of(files, QStringLiteral("file"), QStringLiteral("files")),
                         false, QStringLiteral("folderChip"));
    chip->setProperty("folderName", name);
    chip->setProperty("selected", on);
    chip->setStyleSheet(palette::sheet(
        on ? QStringLiteral(
                 "QPushButton { color: @richBlack; background: @tealMist;"
                 " border: 2px solid @richBlack; border-radius: 17px; padding: 0 14px; }")
           : QStringLiteral("QPushButton { color: @slate700; background: @white;"
                            " border: 1px solid @slate300; border-radius: 17px; padding: 0 15px; }"
                            " QPushButton:hover { background: @slate50; }")));
    chip->setIcon(icons::icon(on ? Icon::check : Icon::folderCached,
                              on ? palette::richBlack : palette::slate500, 16));
    connect(chip, &QPushButton::clicked, this, [this, name] { toggle(name); });
    folderChips_->addWidget(chip);
    chip->show();
  }
}

void WifiSyncTab::rebuildDeviceChips() {
  deviceChips_->clear();
  for (const QString& address : discovered_) {
    QPushButton* chip =
        sync_parts::chip(Icon::smartphone, address, true, QStringLiteral("deviceChip"));
    chip->setStyleSheet(palette::sheet(QStringLiteral(
        "QPushButton { color: @richBlack; background: @tealMist; border: 1px solid @tealWashBorder;"
        " border-radius: 17px; padding: 0 14px; } QPushButton:hover { background: @tealWash; }")));
    connect(chip, &QPushButton::clicked, this, [this, address] {
      address_->setText(address);
      _connect(address);
    });
    deviceChips_->addWidget(chip);
    chip->show();
  }
}

void WifiSyncTab::scheduleProgress() {
  if (progressTimer_->isActive()) return;
  const qint64 since = _progressDrawn.isValid() ? _progressDrawn.elapsed() : kProgressDrawMs;
  if (since >= kProgressDrawMs)
    drawProgress();
  else
    progressTimer_->start(int(kProgressDrawMs - since));
}

void WifiSyncTab::drawProgress() {
  progressTimer_->stop();
  _progressDrawn.start();
  progressCount_->setText(QStringLiteral("%1 / %2").arg(syncedCount_).arg(totalCount_));
  progressBar_->setValue(
      totalCount_ < 1 ? 0 : int(std::clamp(double(syncedCount_) / totalCount_, 0.0, 1.0) * 1000));
  progressFile_->setVisible(!currentFile_.isEmpty());
  progressFile_->setText(progressFile_->fontMetrics().elidedText(
      currentFile_, Qt::ElideRight, std::max(40, progressFile_->width())));
  if (progressFile_->toolTip() != currentFile_) progressFile_->setToolTip(currentFile_);
}

void WifiSyncTab::refresh() {
  const bool connected = client_->isConnected();
  // While a run is on its way nothing may change its device.
  connect_->setEnabled(!isSyncing_);
  address_->setEnabled(!isSyncing_);
  discover_->setEnabled(!isSyncing_);
  devices_->setEnabled(!isSyncing_);
  if (_shownConnected != connected) {
    _shownConnected = connected;
    pillText_->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    pillDot_->setStyleSheet(
        palette::sheet(connected ? QStringLiteral("background: @richBlack; border-radius: 4px;")
                                 : QStringLiteral("background: @slate400; border-radius: 4px;")));
  }
  disconnect_->setVisible(connected);
  status_->setText(statusMessage_);
  if (_shownScanning != isScanning_) {
    _shownScanning = isScanning_;
    discover_->setText(isScanning_ ? QStringLiteral("      Scanning...")
                                   : QStringLiteral("Auto-Discover"));
    discover_->setIcon(isScanning_ ? QIcon() : icons::icon(Icon::search, palette::richBlack, 18));
  }
  discoverSpinner_->setVisible(isScanning_);
  devices_->setVisible(!discovered_.isEmpty());
  foldersSection_->setVisible(connected);
  selectionCount_->setText(
      QStringLiteral("%1 of %2 selected").arg(selected_.size()).arg(patients_.size()));
  start_->setAllowed(connected && !destinationPath().isEmpty() && !selected_.isEmpty() &&
                     !isSyncing_);
  progress_->setVisible(isSyncing_);
  drawProgress();
  overlay_->setVisible(isScanning_);
  if (_shownLastSync != lastSyncTime_) {
    _shownLastSync = lastSyncTime_;
    delete lastSync_;
    lastSync_ = nullptr;
    if (!lastSyncTime_.isEmpty()) {
      lastSync_ = sync_parts::lastSyncLine(lastSyncTime_);
      lastSyncSlot_->layout()->addWidget(lastSync_);
      lastSync_->show();
    }
  }
}

}  // namespace vexo
