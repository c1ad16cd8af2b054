// The network connection status, from Qt's network information backends
// (NetworkManager, else GLib's network monitor).
//
// Channel "vexo/network_status": check -> "wifi", "ethernet", "none" or
// "unknown". "unknown" when no backend loads, when the backend cannot tell,
// and for other media (cellular, Bluetooth).
// Event channel "vexo/network_status/changes": after "listen", the status as
// above each time the reachability or the transport medium changes.
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QNetworkInformation>
#include <QObject>
#include <QString>
#include <memory>

#include "plugin_channel.h"

namespace {

using vexo::plugin::EventSink;

// Loads a backend on first use; null when none is available here.
QNetworkInformation* information() {
  static QNetworkInformation* info = [] {
    if (!QNetworkInformation::loadDefaultBackend())
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return QNetworkInformation::instance();
  }();
  return info;
}

QString statusText() {
  QNetworkInformation* info = information();
  if (!info) return QStringLiteral("unknown");
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
      return QStringLiteral("none");
    case QNetworkInformation::Reachability::Unknown:
      return QStringLiteral("unknown");
    default:
      break;
  }
  switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
      return QStringLiteral("wifi");
    case QNetworkInformation::TransportMedium::Ethernet:
      return QStringLiteral("ethernet");
    default:
      return QStringLiteral("unknown");
  }
}

// The one listener of the change events, if any.
struct Changes {
  std::shared_ptr<EventSink> sink;
  std::unique_ptr<QObject> connections;  // owns the signal connections

  void listen(std::shared_ptr<EventSink> newSink) {
    sink = std::move(newSink);
    if (connections) return;
    QNetworkInformation* info = information();
    if (!info) return;
    connections = std::make_unique<QObject>();
    auto notify = [this] {
      if (sink) sink->success(statusText());
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, connections.get(), notify);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, connections.get(), notify);
  }

  void cancel() {
    sink.reset();
    connections.reset();
  }
};

void handle(const QString& method, const QCborValue&,
            std::shared_ptr<vexo::plugin::MethodResult> result) {
  if (method == QLatin1String("check"))
    result->success(statusText());
  else
    result->notImplemented();
}

}  // namespace

void NetworkStatusPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/network_status", &handle);
  // Lives as long as the process, like the channel's handler.
  static Changes* changes = new Changes;
  vexo::plugin::StreamHandler stream;
  stream.onListen = [](const QCborValue&, std::shared_ptr<EventSink> sink) {
    changes->listen(std::move(sink));
  };
  stream.onCancel = [] { changes->cancel(); };
  vexo::plugin::setStreamHandler(registrar, "vexo/network_status/changes", std::move(stream));
}
