// The threads that run the I/O loops: one per loop, plus stand-ins. A watch
// looks at every loop a few thousand times a second; a loop whose every
// thread has been inside a module call since the last look gets a stand-in
// thread that runs it meanwhile. Once the call returns, whichever of the two
// finds the other free leaves the loop and waits to be lent again. Fast calls
// thus cost no hand-off at all, and a slow one holds up only its own
// connection, after a fraction of a millisecond.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/io_loop.h"

namespace tarvex::host {

class LoopRunners {
  struct Runner;

 public:
  // Stand-ins the watch may start in all; past that, a loop whose threads
  // all block waits for one of them.
  static constexpr unsigned kMaxStandIns = 256;
  // How often the watch looks while calls run, and while none has for a look.
  static constexpr std::chrono::microseconds kWatchPeriod{200};
  static constexpr std::chrono::milliseconds kRestingPeriod{5};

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

  explicit LoopRunners(std::vector<IoLoop*> loops);
  LoopRunners(const LoopRunners&) = delete;
  LoopRunners& operator=(const LoopRunners&) = delete;
  ~LoopRunners();

  // One thread for each loop, and the watch.
  void Start();
  // Stops the loops and ends every thread, once its handler has returned.
  void Stop();
  // "METHOD target" of each module call running now.
  std::vector<std::string> RunningCalls();

 private:
  void Work(Runner& runner);
  void Watch();
  void Lend(IoLoop& loop);
  Runner& NewRunner(IoLoop& loop);

  // The runner whose thread this is; none on other threads.
  static thread_local Runner* current_;

  std::vector<IoLoop*> loops_;
  std::mutex mutex_;  // guards what follows
  std::deque<std::unique_ptr<Runner>> runners_;
  std::vector<Runner*> idle_;
  unsigned standIns_ = 0;
  bool stopping_ = false;
  std::condition_variable watchWake_;
  std::thread watch_;
};

}  // namespace tarvex::host
