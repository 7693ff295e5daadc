// The fault sweep. For each operation (loading the module, a Default request,
// also one whose record outgrows the fixed area, a request answered with an
// error page, a POST) every call the module makes through the system-call
// table fails in turn: the first, then the second, and so on until the
// operation no longer reaches the failing call; once (later calls succeed)
// and for good (every later call fails too).
// At every step the answer must be one a server can live with, nothing may
// stay allocated or open, and no exception may get out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/entry_points.h"
#include "platform/error_codes.h"
#include "platform/fault_injection.h"
#include "service/tarvex_extension.h"
#include "tests/platform/registry_fixture.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/command_map_teardown.h"
#include "tests/support/host_double.h"

namespace tarvex::testing {
namespace {

using platform::FaultInjector;
using platform::FaultPoint;
using platform::SysCalls;

constexpr FaultPoint kPoints[] = {
    FaultPoint::FileOpen,      FaultPoint::FileRead,     FaultPoint::FileClose,  FaultPoint::RegistryOpen,
    FaultPoint::RegistryQuery, FaultPoint::RegistryClose, FaultPoint::HeapAllocate, FaultPoint::HeapResize,
    FaultPoint::LockCreate,    FaultPoint::OperatorNew,
};
constexpr const char* kPointNames[] = {
    "fileOpen",      "fileRead",     "fileClose",    "registryOpen", "registryQuery",
    "registryClose", "heapAllocate", "heapResize",   "lockCreate",   "operatorNew",
};
constexpr std::size_t kPointCount = std::size(kPoints);
static_assert(std::size(kPointNames) == kPointCount);

constexpr std::uint32_t kInjectedError = platform::kErrorGenFailure;

// ------------------------------------------------------------ the ledger

// What the module holds of the system: blocks, handles and locks.
struct Holdings {
  long blocks = 0;      // operator new
  long heapBlocks = 0;  // the C runtime heap
  long files = 0;
  long keys = 0;
  long locks = 0;

  bool operator==(const Holdings& o) const {
    return blocks == o.blocks && heapBlocks == o.heapBlocks && files == o.files && keys == o.keys &&
           locks == o.locks;
  }
};

Holdings held;
const SysCalls* beneath = nullptr;

void* CountNew(std::size_t size) {
  void* block = beneath->operatorNew(size);
  if (block != nullptr) ++held.blocks;
  return block;
}
void CountDelete(void* block) {
  --held.blocks;
  beneath->operatorDelete(block);
}
void* CountHeapAllocate(std::size_t size) {
  void* block = beneath->heapAllocate(size);
  if (block != nullptr) ++held.heapBlocks;
  return block;
}
void* CountHeapResize(void* block, std::size_t size) {
  void* resized = beneath->heapResize(block, size);
  if (resized != nullptr && block == nullptr) ++held.heapBlocks;
  return resized;
}
void CountHeapFree(void* block) {
  if (block != nullptr) --held.heapBlocks;
  beneath->heapFree(block);
}
std::uint32_t CountFileOpen(const char* path, platform::FileHandle* file, std::uint64_t* size) {
  const std::uint32_t error = beneath->fileOpen(path, file, size);
  if (error == 0) ++held.files;
  return error;
}
std::uint32_t CountFileClose(platform::FileHandle file) {
  --held.files;  // released even when the close reports a failure
  return beneath->fileClose(file);
}
std::uint32_t CountRegistryOpen(const char* subKey, platform::RegistryKey* key) {
  const std::uint32_t error = beneath->registryOpen(subKey, key);
  if (error == 0) ++held.keys;
  return error;
}
std::uint32_t CountRegistryClose(platform::RegistryKey key) {
  --held.keys;
  return beneath->registryClose(key);
}
platform::LockState* CountLockCreate() {
  platform::LockState* lock = beneath->lockCreate();
  if (lock != nullptr) ++held.locks;
  return lock;
}
void CountLockDestroy(platform::LockState* lock) {
  if (lock != nullptr) --held.locks;
  beneath->lockDestroy(lock);
}

// Counts, for the life of the test, what is taken and given back through
// the table.
class Ledger {
 public:
  Ledger() {
    beneath = &scope_.Saved();
    SysCalls& table = platform::Sys();
    table.operatorNew = CountNew;
    table.operatorDelete = CountDelete;
    table.heapAllocate = CountHeapAllocate;
    table.heapResize = CountHeapResize;
    table.heapFree = CountHeapFree;
    table.fileOpen = CountFileOpen;
    table.fileClose = CountFileClose;
    table.registryOpen = CountRegistryOpen;
    table.registryClose = CountRegistryClose;
    table.lockCreate = CountLockCreate;
    table.lockDestroy = CountLockDestroy;
  }
  ~Ledger() { beneath = nullptr; }
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

 private:
  platform::ScopedSysCalls scope_;
};

// ------------------------------------------------------------ the host

// The host's callbacks stand outside the module: no injector counts or
// fails what they do.
struct OutsideTheModule {
  static inline decltype(EXTENSION_CONTROL_BLOCK::GetServerVariable) getServerVariable = nullptr;
  static inline decltype(EXTENSION_CONTROL_BLOCK::WriteClient) writeClient = nullptr;
  static inline decltype(EXTENSION_CONTROL_BLOCK::ReadClient) readClient = nullptr;
  static inline decltype(EXTENSION_CONTROL_BLOCK::ServerSupportFunction) serverSupportFunction = nullptr;

  static BOOL TARVEX_WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size) {
    platform::FaultPause pause;
    return getServerVariable(conn, name, buffer, size);
  }
  static BOOL TARVEX_WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD size, DWORD reserved) {
    platform::FaultPause pause;
    return writeClient(conn, buffer, size, reserved);
  }
  static BOOL TARVEX_WINAPI ReadClient(HCONN conn, LPVOID buffer, LPDWORD size) {
    platform::FaultPause pause;
    return readClient(conn, buffer, size);
  }
  static BOOL TARVEX_WINAPI ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size,
                                                  LPDWORD type) {
    platform::FaultPause pause;
    return serverSupportFunction(conn, request, buffer, size, type);
  }

  static void Wrap(EXTENSION_CONTROL_BLOCK* block) {
    getServerVariable = block->GetServerVariable;
    writeClient = block->WriteClient;
    readClient = block->ReadClient;
    serverSupportFunction = block->ServerSupportFunction;
    block->GetServerVariable = GetServerVariable;
    block->WriteClient = WriteClient;
    block->ReadClient = ReadClient;
    block->ServerSupportFunction = ServerSupportFunction;
  }
};

// ------------------------------------------------------------ answers

struct Answer {
  DWORD result = 0;
  DWORD status = 0;
  int headerCalls = 0;
  std::optional<std::string> statusLine;
  std::optional<std::string> headerText;
  std::vector<std::string> writes;

  bool operator==(const Answer& o) const {
    return result == o.result && status == o.status && headerCalls == o.headerCalls &&
           statusLine == o.statusLine && headerText == o.headerText && writes == o.writes;
  }
};

Answer AnswerOf(const HostDouble& host) {
  return {host.result, host.StatusCode(), host.headerCalls, host.statusLine, host.headerText, host.writes};
}

// A server error with nothing sent: what the frame answers when memory runs
// out outside the dispatch.
bool IsSilentServerError(const Answer& a) {
  return a.result == HSE_STATUS_ERROR && a.status == 500 && a.headerCalls == 0 && a.writes.empty();
}

// A server error told by the status line and an empty header block alone:
// no stream could be made to hold a page.
bool IsBareServerError(const Answer& a) {
  return a.result == HSE_STATUS_ERROR && a.status == 500 && a.statusLine == std::string("500 Internal Server Error") &&
         a.headerText == std::string("\r\n") && a.writes.empty();
}

// The empty answer of a script that cannot be read.
bool IsEmptyAnswer(const Answer& a) {
  return a.result == HSE_STATUS_SUCCESS && a.status == 200 && a.statusLine == std::string("200 OK") &&
         a.headerText == std::string("\r\n") && a.writes.empty();
}

// ------------------------------------------------------------ operations

struct Operation {
  const char* name;
  bool load;         // the operation is the load itself; else a request after it
  HostRequest request;
  bool readsScript;  // a request that reaches the Default handler
};

HostRequest Get(const std::string& query) {
  HostRequest request;
  request.query = query;
  return request;
}

HostRequest Post(const std::string& query, const std::string& body) {
  HostRequest request;
  request.method = "POST";
  request.query = query;
  request.body = body;
  request.available = 5;  // the rest comes through ReadClient, in two pieces
  request.readPieces = {4};
  return request;
}

const Operation kOperations[] = {
    {"load", true, {}, false},
    {"Default request", false, Get("Default&program=menu.htm"), true},
    {"error page", false, Get("Default&nosuch=1"), false},
    {"POST", false, Post("Default", "program=menu.htm"), true},
    // A record longer than the handler's fixed area has an area of its own.
    {"Default request, long record", false, Get("Default&program=long.htm"), true},
};

struct Fault {
  FaultPoint point;
  int nth;  // 0: count only
  bool persistent;
};

// One run, judged. Its texts take no memory of their own, so that the run
// can be measured whole.
struct Outcome {
  bool fired = false;
  int calls[kPointCount] = {};
  const char* problem = nullptr;  // null: a sound outcome
  bool expected = false;          // the answer of a run without faults
  char answer[128] = "";
  Holdings before;
  Holdings after;
};

class FaultSweep : public ::testing::Test {
 protected:
  FaultSweep() : registry(kVirtualRootsKey, {{"/", root.Path() + ",,201"}}) {
    root.Write("scripts/menu.htm", "<object program=\"abc\"></object>");
    root.Write("scripts/long.htm", "program=\"" + std::string(2000, 'x') + "\"");
  }

  void SetUp() override {
    // First runs fill what lives for the whole process (code page tables and
    // the like), so that later runs are measured against a settled state.
    for (const Operation& op : kOperations) Run(op, {});
    for (std::size_t k = 0; k < std::size(kOperations); ++k) Run(kOperations[k], {}, &expected[k]);
    for (std::size_t k : {1, 3, 4}) {
      ASSERT_EQ(expected[k].headerText, std::string("Content-Type: application/live\r\n\r\n")) << kOperations[k].name;
      ASSERT_EQ(expected[k].writes.size(), 1u);
    }
    ASSERT_EQ(expected[2].status, 400u);
    // A read that fails ends the Default handler in an exception: the frame's
    // server-error page.
    Run(kOperations[1], {{FaultPoint::FileRead, 1, false}}, &serverErrorPage);
    ASSERT_EQ(serverErrorPage.status, 500u);
    ASSERT_EQ(serverErrorPage.statusLine, std::string("500 Internal Server Error"));
    ASSERT_EQ(serverErrorPage.headerText, std::string("Content-Type: text/html\r\n\r\n"));
    ASSERT_EQ(serverErrorPage.writes.size(), 1u);
  }

  // Runs the operation once with the given injectors live, and judges it;
  // keep receives the answer of a request.
  Outcome Run(const Operation& op, const std::vector<Fault>& faults, Answer* keep = nullptr) {
    Outcome out;
    out.before = held;
    if (op.load) {
      RunLoad(faults, out);
    } else {
      RunRequest(op, faults, out, keep);
    }
    out.after = held;
    if (out.problem == nullptr && !(out.after == out.before)) out.problem = "something stayed allocated or open";
    return out;
  }

  // The module's load: its static object, then GetExtensionVersion.
  void RunLoad(const std::vector<Fault>& faults, Outcome& out) {
    std::optional<CTarvexExtension> extension;
    HSE_VERSION_INFO version{};
    BOOL accepted = 0;
    {
      Armed armed(faults, out);
      extension.emplace();
      accepted = ::GetExtensionVersion(&version);
    }
    const std::string& webRoot = extension->WebRoot();
    std::snprintf(out.answer, sizeof out.answer, "GetExtensionVersion %d, web root \"%.60s\"", accepted,
                  webRoot.c_str());
    if (accepted) {
      if (version.dwExtensionVersion != 0x40000u || std::strcmp(version.lpszExtensionDesc, "tarvex Extension") != 0) {
        out.problem = "accepted with a wrong version record";
      } else if (webRoot == root.Path()) {
        out.expected = true;
      } else if (webRoot != kWebRootFallback) {
        out.problem = "accepted with a web root that is neither the registry's nor the fallback";
      }
    } else if (registeredExtension != nullptr) {
      out.problem = "declined although construction was finished";
    }
    extension.reset();
    ReleasePreparedLists(CTarvexExtension::commandMap);
  }

  void RunRequest(const Operation& op, const std::vector<Fault>& faults, Outcome& out, Answer* keep) {
    const std::size_t index = static_cast<std::size_t>(&op - kOperations);
    {
      HostDouble host(op.request);
      OutsideTheModule::Wrap(host.Ecb());
      std::optional<CTarvexExtension> extension(std::in_place);
      bool escaped = false;
      {
        Armed armed(faults, out);
        try {
          host.result = ::HttpExtensionProc(host.Ecb());
        } catch (...) {
          escaped = true;
        }
      }
      const Answer answer = AnswerOf(host);
      std::snprintf(out.answer, sizeof out.answer, "result %u, status %u, %d header calls, %zu writes",
                    static_cast<unsigned>(answer.result), static_cast<unsigned>(answer.status), answer.headerCalls,
                    answer.writes.size());
      out.expected = answer == expected[index];
      if (escaped) {
        out.problem = "an exception left the exported HttpExtensionProc";
      } else if (registeredExtension == nullptr) {
        out.problem = "the load failed without a fault";
      } else if (!out.expected && !(answer == serverErrorPage) && !IsSilentServerError(answer) &&
                 !IsBareServerError(answer) && !(op.readsScript && IsEmptyAnswer(answer))) {
        out.problem = "an answer that is none of the sound ones";
      }
      if (keep != nullptr) *keep = answer;
      extension.reset();
      ReleasePreparedLists(CTarvexExtension::commandMap);
    }
  }

  // The injectors of one run; they note what happened when they go.
  class Armed {
   public:
    Armed(const std::vector<Fault>& faults, Outcome& out) : out_(out) {
      for (const Fault& f : faults) injectors_[static_cast<int>(f.point)].emplace(f.point, f.nth, kInjectedError, f.persistent);
    }
    ~Armed() {
      for (std::size_t k = 0; k < kPointCount; ++k) {
        if (!injectors_[k]) continue;
        out_.calls[k] = injectors_[k]->Calls();
        out_.fired = out_.fired || injectors_[k]->Fired();
        injectors_[k].reset();
      }
    }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

   private:
    Outcome& out_;
    std::optional<FaultInjector> injectors_[kPointCount];
  };

  TempDir root;
  RegistryFixture registry;
  Ledger ledger;
  Answer expected[std::size(kOperations)];
  Answer serverErrorPage;
};

std::string Describe(const Outcome& o) {
  std::string text = o.answer;
  text += "; held before/after: blocks " + std::to_string(o.before.blocks) + "/" + std::to_string(o.after.blocks) +
          ", heap " + std::to_string(o.before.heapBlocks) + "/" + std::to_string(o.after.heapBlocks) + ", files " +
          std::to_string(o.before.files) + "/" + std::to_string(o.after.files) + ", keys " +
          std::to_string(o.before.keys) + "/" + std::to_string(o.after.keys) + ", locks " +
          std::to_string(o.before.locks) + "/" + std::to_string(o.after.locks);
  return text;
}

TEST_F(FaultSweep, EveryCallFailsInTurn) {
  for (const Operation& op : kOperations) {
    // The entries the operation reaches.
    std::vector<Fault> counting;
    for (FaultPoint point : kPoints) counting.push_back({point, 0, false});
    const Outcome counted = Run(op, counting);
    ASSERT_EQ(counted.problem, nullptr) << op.name << ": " << Describe(counted);
    ASSERT_TRUE(counted.expected) << op.name;
    EXPECT_GT(counted.calls[static_cast<int>(FaultPoint::OperatorNew)], 0) << op.name << ": operator new not routed";
    if (op.load) {
      EXPECT_GT(counted.calls[static_cast<int>(FaultPoint::LockCreate)], 0);
    }

    std::string summary;
    int total = 0;
    for (std::size_t k = 0; k < kPointCount; ++k) {
      if (counted.calls[k] == 0) continue;
      int steps = 0;
      for (bool persistent : {false, true}) {
        for (int nth = 1;; ++nth) {
          const Outcome o = Run(op, {{kPoints[k], nth, persistent}});
          if (o.problem != nullptr) {
            ADD_FAILURE() << op.name << ", " << kPointNames[k] << (persistent ? " failing from call " : " failing call ")
                          << nth << ": " << o.problem << "; " << Describe(o);
          }
          if (!o.fired) {
            // The operation no longer reaches the failing call: it must succeed.
            EXPECT_TRUE(o.expected) << op.name << ", " << kPointNames[k] << " past call " << nth - 1;
            break;
          }
          ++steps;
        }
      }
      total += steps;
      summary += std::string(summary.empty() ? "" : ", ") + kPointNames[k] + " " + std::to_string(steps);
    }
    std::printf("fault sweep, %s: %d steps (%s)\n", op.name, total, summary.c_str());
  }
}

}  // namespace
}  // namespace tarvex::testing
