/*
 * Counts admitted connections in total and per address key, both changed under one mutex. Admit
 * takes a place and returns an Admission carrying the key, whose destructor gives the place back
 * through Release, so a ClientLimits must outlive its Admissions.
 */
#include "host/net/client_limits.h"

#include <functional>
#include <string_view>

namespace tarvex::host {
namespace {

// A client has one key however it reached us: IPv4 addresses are keyed as
// IPv4-mapped IPv6 ones.
ClientLimits::AddressKey KeyOf(const boost::asio::ip::address& client) {
  if (client.is_v4()) return boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, client.to_v4()).to_bytes();
  return client.to_v6().to_bytes();
}

}  // namespace

ClientLimits::Admission::~Admission() {
  // A moved-from Admission holds null here, so a place is given back once however often it was
  // moved.
  if (limits_ != nullptr) limits_->Release(key_);
}

std::size_t ClientLimits::KeyHash::operator()(const AddressKey& key) const {
  return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::optional<ClientLimits::Admission> ClientLimits::Admit(const boost::asio::ip::address& client) {
  const AddressKey key = KeyOf(client);
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked before the map lookup, which would insert an entry for a client refused here.
  if (open_.load(std::memory_order_relaxed) >= total_) return std::nullopt;
  unsigned& fromClient = perAddress_[key];
  if (fromClient >= perClient_) return std::nullopt;
  ++fromClient;
  open_.fetch_add(1, std::memory_order_relaxed);
  return Admission(this, key);
}

void ClientLimits::Release(const AddressKey& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = perAddress_.find(key);
  // Erasing at zero keeps the map from growing with clients long gone.
  if (found != perAddress_.end() && --found->second == 0) perAddress_.erase(found);
  open_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace tarvex::host
