#include "host/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace tarvex::host {
namespace {

TEST(WorkerPool, RunsJobsOnItsOwnThreadsAtOnce) {
  WorkerPool pool(3);
  std::mutex mutex;
  std::condition_variable allIn;
  int inside = 0;
  bool released = false;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.Post([&] {
      std::unique_lock<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++inside;
      allIn.notify_all();
      // Holds its thread until all three jobs are in: only three threads get them there.
      allIn.wait(lock, [&] { return released || inside == 3; });
    }));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(allIn.wait_for(lock, std::chrono::seconds(20), [&] { return inside == 3; }));
    released = true;
    allIn.notify_all();
  }
  pool.Stop();
  EXPECT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerPool, StopRunsWhatIsQueuedAndThenRefusesJobs) {
  std::atomic<int> done{0};
  WorkerPool pool(1);
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(pool.Post([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++done;
    }));
  pool.Stop();
  EXPECT_EQ(done, 20);
  EXPECT_FALSE(pool.Post([&] { ++done; }));
  pool.Stop();
  EXPECT_EQ(done, 20);
}

}  // namespace
}  // namespace tarvex::host
