#pragma once

namespace vexo {

class NetworkClient;

// Typed backend operations, one per endpoint, over the one NetworkClient.
class NetworkManager {
 public:
  explicit NetworkManager(NetworkClient* client) : client_(client) {}
  NetworkClient* client() const { return client_; }

 private:
  NetworkClient* client_;
};

}  // namespace vexo
