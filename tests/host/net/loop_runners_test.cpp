#include "host/net/loop_runners.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::host {
namespace {

using std::chrono::milliseconds;

// A gate a handler can wait at, and the test open.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A count a test can wait on.
class Count {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // False when it has not come within 20 s.
  bool AwaitAtLeast(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Threads of this process as the system lists them.
std::size_t ProcessThreads() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Nothing tells of a thread that ends, so this looks every millisecond, for up to 20 s.
template <typename Condition>
bool Await(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// Posts `count` calls that block at the gate, each once the one before is
// inside its call: each runs only on a thread that comes to the loop
// because every other is blocked. When one does not come, the gate opens
// and the result is false.
bool BlockCalls(IoLoop& loop, int count, Gate& gate, Count& started) {
  for (int i = 1; i <= count; ++i) {
    boost::asio::post(loop.Context(), [&] {
      LoopRunners::Call call(loop, "GET", "/blocking");
      started.Add();
      gate.Wait();
    });
    if (!started.AwaitAtLeast(i)) {
      gate.Open();
      return false;
    }
  }
  return true;
}

TEST(LoopRunners, AnotherThreadRunsTheLoopWhileItsCallBlocks) {
  IoLoop loop;
  LoopRunners runners({&loop}, {256, LoopRunners::kIdleTime});
  runners.Start();
  Gate gate;
  std::promise<std::thread::id> blockedOn;
  boost::asio::post(loop.Context(), [&] {
    LoopRunners::Call call(loop, "GET", "/blocking");
    blockedOn.set_value(std::this_thread::get_id());
    gate.Wait();
  });
  const std::thread::id blocked = blockedOn.get_future().get();
  EXPECT_EQ(runners.RunningCalls(), std::vector<std::string>{"GET /blocking"});
  // Runs only if a stand-in takes over the loop; otherwise this waits for good.
  std::promise<std::thread::id> ranOn;
  boost::asio::post(loop.Context(), [&] { ranOn.set_value(std::this_thread::get_id()); });
  EXPECT_NE(ranOn.get_future().get(), blocked);
  EXPECT_EQ(loop.Runners(), 2u);
  gate.Open();
  // Once the call is over, one of the two leaves the loop at its next handler.
  while (loop.Runners() != 1) {
    std::promise<void> done;
    boost::asio::post(loop.Context(), [&] { done.set_value(); });
    done.get_future().get();
  }
  EXPECT_TRUE(runners.RunningCalls().empty());
  runners.Stop();
  EXPECT_EQ(loop.Runners(), 0u);
}

// Each burst of blocked calls brings a stand-in for every call beyond the
// first. Once the calls are over and the stand-ins have had nothing to do
// for their idle time, they end, and the next burst brings as many again.
TEST(LoopRunners, StandInsEndOnceIdleForTheirTime) {
  // One for each burst: a woken call may still be leaving its gate when the others have ended.
  Gate gates[2];
  Count started[2];
  IoLoop loop;
  LoopRunners runners({&loop}, {3, milliseconds(50)});
  runners.Start();
  const std::size_t atRest = ProcessThreads();
  for (int burst = 0; burst < 2; ++burst) {
    SCOPED_TRACE(burst);
    ASSERT_TRUE(BlockCalls(loop, 4, gates[burst], started[burst])) << "no thread came for a blocked call";
    EXPECT_EQ(runners.Threads(), 4u);
    EXPECT_EQ(ProcessThreads(), atRest + 3);
    gates[burst].Open();
    EXPECT_TRUE(Await([&] { return runners.Threads() == 1; })) << runners.Threads() << " threads";
    EXPECT_TRUE(Await([&] { return ProcessThreads() == atRest; })) << ProcessThreads() - atRest << " more threads";
  }
  runners.Stop();
}

// With room for one stand-in: one call blocks the loop's own thread, a slow
// one the stand-in, and a handler posted meanwhile waits until the slow
// call is over. Had another stand-in come, it would have run at once.
TEST(LoopRunners, NoMoreStandInsRunThanAllowed) {
  Gate gate;
  Count started;
  IoLoop loop;
  LoopRunners runners({&loop}, {1, LoopRunners::kIdleTime});
  runners.Start();
  ASSERT_TRUE(BlockCalls(loop, 1, gate, started));
  std::atomic<bool> slowCallOver{false};
  boost::asio::post(loop.Context(), [&] {
    LoopRunners::Call call(loop, "GET", "/slow");
    started.Add();
    std::this_thread::sleep_for(milliseconds(300));
    slowCallOver = true;
  });
  ASSERT_TRUE(started.AwaitAtLeast(2));
  std::promise<bool> ranAfterTheSlowCall;
  boost::asio::post(loop.Context(), [&] { ranAfterTheSlowCall.set_value(slowCallOver); });
  EXPECT_TRUE(ranAfterTheSlowCall.get_future().get());
  EXPECT_EQ(runners.Threads(), 2u);
  gate.Open();
  runners.Stop();
}

}  // namespace
}  // namespace tarvex::host
