// PublishedWebRoot publishes the web root where the module reads it while it
// loads, and takes it away again once it has: the module reads it only then.
#pragma once
#include <string>

namespace tarvex::host {

class PublishedWebRoot {
 public:
  PublishedWebRoot() = default;
  PublishedWebRoot(const PublishedWebRoot&) = delete;
  PublishedWebRoot& operator=(const PublishedWebRoot&) = delete;
  ~PublishedWebRoot() { Withdraw(); }

  // On failure *error holds one line and nothing is left behind.
  bool Publish(const std::string& webRoot, std::string* error);
  // Removes what Publish made; nothing when there is nothing to remove.
  void Withdraw() noexcept;

  // What this run made: the .reg file, or the registry key standing in for
  // HKEY_LOCAL_MACHINE; empty when it made nothing.
  const std::string& Made() const { return made_; }

 private:
  std::string made_;
};

}  // namespace tarvex::host
