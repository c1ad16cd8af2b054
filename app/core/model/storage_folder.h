#pragma once

#include <QJsonObject>
#include <QString>

namespace vexo {

// One sub-folder of a drive listing.
struct StorageFolder {
  QString name;  // the folder's last path segment
  QString path;  // its drive path

  QJsonObject toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("path"), path);
    return json;
  }
  static StorageFolder fromJson(const QJsonObject& json) {
    return {json.value(QStringLiteral("name")).toString(),
            json.value(QStringLiteral("path")).toString()};
  }
  bool operator==(const StorageFolder&) const = default;
};

}  // namespace vexo
