#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vexo::discovery {

// Which hosts a scan for local transfer servers asks: the machine's own
// private IPv4 networks, or the setting "wifi_sync_candidates" in their place.

// Whether `address` is an IPv4 address of a private network: 10.0.0.0/8,
// 172.16.0.0/12 or 192.168.0.0/16.
bool isPrivateNetwork(const QHostAddress& address);

// One group of addresses probed together; the groups go one after another.
using Network = QStringList;

// The networks of the machine's own addresses, in the order given: for each
// private IPv4 address, the hosts .1 to .254 of its /24 (the address itself
// included). Other addresses are skipped; two addresses on one /24 give the
// network twice.
QList<Network> networksOf(const QList<QHostAddress>& addresses);

// The networks named by the setting: a comma-separated list whose entries
// are an IPv4 address ("127.0.0.2", probed as it is) or a /24 written
// "a.b.c.*" (hosts .1 to .254). The single addresses form one network, each
// "a.b.c.*" one more, in the order written. The setting is the caller's
// choice, so no private-network rule applies to it. Entries that are neither
// are skipped.
QList<Network> networksFromSetting(const QString& candidates);

// The networks to scan: from the setting "wifi_sync_candidates" when it is
// set, else from the machine's interfaces.
QList<Network> networksToScan();

// Probes every address of `network` with at most `maxInFlight` probes
// running at once; the answering addresses in the order their answers came.
QCoro::Task<QStringList> probeAll(Network network, std::function<QCoro::Task<bool>(QString)> probe,
                                  int maxInFlight = 254);

}  // namespace vexo::discovery
