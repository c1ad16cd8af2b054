#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace vexo {

// The app-wide stores: each is made by its factory the first time a screen
// looks it up, then lives as long as the root.
class AppStores {
 public:
  static AppStores& instance();

  template <class T>
  void provide(std::function<T*()> factory) {
    factories_[typeid(T)] = [factory] {
      return Entry{factory(), [](void* p) { delete static_cast<T*>(p); }};
    };
  }

  template <class T>
  T& get() {
    auto it = entries_.find(typeid(T));
    if (it == entries_.end()) {
      auto factory = factories_.find(typeid(T));
      if (factory == factories_.end()) std::abort();  // the root provides every store
      it = entries_.emplace(typeid(T), factory->second()).first;
      order_.push_back(typeid(T));
    }
    return *static_cast<T*>(it->second.object);
  }

  // Whether the root gave a factory for T.
  template <class T>
  bool provided() const {
    return factories_.count(typeid(T)) != 0;
  }

  template <class T>
  bool created() const {
    return entries_.count(typeid(T)) != 0;
  }

  // Disposes of the stores, the last made first.
  void reset();
  ~AppStores() { reset(); }

 private:
  struct Entry {
    void* object;
    void (*dispose)(void*);
  };
  std::unordered_map<std::type_index, std::function<Entry()>> factories_;
  std::unordered_map<std::type_index, Entry> entries_;
  std::vector<std::type_index> order_;
};

}  // namespace vexo
