// LoopRunners owns the threads that run the I/O loops: one per loop, plus
// stand-ins. A watch looks at every loop a few thousand times a second; a loop
// whose every thread has been inside a module call since the last look gets a
// stand-in thread that runs it meanwhile. Once the call returns, whichever of
// the two finds the other free leaves the loop and waits to be lent again.
// Fast calls thus cost no hand-off at all, and a slow one holds up only its
// own connection, after a fraction of a millisecond. Where calls block, more
// follow as a rule: for a while after it has lent a thread at its usual pace
// the watch looks four times as often, so that each of them holds up its
// loop for less time.
// A thread that waits to be lent for longer than the stand-ins' idle time
// ends, so that a burst of slow calls leaves no threads behind.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/net/io_loop.h"

namespace tarvex::host {

class LoopRunners {
  struct Runner;

 public:
  // StandIns says how many stand-ins may run at once (past that, a loop whose
  // threads all block waits for one of them) and how long a thread waits to
  // be lent before it ends.
  struct StandIns {
    unsigned most;
    std::chrono::milliseconds idleTime;
  };
  static constexpr std::chrono::seconds kIdleTime{30};
  // How often the watch looks while calls run, and while none has for a look.
  static constexpr std::chrono::microseconds kWatchPeriod{200};
  static constexpr std::chrono::milliseconds kRestingPeriod{5};
  // How often it looks while calls run within kBlockingSpell of a thread
  // lent at the usual pace.
  static constexpr std::chrono::microseconds kBlockingWatchPeriod{50};
  static constexpr std::chrono::seconds kBlockingSpell{1};

  // Marks a module call on the calling thread, for the watch and for RunningCalls.
  class Call {
   public:
    Call(IoLoop& loop, std::string_view method, std::string_view target);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call();

   private:
    IoLoop& loop_;
    Runner* runner_;
  };

  LoopRunners(std::vector<IoLoop*> loops, StandIns standIns);
  LoopRunners(const LoopRunners&) = delete;
  LoopRunners& operator=(const LoopRunners&) = delete;
  ~LoopRunners();

  // Starts one thread for each loop, and the watch.
  void Start();
  // Stops the loops and ends every thread, once its handler has returned.
  void Stop();
  // Returns "METHOD target" for each module call running now.
  std::vector<std::string> RunningCalls();
  // Counts the threads that run a loop or wait to be lent, the watch aside.
  std::size_t Threads();

 private:
  void Work(Runner& runner);
  void Watch();
  // Lends a thread to the loop; returns true when one went to it.
  bool Lend(IoLoop& loop);
  Runner& NewRunner(IoLoop& loop);
  void Retire(Runner& runner);
  void JoinRetired(std::unique_lock<std::mutex>& lock);

  // current_ is the runner whose thread this is, and null on other threads.
  static thread_local Runner* current_;

  std::vector<IoLoop*> loops_;
  const StandIns limits_;
  std::mutex mutex_;  // guards what follows
  std::deque<std::unique_ptr<Runner>> runners_;
  // idle_ holds the runners that wait to be lent, the one that waited least
  // at the back; it is lent first, so that the others reach their idle time.
  std::vector<Runner*> idle_;
  // retired_ holds the runners that have ended or are about to; the watch or
  // Stop joins them.
  std::vector<std::unique_ptr<Runner>> retired_;
  unsigned standIns_ = 0;  // counts the runners beyond one per loop
  bool stopping_ = false;
  std::condition_variable watchWake_;
  std::thread watch_;
};

}  // namespace tarvex::host
