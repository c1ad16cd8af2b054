#pragma once

namespace vexo {

class NetworkManager;

// The screens' entry to the backend: returns the typed reply or throws.
class NetworkRepository {
 public:
  explicit NetworkRepository(NetworkManager* manager) : manager_(manager) {}
  NetworkManager* manager() const { return manager_; }

 private:
  NetworkManager* manager_;
};

}  // namespace vexo
