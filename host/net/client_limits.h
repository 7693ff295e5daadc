// ClientLimits bounds how many connections the host holds at once, in all
// and from one client address, so that no one client can take every
// connection.
#pragma once
#include <boost/asio/ip/address.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tarvex::host {

class ClientLimits {
 public:
  using AddressKey = std::array<unsigned char, 16>;

  // An Admission is a connection's place within the limits; the connection
  // gives it up when it goes.
  class Admission {
   public:
    Admission(Admission&& other) noexcept : limits_(other.limits_), key_(other.key_) { other.limits_ = nullptr; }
    Admission& operator=(Admission&&) = delete;
    ~Admission();

   private:
    friend class ClientLimits;
    Admission(ClientLimits* limits, const AddressKey& key) : limits_(limits), key_(key) {}
    ClientLimits* limits_;
    AddressKey key_;
  };

  ClientLimits(unsigned total, unsigned perClient) : total_(total), perClient_(perClient) {}
  ClientLimits(const ClientLimits&) = delete;
  ClientLimits& operator=(const ClientLimits&) = delete;

  // Admit gives none when either limit is reached.
  std::optional<Admission> Admit(const boost::asio::ip::address& client);
  // Returns how many connections are admitted and not yet gone.
  unsigned Open() const { return open_.load(std::memory_order_relaxed); }

 private:
  struct KeyHash {
    std::size_t operator()(const AddressKey& key) const;
  };
  void Release(const AddressKey& key);

  const unsigned total_;
  const unsigned perClient_;
  std::atomic<unsigned> open_{0};
  std::mutex mutex_;
  std::unordered_map<AddressKey, unsigned, KeyHash> perAddress_;
};

}  // namespace tarvex::host
