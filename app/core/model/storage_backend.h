#pragma once

#include <QString>

namespace vexo {

// Where the drive's folders and files live: cloud storage, or a folder tree
// on this computer.
enum class StorageBackend { cloud, device };

// "StorageBackend.cloud" / "StorageBackend.device", as log lines show it.
inline QString toString(StorageBackend backend) {
  return backend == StorageBackend::cloud ? QStringLiteral("StorageBackend.cloud")
                                          : QStringLiteral("StorageBackend.device");
}

}  // namespace vexo
