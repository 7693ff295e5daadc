/*
 * Keeps a loop's call counts, runner count and connection list: the counts are atomics, the list
 * is guarded by a mutex.
 */
#include "host/net/io_loop.h"

namespace tarvex::host {

IoLoop::IoLoop() : work_(boost::asio::make_work_guard(context_)) {}

IoLoop::CallCounts IoLoop::Calls() const {
  const std::uint64_t calls = calls_.load(std::memory_order_relaxed);
  // One load yields a matching pair: with 2 running and 5 finished, CallEnded's single addition
  // leaves 1 and 6.
  return {static_cast<std::uint32_t>(calls), static_cast<std::uint32_t>(calls >> 32)};
}

bool IoLoop::WithdrawSpareRunner() {
  unsigned runners = runners_.load(std::memory_order_relaxed);
  // The 1 is the caller itself: with 1 call running, 3 runners drop to 2, but 2 stay.
  while (runners > Calls().running + 1) {
    if (runners_.compare_exchange_weak(runners, runners - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

IoLoop::Registration IoLoop::Register(Connection* connection) {
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  return connections_.insert(connections_.end(), connection);
}

void IoLoop::Unregister(Registration registration) {
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  connections_.erase(registration);
}

}  // namespace tarvex::host
