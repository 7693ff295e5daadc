// These tests make platform calls fail on purpose
// (platform/fault_injection.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/error_codes.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "tests/platform/platform_calls.h"
#include "tests/platform/registry_fixture.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::platform {
namespace {

using testing::kTestKey;
using testing::Query;
using testing::QueryResult;
using testing::ReadAll;
using testing::ReadOutcome;
using testing::RegistryFixture;
using testing::TempDir;

// Raises the failing call step by step until the operation no longer reaches
// it: each step must fail exactly there, and the last one must succeed.
TEST(FaultInjector, CountdownOverOpenReadClose) {
  TempDir dir;
  std::string path = dir.Write("script.htm", "abcde");
  constexpr std::uint32_t kInjected = kErrorIoDevice;
  struct Case {
    FaultPoint point;
    ReadOutcome::Step step;
    int calls;  // how often reading the file makes that call
  };
  // Pieces of 2 bytes: "ab", "cd", "e", then nothing.
  const Case cases[] = {
      {FaultPoint::FileOpen, ReadOutcome::kOpen, 1},
      {FaultPoint::FileRead, ReadOutcome::kRead, 4},
      {FaultPoint::FileClose, ReadOutcome::kClose, 1},
  };
  for (const Case& c : cases) {
    int failures = 0;
    for (int nth = 1; nth < 20; ++nth) {
      SCOPED_TRACE(::testing::Message() << "point " << static_cast<int>(c.point) << " nth " << nth);
      FaultInjector inject(c.point, nth, kInjected);
      ReadOutcome outcome = ReadAll(path, 2);
      if (!inject.Fired()) {
        EXPECT_EQ(outcome.error, kErrorSuccess);
        EXPECT_EQ(outcome.content, "abcde");
        EXPECT_EQ(inject.Calls(), c.calls);
        break;
      }
      ++failures;
      EXPECT_EQ(outcome.failedAt, c.step);
      EXPECT_EQ(outcome.error, kInjected);
      EXPECT_EQ(inject.Calls(), nth);  // the operation stops at the failure
    }
    EXPECT_EQ(failures, c.calls);
  }
  // Every injector restored its entry.
  EXPECT_EQ(Sys().fileOpen, DefaultSysCalls().fileOpen);
  EXPECT_EQ(Sys().fileRead, DefaultSysCalls().fileRead);
  EXPECT_EQ(Sys().fileClose, DefaultSysCalls().fileClose);
}

TEST(FaultInjector, PersistentHeapFailure) {
  void* first = nullptr;
  {
    FaultInjector inject(FaultPoint::HeapAllocate, 2, 0, true);
    first = HeapAllocate(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(HeapAllocate(8), nullptr);
    EXPECT_EQ(HeapAllocate(8), nullptr);
    EXPECT_EQ(inject.Calls(), 3);
  }
  void* after = HeapAllocate(8);
  EXPECT_NE(after, nullptr);
  HeapFree(after);
  HeapFree(first);
}

TEST(FaultInjector, FailedResizeKeepsTheBlock) {
  auto* block = static_cast<char*>(HeapAllocate(4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abc", 4);
  {
    FaultInjector inject(FaultPoint::HeapResize, 1, 0);
    EXPECT_EQ(HeapResize(block, 4096), nullptr);
  }
  EXPECT_STREQ(block, "abc");
  HeapFree(block);
}

TEST(FaultInjector, RegistryFailuresAndStacking) {
  RegistryFixture fixture(kTestKey, {{"v", "x"}});
  FaultInjector query(FaultPoint::RegistryQuery, 1, kErrorMoreData);
  FaultInjector close(FaultPoint::RegistryClose, 1, kErrorInvalidHandle);
  FaultInjector counting(FaultPoint::RegistryOpen, 0, 0);  // counts only
  EXPECT_THROW(FaultInjector(FaultPoint::RegistryQuery, 1, 0), std::logic_error);

  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen(kTestKey, &key), kErrorSuccess);
  EXPECT_EQ(Query(key, "v", 255).status, kErrorMoreData);
  EXPECT_EQ(Query(key, "v", 255).text, "x");  // only the first query fails
  EXPECT_EQ(RegistryClose(key), kErrorInvalidHandle);
  EXPECT_EQ(counting.Calls(), 1);
  EXPECT_FALSE(counting.Fired());
}

// Lock creation fails like an allocation; a pause hides its thread's calls
// from the live injectors, which neither count nor fail them.
TEST(FaultInjector, LockCreationAndPauses) {
  FaultInjector inject(FaultPoint::LockCreate, 2, 0);
  LockState* first = LockCreate();
  EXPECT_NE(first, nullptr);
  {
    FaultPause pause;
    LockState* paused = LockCreate();
    EXPECT_NE(paused, nullptr);
    LockDestroy(paused);
  }
  EXPECT_EQ(inject.Calls(), 1);
  EXPECT_EQ(LockCreate(), nullptr);
  LockDestroy(first);
  LockDestroy(nullptr);
}

TEST(FaultInjector, ScopedReplacementWithAnEffectOfItsOwn) {
  {
    ScopedSysCalls scope;
    Sys().fileRead = [](FileHandle, void* buffer, std::uint32_t, std::uint32_t* bytesRead) -> std::uint32_t {
      std::memcpy(buffer, "Q", 1);
      *bytesRead = 1;
      return kErrorSharingViolation;
    };
    std::uint32_t count = 0;
    char byte = 0;
    EXPECT_EQ(FileRead(nullptr, &byte, 1, &count), kErrorSharingViolation);
    EXPECT_EQ(byte, 'Q');
    EXPECT_EQ(count, 1u);
  }
  EXPECT_EQ(Sys().fileRead, DefaultSysCalls().fileRead);
}

}  // namespace
}  // namespace tarvex::platform
