#include "host/net/loop_runners.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "host/log.h"

namespace tarvex::host {

struct LoopRunners::Runner {
  std::thread thread;
  std::condition_variable wake;
  IoLoop* next = nullptr;  // holds the loop it is lent to, until it takes it up
  std::mutex callMutex;
  std::string call;  // holds the module call it is in, if any
};

thread_local LoopRunners::Runner* LoopRunners::current_ = nullptr;

namespace {

// Runs handlers of the loop until it stops, or until another of its threads is free.
void RunLoop(IoLoop& loop) {
  while (true) {
    try {
      if (loop.Context().run_one() == 0) break;
    } catch (const std::exception& e) {
      LogLine(std::string("tarvex-host: a request handler failed: ") + e.what());
    }
    if (loop.WithdrawSpareRunner()) return;
  }
  loop.RemoveRunner();
}

}  // namespace

LoopRunners::Call::Call(IoLoop& loop, std::string_view method, std::string_view target)
    : loop_(loop), runner_(current_) {
  if (runner_ != nullptr) {
    std::lock_guard<std::mutex> lock(runner_->callMutex);
    runner_->call.assign(method).append(1, ' ').append(target);
  }
  loop_.CallStarted();
}

LoopRunners::Call::~Call() {
  loop_.CallEnded();
  if (runner_ != nullptr) {
    std::lock_guard<std::mutex> lock(runner_->callMutex);
    runner_->call.clear();
  }
}

LoopRunners::LoopRunners(std::vector<IoLoop*> loops, StandIns standIns)
    : loops_(std::move(loops)), limits_(standIns) {}

LoopRunners::~LoopRunners() { Stop(); }

void LoopRunners::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (IoLoop* loop : loops_) NewRunner(*loop);
  watch_ = std::thread([this] { Watch(); });
}

void LoopRunners::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (IoLoop* loop : loops_) loop->Context().stop();
    for (const auto& runner : runners_) runner->wake.notify_one();
  }
  watchWake_.notify_one();
  if (watch_.joinable()) watch_.join();
  // No runner is started, lent or retired once stopping_ is set, and the
  // watch is gone, so the lists stay as they are.
  for (const auto& runner : runners_)
    if (runner->thread.joinable()) runner->thread.join();
  for (const auto& runner : retired_) runner->thread.join();
}

std::vector<std::string> LoopRunners::RunningCalls() {
  std::vector<std::string> calls;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& runner : runners_) {
    std::lock_guard<std::mutex> callLock(runner->callMutex);
    if (!runner->call.empty()) calls.push_back(runner->call);
  }
  return calls;
}

std::size_t LoopRunners::Threads() {
  std::lock_guard<std::mutex> lock(mutex_);
  return runners_.size();
}

void LoopRunners::Work(Runner& runner) {
  current_ = &runner;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (!runner.wake.wait_for(lock, limits_.idleTime, [&] { return runner.next != nullptr || stopping_; })) {
      Retire(runner);
      return;
    }
    if (runner.next == nullptr) return;
    IoLoop& loop = *runner.next;
    runner.next = nullptr;
    lock.unlock();
    RunLoop(loop);
    lock.lock();
    if (stopping_) return;
    idle_.push_back(&runner);
  }
}

LoopRunners::Runner& LoopRunners::NewRunner(IoLoop& loop) {
  runners_.push_back(std::make_unique<Runner>());
  Runner& runner = *runners_.back();
  runner.next = &loop;
  loop.AddRunner();
  runner.thread = std::thread([this, &runner] { Work(runner); });
  return runner;
}

// Retire runs with the lock held, on the runner's own thread, which ends once
// it lets the lock go: the runner waited to be lent for the whole idle time.
void LoopRunners::Retire(Runner& runner) {
  idle_.erase(std::find(idle_.begin(), idle_.end(), &runner));
  const auto own = std::find_if(runners_.begin(), runners_.end(), [&](const auto& r) { return r.get() == &runner; });
  retired_.push_back(std::move(*own));
  runners_.erase(own);
  // A loop keeps at least one thread, so an idle one is always beyond one per loop.
  --standIns_;
}

// Joins the threads that retired, without the lock: a thread that took it
// to retire has let it go for good by the time the lock is had here.
void LoopRunners::JoinRetired(std::unique_lock<std::mutex>& lock) {
  if (retired_.empty()) return;
  const std::vector<std::unique_ptr<Runner>> ended = std::move(retired_);
  retired_.clear();
  lock.unlock();
  for (const auto& runner : ended) runner->thread.join();
  lock.lock();
}

bool LoopRunners::Lend(IoLoop& loop) {
  if (!idle_.empty()) {
    Runner& runner = *idle_.back();
    idle_.pop_back();
    runner.next = &loop;
    loop.AddRunner();
    runner.wake.notify_one();
    return true;
  }
  if (standIns_ >= limits_.most) return false;
  try {
    NewRunner(loop);
    ++standIns_;
    return true;
  } catch (const std::system_error&) {
    // No thread can be had, so the loop waits for its own.
    runners_.pop_back();
    loop.RemoveRunner();
    return false;
  }
}

void LoopRunners::Watch() {
  struct Look {
    IoLoop::CallCounts calls{};
    bool stalled = false;
  };
  std::vector<Look> last(loops_.size());
  auto blockingUntil = std::chrono::steady_clock::time_point::min();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    JoinRetired(lock);
    bool active = false;
    bool lent = false;
    for (std::size_t i = 0; i < loops_.size(); ++i) {
      IoLoop& loop = *loops_[i];
      const IoLoop::CallCounts calls = loop.Calls();
      const bool stalled = calls.running > 0 && calls.running >= loop.Runners();
      active = active || calls.running > 0 || calls.finished != last[i].calls.finished;
      // A loop needs a thread when it was stalled at both looks, with not one
      // call finished in between.
      if (stalled && last[i].stalled && calls.finished == last[i].calls.finished) lent = Lend(loop) || lent;
      last[i] = {calls, stalled};
    }
    // Only a stall seen at the usual pace begins a spell: a thread lent
    // within one may have gone to a call that the system merely kept from
    // its CPU for a short look's time, and such stalls must not keep the
    // watch looking often on a busy machine.
    const auto now = std::chrono::steady_clock::now();
    const bool blocking = now < blockingUntil;
    if (lent && !blocking) blockingUntil = now + kBlockingSpell;
    if (active) {
      watchWake_.wait_for(lock, blocking ? kBlockingWatchPeriod : kWatchPeriod);
    } else {
      watchWake_.wait_for(lock, kRestingPeriod);
    }
  }
}

}  // namespace tarvex::host
