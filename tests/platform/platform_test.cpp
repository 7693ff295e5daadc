// The platform layer's behaviour, the same on Windows and on the POSIX
// stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/error_codes.h"
#include "platform/error_mode.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_error.h"
#include "platform/lock.h"
#include "platform/memory.h"
#include "platform/module_startup.h"
#include "platform/registry.h"
#include "platform/string_resources.h"
#include "platform/text_compare.h"
#include "tests/platform/registry_fixture.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::platform {
namespace {

using testing::RegistryFixture;
using testing::TempDir;

// ---------------------------------------------------------------- locks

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

// ------------------------------------------------------------- registry

constexpr char kVirtualRoots[] = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
constexpr char kTestKey[] = "SOFTWARE\\tarvex-test\\Platform";

struct QueryResult {
  std::uint32_t status;
  std::uint32_t size;
  std::string text;
};

QueryResult Query(RegistryKey key, const char* name, std::uint32_t room) {
  char data[1024] = {};
  std::uint32_t size = room;
  std::uint32_t status = RegistryQuery(key, name, data, &size);
  return {status, size, status == 0 ? std::string(data) : std::string()};
}

TEST(Registry, ReadsTheWebRootValue) {
  RegistryFixture fixture(kVirtualRoots, {{"/", "C:\\web,,201"}});
  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen(kVirtualRoots, &key), kErrorSuccess);
  QueryResult result = Query(key, "/", 255);
  EXPECT_EQ(result.status, kErrorSuccess);
  EXPECT_EQ(result.text, "C:\\web,,201");
  EXPECT_EQ(result.size, 12u);  // the text and its NUL
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

TEST(Registry, MatchesNamesWithoutRegardToCase) {
  RegistryFixture fixture(kTestKey, {{"Root", "D:\\Site"}});
  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen("software\\TARVEX-TEST\\platform", &key), kErrorSuccess);
  EXPECT_EQ(Query(key, "rOOT", 255).text, "D:\\Site");
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

TEST(Registry, QueryKeepsToTheCallersSize) {
  const std::string fits(254, 'f');
  const std::string tooLong(255, 'l');
  RegistryFixture fixture(kTestKey, {{"fits", fits}, {"long", tooLong}});
  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen(kTestKey, &key), kErrorSuccess);

  QueryResult read = Query(key, "fits", 255);
  EXPECT_EQ(read.status, kErrorSuccess);
  EXPECT_EQ(read.size, 255u);
  EXPECT_EQ(read.text, fits);

  QueryResult refused = Query(key, "long", 255);
  EXPECT_EQ(refused.status, kErrorMoreData);
  EXPECT_EQ(refused.size, 256u);  // what it would need

  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

TEST(Registry, MissingKeyOrValueFails) {
  RegistryFixture fixture(kTestKey, {{"present", "x"}});
  RegistryKey key = nullptr;
  EXPECT_EQ(RegistryOpen("SOFTWARE\\tarvex-test\\NoSuchKey", &key), kErrorFileNotFound);

  ASSERT_EQ(RegistryOpen(kTestKey, &key), kErrorSuccess);
  EXPECT_EQ(Query(key, "absent", 255).status, kErrorFileNotFound);
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

TEST(Registry, SystemMessages) {
  std::string notFound = SystemMessage(kErrorFileNotFound);
  EXPECT_FALSE(notFound.empty());
  EXPECT_EQ(notFound.substr(notFound.size() >= 2 ? notFound.size() - 2 : 0), "\r\n");
  EXPECT_EQ(SystemMessage(0x2000ABCDu), "");  // a customer code: the system has no text
}

// ---------------------------------------------------------------- files

struct ReadOutcome {
  enum Step { kDone, kOpen, kRead, kClose } failedAt;
  std::uint32_t error;
  std::string content;
};

// Open, read in pieces of `chunk` bytes until nothing comes, close, always
// closing what was opened.
ReadOutcome ReadAll(const std::string& path, std::uint32_t chunk = 65535) {
  ReadOutcome outcome{ReadOutcome::kDone, 0, {}};
  FileHandle file = nullptr;
  if ((outcome.error = FileOpen(path.c_str(), &file)) != 0) {
    outcome.failedAt = ReadOutcome::kOpen;
    return outcome;
  }
  std::vector<char> buffer(chunk);
  std::uint32_t count = 0;
  while ((outcome.error = FileRead(file, buffer.data(), chunk, &count)) == 0 && count > 0) {
    outcome.content.append(buffer.data(), count);
  }
  if (outcome.error != 0) outcome.failedAt = ReadOutcome::kRead;
  std::uint32_t closed = FileClose(file);
  if (outcome.error == 0 && closed != 0) {
    outcome.error = closed;
    outcome.failedAt = ReadOutcome::kClose;
  }
  return outcome;
}

TEST(File, ReadsAFileWholeInPieces) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 150000; ++i) content += static_cast<char>(i * 7 % 256);  // NULs included
  std::string path = dir.Write("big.bin", content);
  ReadOutcome outcome = ReadAll(path);
  EXPECT_EQ(outcome.error, kErrorSuccess);
  EXPECT_TRUE(outcome.content == content);
  EXPECT_EQ(ReadAll(dir.Write("empty.txt", "")).content, "");
}

TEST(File, AcceptsEitherSeparator) {
  TempDir dir;
  dir.Write("sub/script.htm", "program=\"x\"");
  const std::string paths[] = {
      dir.Path() + "\\sub\\script.htm",
      dir.Path() + "/sub/script.htm",
      dir.Path() + "/sub\\script.htm",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ReadOutcome outcome = ReadAll(path);
    EXPECT_EQ(outcome.error, kErrorSuccess);
    EXPECT_EQ(outcome.content, "program=\"x\"");
  }
}

TEST(File, OpensOnlyExistingRegularFiles) {
  TempDir dir;
  dir.Write("sub/file.txt", "x");
  FileHandle file = nullptr;
  EXPECT_EQ(FileOpen((dir.Path() + "/missing.htm").c_str(), &file), kErrorFileNotFound);
  EXPECT_EQ(FileOpen((dir.Path() + "/sub").c_str(), &file), kErrorAccessDenied);
  EXPECT_EQ(FileOpen(dir.Path().c_str(), &file), kErrorAccessDenied);
}

// The open reports the size the reader sizes its content by.
TEST(File, OpenReportsTheSize) {
  TempDir dir;
  for (std::size_t length : {0u, 1u, 65535u, 65536u, 200001u}) {
    SCOPED_TRACE(length);
    const std::string path = dir.Write("sized.htm", std::string(length, 'z'));
    FileHandle file = nullptr;
    std::uint64_t size = 12345;
    ASSERT_EQ(FileOpen(path.c_str(), &file, &size), kErrorSuccess);
    EXPECT_EQ(size, length);
    EXPECT_EQ(FileClose(file), kErrorSuccess);
  }
}

TEST(File, ReadersShareAFile) {
  TempDir dir;
  std::string path = dir.Write("shared.htm", "abc");
  FileHandle first = nullptr;
  FileHandle second = nullptr;
  ASSERT_EQ(FileOpen(path.c_str(), &first), kErrorSuccess);
  EXPECT_EQ(FileOpen(path.c_str(), &second), kErrorSuccess);
  EXPECT_EQ(FileClose(second), kErrorSuccess);
  EXPECT_EQ(FileClose(first), kErrorSuccess);
}

// ------------------------------------------------------ string resources

TEST(StringResources, HoldsTheModuleTexts) {
  struct Case {
    std::uint32_t id;
    const char* text;
  };
  const Case cases[] = {
      {102, "tarvex Extension"},
      {62161, "<HEAD><TITLE>HTTP Error %d</TITLE></HEAD>"},
      {62162, "<BODY><H1>HTTP Error %d: No message available</H1></BODY>\r\n"},
      {62163,
       "<BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this server didn't understand.<br>Request: "
       "%s\r\n"},
      {62164,
       "<BODY><H1>AUTH REQUIRED</H1><P>Browser not authentication-capable or authentication failed.</BODY>\r\n"},
      {62165,
       "<BODY><H1>FORBIDDEN</H1><P>Your client does not have permission to get this URL from the server."
       "</BODY>\r\n"},
      {62166, "<BODY><H1>NOT FOUND</H1><P>The requested URL was not found on this server.</BODY>\r\n"},
      {62167,
       "<BODY><H1>SERVER ERROR</H1>The server encountered an internal error or misconfiguration and was unable to "
       "complete your request.</BODY>\r\n"},
      {62168,
       "<BODY><H1>NOT IMPLEMENTED</H1>The server is unable to perform the method <b>%s</b> at this time."
       "</BODY>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char buffer[256];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(LoadResourceString(c.id, buffer, sizeof buffer), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(StringResources, MissingNumberGivesNothing) {
  for (std::uint32_t id : {0u, 101u, 103u, 62160u, 62169u}) {
    SCOPED_TRACE(id);
    char buffer[64] = "untouched";
    EXPECT_EQ(LoadResourceString(id, buffer, sizeof buffer), 0);
  }
}

TEST(StringResources, CutsAtTheBufferSize) {
  char buffer[16];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(LoadResourceString(102, buffer, 5), 4);
  EXPECT_STREQ(buffer, "tarv");
  EXPECT_EQ(buffer[5], 'X');  // nothing written past the stated size

  EXPECT_EQ(LoadResourceString(102, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
}

// ------------------------------------------------------------ code page

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(UseCodePageForTesting(saved_)); }
  std::uint32_t saved_ = AnsiCodePage().id;
};

struct LeadCase {
  unsigned char byte;
  bool lead;
};

void ExpectLeadBytes(std::uint32_t codePage, const std::vector<LeadCase>& cases) {
  ASSERT_TRUE(UseCodePageForTesting(codePage));
  EXPECT_EQ(AnsiCodePage().id, codePage);
  for (const LeadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << codePage << " byte 0x" << std::hex << int{c.byte});
    EXPECT_EQ(IsLeadByte(c.byte), c.lead);
  }
}

TEST_F(CodePageTest, ShiftJisLeadBytes) {
  ExpectLeadBytes(932, {{0x00, false}, {0x41, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                        {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}, {0xFF, false}});
}

TEST_F(CodePageTest, KoreanLeadBytes) {
  ExpectLeadBytes(949, {{0x41, false}, {0x80, false}, {0x81, true}, {0xA1, true}, {0xFE, true}, {0xFF, false}});
}

TEST_F(CodePageTest, WesternHasNoLeadBytes) {
  ASSERT_TRUE(UseCodePageForTesting(1252));
  for (int byte = 0; byte < 256; ++byte) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(byte))) << byte;
}

TEST_F(CodePageTest, UnknownCodePageChangesNothing) {
  ASSERT_TRUE(UseCodePageForTesting(932));
  EXPECT_FALSE(UseCodePageForTesting(12345));
  EXPECT_EQ(AnsiCodePage().id, 932u);
  EXPECT_TRUE(IsLeadByte(0x81));
}

// -------------------------------------------------------- compare names

TEST(CompareNoCase, IgnoresCaseOfLetters) {
  struct Case {
    const char* left;
    const char* right;
    int sign;
  };
  const Case cases[] = {
      {"Default", "default", 0}, {"PROGRAM", "program", 0}, {"MfcISAPICommand", "MFCISAPICOMMAND", 0},
      {"", "", 0},               {"abc", "abd", -1},        {"abd", "ABC", 1},
      {"ab", "abc", -1},         {"abc", "", 1},            {"Default", "Defaults", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " / " << c.right);
    int result = CompareNoCase(c.left, c.right);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// Equality as Windows has it in code page 1252 (the suite's code page on
// both builds): by sort weights, not letter by letter.
TEST(CompareNoCase, EqualNamesAsWindowsSeesThem) {
  const struct {
    const char* left;
    const char* right;
    bool equal;
  } cases[] = {
      {"Def\xAD" "ault", "DEFAULT", true},  // the soft hyphen drops out
      {"\xC9t\xE9", "\xE9T\xC9", true},
      {"\xC6sop", "AESOP", true},
      {"Stra\xDF" "e", "STRASSE", true},
      {"G\xC9T", "GET", false},
      {"co-op", "coop", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " / " << c.right);
    EXPECT_EQ(CompareNoCase(c.left, c.right) == 0, c.equal);
  }
}

// ---------------------------------------- error mode and module start-up

TEST(ErrorMode, ModuleStartupAddsTheTwoFlags) {
  std::uint32_t saved = GetErrorMode();
  SetErrorMode(0);
  EXPECT_EQ(GetErrorMode(), 0u);
  ModuleStartup(nullptr);
  EXPECT_EQ(GetErrorMode(), 0x8001u);

  EXPECT_EQ(SetErrorMode(0x0002), 0x8001u);  // returns the previous mode
  ModuleStartup(nullptr);
  EXPECT_EQ(GetErrorMode(), 0x8003u);  // adds, keeps what was there

  // A null module handle leaves the texts where they were.
  char buffer[32];
  EXPECT_EQ(LoadResourceString(102, buffer, sizeof buffer), 16);
  SetErrorMode(saved);
}

TEST(HostError, RoundTrips) {
  for (std::uint32_t error : {std::uint32_t{10054}, 0u, kErrorInvalidParameter}) {
    SetLastHostError(error);
    EXPECT_EQ(LastHostError(), error);
  }
}

// ----------------------------------------------------------------- heap

TEST(Heap, ResizeKeepsTheContent) {
  auto* block = static_cast<char*>(HeapAllocate(16));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "0123456789abcde", 16);
  auto* grown = static_cast<char*>(HeapResize(block, 1 << 20));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "0123456789abcde");
  grown[(1 << 20) - 1] = 'z';
  HeapFree(grown);
}

// ------------------------------------------------------- fault injection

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
