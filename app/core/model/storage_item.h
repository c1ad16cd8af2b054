#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vexo {

// One file of a drive listing. Listings hand out shared items: the metadata
// loader fills in sizes and times after the list is shown, and may still
// hold an item after a newer listing replaced the list.
struct StorageItem {
  QString name;  // the file name (last path segment)
  QString path;  // the file's drive path
  std::optional<QDateTime> updated;
  std::optional<qint64> size;
  std::optional<QString> sizeText;  // "x.xx MB", set by the metadata loader only
  bool hasMetadata = false;         // true when the loader has nothing to fetch
  std::optional<QString> downloadUrl;
  bool isSelected = false;
};

using StorageItemPtr = std::shared_ptr<StorageItem>;
using StorageItemList = QList<StorageItemPtr>;

}  // namespace vexo
