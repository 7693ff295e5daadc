// These tests check critical sections (platform/lock.h).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/lock.h"

namespace tarvex::platform {
namespace {

TEST(Lock, ExcludesOtherThreads) {
  CriticalSection section;
  ASSERT_TRUE(section.Valid());
  constexpr int kThreads = 8;
  constexpr int kRounds = 5000;
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};
  long counter = 0;  // deliberately unsynchronised apart from the lock

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        LockHolder hold(section);
        if (inside.exchange(true)) ++overlaps;
        long seen = counter;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        counter = seen + 1;
        inside = false;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// The raw calls as the frame makes them: while one thread holds the lock
// another cannot be inside; once it is left the other gets in (a Leave that
// kept the lock would keep the join from returning). A lock whose creation
// ran out of memory (none) is destroyed without harm.
TEST(Lock, LeftOnOneThreadEnteredOnAnother) {
  LockState* lock = LockCreate();
  ASSERT_NE(lock, nullptr);
  LockEnter(lock);
  std::atomic<bool> entered{false};
  std::thread other([lock, &entered] {
    LockEnter(lock);
    entered = true;
    LockLeave(lock);
  });
  EXPECT_FALSE(entered.load());
  LockLeave(lock);
  other.join();
  EXPECT_TRUE(entered.load());
  LockDestroy(lock);
  LockDestroy(nullptr);
}

}  // namespace
}  // namespace tarvex::platform
