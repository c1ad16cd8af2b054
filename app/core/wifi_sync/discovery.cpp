/*
 * Finds local transfer servers by building the address lists to scan and probing each list through
 * one shared Batch. The lists come from the setting when it is set, else from the machine's
 * private IPv4 interfaces. probeAll starts up to maxInFlight probe tasks; each finished probe
 * records its answer and starts the next pending address. When none run and none remain, it
 * resumes the waiting scan, which awaits BatchEnd.
 */
#include "wifi_sync/discovery.h"

#include <QNetworkInterface>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "utils/app_settings.h"

namespace vexo::discovery {
namespace {

Network hostsOf(const QString& prefix) {
  Network hosts;
  hosts.reserve(254);
  for (int n = 1; n <= 254; ++n) hosts << prefix + QLatin1Char('.') + QString::number(n);
  return hosts;
}

// The dot count keeps only text written as four dotted parts.
bool isIpv4Text(const QString& text) {
  QHostAddress address;
  return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol &&
         text.count(QLatin1Char('.')) == 3;
}

// The state shared by the probes of one network and the scan waiting on them.
struct Batch {
  Network pending;
  int next = 0;
  int running = 0;
  int maxInFlight = 254;
  QStringList found;
  std::function<QCoro::Task<bool>(QString)> probe;
  // The suspended probeAll, set by BatchEnd; exchanged to empty when resumed so it is resumed
  // once.
  std::coroutine_handle<> waiter;
  bool done() const { return running == 0 && next >= pending.size(); }
};

QCoro::Task<void> runProbe(std::shared_ptr<Batch> batch, QString address);

void startMore(const std::shared_ptr<Batch>& batch) {
  // Called at the start and after each probe ends, so at most maxInFlight probes run at any time.
  while (batch->running < batch->maxInFlight && batch->next < batch->pending.size()) {
    ++batch->running;
    // The task runs on by itself; its end is counted in the batch.
    (void)runProbe(batch, batch->pending.at(batch->next++));
  }
}

QCoro::Task<void> runProbe(std::shared_ptr<Batch> batch, QString address) {
  bool answered = false;
  try {
    // A probe that throws counts as unanswered, so `running` still goes down and the scan can end.
    answered = co_await batch->probe(address);
  } catch (...) {
    answered = false;
  }
  if (answered) batch->found << address;
  --batch->running;
  // Refilling before the done() test means done only holds once nothing is pending.
  startMore(batch);
  if (batch->done() && batch->waiter) {
    auto waiter = std::exchange(batch->waiter, {});
    // Resumed from the event loop, not from inside this probe.
    QTimer::singleShot(0, [waiter] { waiter.resume(); });
  }
}

struct BatchEnd {
  Batch* batch;
  bool await_ready() const { return batch->done(); }
  void await_suspend(std::coroutine_handle<> waiter) { batch->waiter = waiter; }
  void await_resume() const {}
};

}  // namespace

bool isPrivateNetwork(const QHostAddress& address) {
  bool ok = false;
  const quint32 ip = address.toIPv4Address(&ok);
  if (!ok || address.protocol() != QAbstractSocket::IPv4Protocol) return false;
  return (ip >> 24) == 10 || (ip >> 20) == ((172u << 4) | 1u) || (ip >> 16) == ((192u << 8) | 168u);
}

QList<Network> networksOf(const QList<QHostAddress>& addresses) {
  QList<Network> out;
  for (const QHostAddress& address : addresses) {
    if (!isPrivateNetwork(address)) continue;
    const QString text = address.toString();
    out << hostsOf(text.left(text.lastIndexOf(QLatin1Char('.'))));
  }
  return out;
}

QList<Network> networksFromSetting(const QString& candidates) {
  QList<Network> out;
  Network singles;
  for (const QString& raw : candidates.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString entry = raw.trimmed();
    if (entry.endsWith(QLatin1String(".*"))) {
      const QString prefix = entry.chopped(2);
      // "10.0.*" is skipped (one dot); the prefix is validated by testing it with ".1" appended.
      if (prefix.count(QLatin1Char('.')) == 2 && isIpv4Text(prefix + QLatin1String(".1")))
        out << hostsOf(prefix);
    } else if (isIpv4Text(entry)) {
      singles << entry;
    }
  }
  // Single addresses form the first network, ahead of every "a.b.c.*".
  if (!singles.isEmpty()) out.prepend(singles);
  return out;
}

QList<Network> networksToScan() {
  const QString setting =
      AppSettings::instance().value(QLatin1String(settings_keys::kWifiSyncCandidates)).trimmed();
  // A non-blank setting replaces interface discovery entirely, even when none of its entries is
  // valid.
  if (!setting.isEmpty()) return networksFromSetting(setting);
  QList<QHostAddress> addresses;
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& interface : interfaces)
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) addresses << entry.ip();
  return networksOf(addresses);
}

QCoro::Task<QStringList> probeAll(Network network, std::function<QCoro::Task<bool>(QString)> probe,
                                  int maxInFlight) {
  auto batch = std::make_shared<Batch>();
  batch->pending = std::move(network);
  batch->probe = std::move(probe);
  // With 0 nothing would start and done() would stay false. An empty network is done at once, so
  // await_ready skips suspending.
  batch->maxInFlight = std::max(1, maxInFlight);
  startMore(batch);
  // A named awaiter: no temporary inside the co_await expression.
  BatchEnd end{batch.get()};
  co_await end;
  co_return batch->found;
}

}  // namespace vexo::discovery
