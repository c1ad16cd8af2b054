#pragma once

#include <ui_engine/ui_app.h>

#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vexo::test {

// Registers the cloud core, authentication and storage plug-ins once, in the
// host's order.
void registerCloudPlugins();

// Points the cloud settings at the given origins and initialises the default
// cloud app through the app's own client (CloudAuth::initializeApp).
struct CloudSettings {
  QString apiKey;
  QString identityOrigin;
  QString tokenOrigin;  // empty: the identity origin
  QString storageOrigin;
  QString storageBucket = QStringLiteral("vexo-test.appspot.com");
  QString projectId = QStringLiteral("vexo-local");
};
void applyCloudSettings(const CloudSettings& settings);
void initializeCloudApp(const CloudSettings& settings);

// Every event that arrives on an event channel while alive.
class EventRecorder {
 public:
  explicit EventRecorder(const QString& channel);
  QList<QCborValue> events() const { return events_; }
  void clear() { events_.clear(); }

 private:
  std::unique_ptr<ui::EventChannel> channel_;
  QList<QCborValue> events_;
};

// Every Qt message (the plug-ins' diagnostics) written while alive.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  QStringList lines() const;
};

}  // namespace vexo::test
