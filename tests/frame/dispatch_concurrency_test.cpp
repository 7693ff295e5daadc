// These tests send the first dispatches of a command on many threads at once:
// its names list must be prepared once, and every call must get its own
// arguments.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "frame/command_binding.h"
#include "frame/entry_points.h"
#include "tests/support/host_double.h"

namespace tarvex::testing {
namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 40;

// What the handler saw for one request.
struct Seen {
  int calls = 0;
  std::string id;
  std::string tag;
  const char* tagAt = nullptr;
};

// Each thread's record, found by its request's connection. A thread_local
// would do, but the 64-bit mingw-w64 runtime's emulated thread-local storage
// has been seen to hand two threads one object under load, which made this
// test fail while the frame did nothing wrong. Each thread fills its slot
// before the threads start together, and only reads the others' after that.
struct Slot {
  const void* connection = nullptr;
  Seen seen;
};
Slot slots[kThreads];

Seen* SeenFor(const void* connection) {
  for (Slot& slot : slots)
    if (slot.connection == connection) return &slot.seen;
  return nullptr;
}

// No state of its own: every request runs on the object at the same time.
class CStressExtension : public CServerExtension {
 public:
  CStressExtension() : CServerExtension('&') {}
  const CommandMap* GetCommandMap() override { return &commandMap; }
  void Stress(CRequestContext& context, const char* id, const char* tag) {
    Seen* seen = SeenFor(context.controlBlock->ConnID);
    if (seen == nullptr) return;  // a request of no thread: its answer shows no call
    ++seen->calls;
    seen->id = id;
    seen->tag = tag;
    seen->tagAt = tag;
  }
  static const CommandMap commandMap;
};

TARVEX_CONSTINIT CommandMapEntry stressEntries[] = {
    CommandEntry<&CStressExtension::Stress>("Stress"),
    ArgumentNames("id tag='shared+tag'"),
};

}  // namespace

TARVEX_CONSTINIT const CommandMap CStressExtension::commandMap{&EntryCountOf<stressEntries>,
                                                              &CServerExtension::commandMap, stressEntries};

namespace {

struct Answer {
  DWORD result = 0;
  DWORD status = 0;
  Seen seen;
};

TEST(DispatchConcurrency, FirstDispatchesOnSixteenThreads) {
  CStressExtension extension;
  CommandMapEntry& names = stressEntries[1];
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ReleaseArgumentList(names);  // the command has never been dispatched
    std::atomic<int> waiting{kThreads};
    std::vector<Answer> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&waiting, &answers, t] {
        // Even threads name their argument, odd ones pass it by position
        // and give the other one too.
        const std::string id = std::to_string(t);
        HostRequest request;
        request.query = t % 2 == 0 ? "Stress&id=" + id : "Stress&" + id + "&tag=own+" + id;
        HostDouble host(request);
        slots[t] = {host.Ecb()->ConnID, {}};
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        host.Call(&::HttpExtensionProc);
        answers[t] = {host.result, host.StatusCode(), slots[t].seen};
      });
    }
    for (std::thread& thread : threads) thread.join();

    ASSERT_NE(names.preparedList, nullptr);
    const char* sharedTag = names.preparedList->names[1].defaultText;
    for (int t = 0; t < kThreads; ++t) {
      SCOPED_TRACE(t);
      const Answer& answer = answers[t];
      EXPECT_EQ(answer.result, HSE_STATUS_SUCCESS);
      EXPECT_EQ(answer.status, 200u);
      EXPECT_EQ(answer.seen.calls, 1);
      EXPECT_EQ(answer.seen.id, std::to_string(t));
      if (t % 2 == 0) {
        EXPECT_EQ(answer.seen.tag, "shared tag");
        EXPECT_EQ(answer.seen.tagAt, sharedTag);  // the one list every call used
      } else {
        EXPECT_EQ(answer.seen.tag, "own " + std::to_string(t));
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::testing
