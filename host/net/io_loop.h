// IoLoop is one I/O loop: an io_context and the connections it serves. A loop
// runs on one thread, which also calls the module for its connections; when
// every thread running the loop is inside a module call, another joins it (see
// loop_runners.h), so a call that blocks holds up no other connection.
#pragma once
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

namespace tarvex::host {

class Connection;

class IoLoop {
 public:
  // CallCounts is what the stall watch reads: the calls running on the loop's
  // threads, and the calls finished so far (a count that wraps).
  struct CallCounts {
    std::uint32_t running;
    std::uint32_t finished;
  };
  using Registration = std::list<Connection*>::iterator;

  IoLoop();
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  boost::asio::io_context& Context() { return context_; }

  void CallStarted() { calls_.fetch_add(1, std::memory_order_relaxed); }
  void CallEnded() { calls_.fetch_add((std::uint64_t{1} << 32) - 1, std::memory_order_relaxed); }
  CallCounts Calls() const;

  // Returns how many threads run the loop.
  unsigned Runners() const { return runners_.load(std::memory_order_relaxed); }
  void AddRunner() { runners_.fetch_add(1, std::memory_order_relaxed); }
  // Withdraws the calling runner, and returns true, when another runner of
  // the loop is free (not inside a call).
  bool WithdrawSpareRunner();
  void RemoveRunner() { runners_.fetch_sub(1, std::memory_order_relaxed); }

  // The loop keeps a list of its connections for deadlines and for stopping.
  Registration Register(Connection* connection);
  void Unregister(Registration registration);
  // Calls visit(Connection&) for each, with registration held off meanwhile.
  template <typename Visit>
  void VisitConnections(Visit visit) {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (Connection* connection : connections_) visit(*connection);
  }

 private:
  std::atomic<std::uint64_t> calls_{0};  // the low 32 bits count running calls, the high finished ones
  std::atomic<unsigned> runners_{0};
  std::mutex connectionsMutex_;
  std::list<Connection*> connections_;
  // The context comes after the list, so that connections it still holds can
  // unregister as it goes.
  boost::asio::io_context context_;
  // The loop runs until it is stopped, connections or none.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
};

}  // namespace tarvex::host
