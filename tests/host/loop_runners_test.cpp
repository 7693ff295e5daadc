#include "host/loop_runners.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::host {
namespace {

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

TEST(LoopRunners, AnotherThreadRunsTheLoopWhileItsCallBlocks) {
  IoLoop loop;
  LoopRunners runners({&loop});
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

}  // namespace
}  // namespace tarvex::host
