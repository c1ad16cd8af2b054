#pragma once

#include <ui_engine/ui_channels.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vexo {

// The operating system's per-user credential store, through the secret-store
// plug-in (channel "vexo/secret_store": read {key}, write {key, value},
// delete {key}).
class SecretStore {
 public:
  static QCoro::Task<std::optional<QString>> read(const QString& key);
  static QCoro::Task<void> write(const QString& key, const QString& value);
  static QCoro::Task<void> remove(const QString& key);
};

}  // namespace vexo
