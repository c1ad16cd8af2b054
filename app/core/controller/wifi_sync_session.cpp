/*
 * Holds the phone-sync state and passes the client's reports to the screen through `changed`.
 * listenTo() sets the client's callbacks, each holding a QPointer to the session. connectTo(),
 * discover() and run() record era_, and connectTo() also takes a ticket from connects_, before
 * awaiting. They drop their result when the session is gone, when end() has raised era_, or when a
 * newer connect has taken over. Status changes notify at once, while progress reports go through
 * scheduleProgress(), which limits them with notified_ and a single-shot timer.
 */
#include "controller/wifi_sync_session.h"

#include <QPointer>

#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

namespace {

constexpr int kProgressNotifyMs = 100;

// The failure's own words, without the "Exception: " of its text form.
QString failureText(const std::exception& failure) {
  // This codebase's own Exception gives its message directly; any other exception goes through
  // describeFailure.
  if (const auto* own = dynamic_cast<const Exception*>(&failure)) return own->message();
  return describeFailure(failure);
}

const QString& notConnected() {
  static const QString text = QStringLiteral("Not connected");
  return text;
}

}  // namespace

WifiSyncSession::WifiSyncSession()
    : client_(std::make_shared<WifiSyncClient>()), statusMessage_(notConnected()) {
  // Single-shot, so one pending progress notification fires once; notify() stops it whenever it
  // runs.
  progressTimer_.setSingleShot(true);
  connect(&progressTimer_, &QTimer::timeout, this, &WifiSyncSession::notify);
  listenTo(*client_);
}

WifiSyncSession::~WifiSyncSession() {
  // A run still on its way ends at its next piece with "Not connected"; its
  // reports have nowhere to go.
  client_->onStatus = nullptr;
  client_->onProgress = nullptr;
  client_->onFileProgress = nullptr;
  client_->disconnect();
}

QString WifiSyncSession::nameOf(const QJsonObject& folder) {
  // Going through QVariant turns a non-string name into text; a missing key gives an empty name.
  return folder.value(QStringLiteral("name")).toVariant().toString();
}

void WifiSyncSession::listenTo(WifiSyncClient& client) {
  QPointer<WifiSyncSession> self(this);
  client.onStatus = [self](const QString& text) {
    if (!self) return;
    self->statusMessage_ = text;
    self->notify();
  };
  client.onProgress = [self](int done, int total) {
    if (!self) return;
    self->syncedCount_ = done;
    self->totalCount_ = total;
    self->scheduleProgress();
  };
  client.onFileProgress = [self](const QString& name, qint64, qint64) {
    if (!self) return;
    self->currentFile_ = name;
    self->scheduleProgress();
  };
}

void WifiSyncSession::notify() {
  progressTimer_.stop();
  // Restarted on every notification, so the throttle counts from the last one of any kind.
  notified_.start();
  emit changed();
}

void WifiSyncSession::scheduleProgress() {
  if (progressTimer_.isActive()) return;
  // No notification yet counts as a full 100 ms ago, so the first report shows at once. If the
  // last one was 30 ms ago, the timer is set for 70 ms. Reports inside that window return early
  // and are shown by the timer's notify with the latest values.
  const qint64 since = notified_.isValid() ? notified_.elapsed() : kProgressNotifyMs;
  if (since >= kProgressNotifyMs)
    notify();
  else
    progressTimer_.start(int(kProgressNotifyMs - since));
}

QCoro::Task<void> WifiSyncSession::connectTo(QString address) {
  // A run stays with the device it started with.
  if (address.isEmpty() || isSyncing_) co_return;
  QPointer<WifiSyncSession> self(this);
  // A local owner keeps this client alive if end() replaces client_ during the await.
  std::shared_ptr<WifiSyncClient> client = client_;
  const quint64 era = era_;
  // A later connectTo() or end() raises connects_, so this connect's listing no longer matches and
  // is dropped.
  const quint64 ticket = ++connects_;
  statusMessage_ = QStringLiteral("Connecting...");
  notify();
  const bool connected = co_await client->connect(address);
  if (!self || era != era_) co_return;
  notify();
  if (!connected || ticket != connects_) co_return;
  QList<QJsonObject> listing;
  try {
    listing = co_await client->listPatients();
  } catch (const std::exception&) {
    // The client has logged it; what was listed before stays.
    if (self && era == era_) notify();
    co_return;
  }
  if (!self || era != era_ || ticket != connects_) co_return;
  patients_ = listing;
  // The new listing replaces the selection with every listed name, each once.
  selectAll();
}

QCoro::Task<void> WifiSyncSession::discover() {
  if (isScanning_ || isSyncing_) co_return;
  QPointer<WifiSyncSession> self(this);
  const quint64 era = era_;
  isScanning_ = true;
  notify();
  QStringList found;
  try {
    found = co_await WifiSyncClient::discoverDevices();
  } catch (const std::exception& e) {
    // A failure is only logged, and the empty result then replaces the discovered list.
    log(lcSync(), QStringLiteral("Discovery failed: ") + describeFailure(e));
  }
  if (!self || era != era_) co_return;
  discovered_ = found;
  isScanning_ = false;
  notify();
}

void WifiSyncSession::toggle(const QString& name) {
  // removeAll drops every copy of the name.
  if (selected_.contains(name))
    selected_.removeAll(name);
  else
    selected_.append(name);
  notify();
}

void WifiSyncSession::selectAll() {
  selected_.clear();
  for (const QJsonObject& entry : patients_) {
    const QString name = nameOf(entry);
    if (!selected_.contains(name)) selected_.append(name);
  }
  notify();
}

void WifiSyncSession::clearSelection() {
  selected_.clear();
  notify();
}

void WifiSyncSession::setDestination(const QString& path) {
  if (destination_ == path) return;
  destination_ = path;
  notify();
}

void WifiSyncSession::setDeleteAfterSync(bool on) {
  if (deleteAfterSync_ == on) return;
  deleteAfterSync_ = on;
  notify();
}

QCoro::Task<std::optional<SyncResult>> WifiSyncSession::run(QString destination) {
  if (destination.isEmpty() || !client_->isConnected() || isSyncing_) co_return std::nullopt;
  QPointer<WifiSyncSession> self(this);
  std::shared_ptr<WifiSyncClient> client = client_;
  const quint64 era = era_;
  isSyncing_ = true;
  // A run shows its own progress from nothing, not the end of the last one.
  syncedCount_ = 0;
  totalCount_ = 0;
  currentFile_.clear();
  lastResult_.reset();
  notify();
  // A copy of the selection, so ticking during the run does not change what it pulls.
  const QStringList names = selected_;
  SyncResult result;
  try {
    result = co_await client->syncToLocal(deleteAfterSync_, destination, names);
  } catch (const std::exception& e) {
    result.success = false;
    result.error = failureText(e);
  }
  // end() has already reset isSyncing_ and the rest, so an old run only returns.
  if (!self || era != era_) co_return std::nullopt;
  isSyncing_ = false;
  // lastSync_ moves only on success; lastResult_ takes either outcome.
  if (result.success) lastSync_ = QDateTime::currentDateTime();
  lastResult_ = result;
  notify();
  emit runEnded();
  // Checked again because a slot on changed or runEnded may have ended or destroyed the session.
  if (!self || era != era_) co_return std::nullopt;
  co_return result;
}

void WifiSyncSession::cancel() { client_->cancelSync(); }

void WifiSyncSession::disconnectDevice() {
  client_->disconnect();
  notify();
}

void WifiSyncSession::end() {
  // Raising both counters drops every pending reply and any pending listing.
  ++era_;
  ++connects_;
  client_->onStatus = nullptr;
  client_->onProgress = nullptr;
  client_->onFileProgress = nullptr;
  client_->disconnect();
  // A run of the old client may still be unwinding: it keeps its own.
  client_ = std::make_shared<WifiSyncClient>();
  listenTo(*client_);
  progressTimer_.stop();
  statusMessage_ = notConnected();
  isScanning_ = false;
  isSyncing_ = false;
  deleteAfterSync_ = false;
  discovered_.clear();
  patients_.clear();
  selected_.clear();
  lastSync_.reset();
  syncedCount_ = 0;
  totalCount_ = 0;
  currentFile_.clear();
  lastResult_.reset();
  destination_.clear();
}

}  // namespace vexo
