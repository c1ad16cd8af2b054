#pragma once

#include <QString>

namespace vexo {

// Where the drive's folders and files live: cloud storage, or a folder tree
// on this computer.
enum class StorageBackend { cloud, device };

// What becomes of a local file once it is uploaded: kept where it is (the
// user's own), or removed by the app (its own, a voice note's recording or
// transcript). The device then stores the latter as a new name of the same
// file where it can, and writes no byte of it twice.
enum class UploadSource { kept, removedOnceStored };

// "StorageBackend.cloud" / "StorageBackend.device", as log lines show it.
inline QString toString(StorageBackend backend) {
  return backend == StorageBackend::cloud ? QStringLiteral("StorageBackend.cloud")
                                          : QStringLiteral("StorageBackend.device");
}

}  // namespace vexo
