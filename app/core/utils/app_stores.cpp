/*
 * reset empties the store registry, disposing of the stores in reverse order of creation.
 */
#include "utils/app_stores.h"

namespace vexo {

AppStores& AppStores::instance() {
  static AppStores stores;
  return stores;
}

void AppStores::reset() {
  while (!order_.empty()) {
    auto it = entries_.find(order_.back());
    order_.pop_back();
    if (it == entries_.end()) continue;
    // Copied and erased before disposal, so the dying store no longer counts as created.
    Entry entry = it->second;
    entries_.erase(it);
    entry.dispose(entry.object);
  }
}

}  // namespace vexo
