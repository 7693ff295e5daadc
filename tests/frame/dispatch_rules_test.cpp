// These tests check how DispatchCommand finds the command in the query text
// (by the explicit form, the separator, the first word or the default
// command), and the dispatches that end before a handler, end to end through
// the exported entry.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/frame/dispatch_recording.h"

namespace tarvex::testing {
namespace {

class CRuleExtension : public CRecordingExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  void One(CRequestContext&, const char* a) {
    ++handlerCalls;
    Note(a);
  }
  void Two(CRequestContext&, const char* a, const char* b) {
    ++handlerCalls;
    Note(a);
    Note(b);
  }
  void Throw(CRequestContext&, const char* reason) {
    ++handlerCalls;
    throw std::runtime_error(reason);
  }
  static const CommandMap commandMap;
};

TARVEX_CONSTINIT CommandMapEntry ruleEntries[] = {
    CommandEntry<&CRuleExtension::One>("One"),
    CommandEntry<&CRuleExtension::Two>("Two"),
    CommandEntry<&CRuleExtension::Throw>("Throw"),
    ArgumentNames("reason='on purpose'"),
    DefaultCommandEntry<&CRuleExtension::Two>("Two"),
};

// The same commands with One as the default command.
class COneDefaultExtension : public CRuleExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  static const CommandMap commandMap;
};

TARVEX_CONSTINIT CommandMapEntry oneDefaultEntries[] = {
    DefaultCommandEntry<&CRuleExtension::One>("anything"),
};

class CNoStreamExtension : public CRuleExtension {
 public:
  std::unique_ptr<CResponseStream> CreateResponseStream() override { return nullptr; }
};

}  // namespace

TARVEX_CONSTINIT const CommandMap CRuleExtension::commandMap{&EntryCountOf<ruleEntries>, &CServerExtension::commandMap,
                                                            ruleEntries};
TARVEX_CONSTINIT const CommandMap COneDefaultExtension::commandMap{&EntryCountOf<oneDefaultEntries>,
                                                                  &CRuleExtension::commandMap, oneDefaultEntries};

namespace {

struct Case {
  HostRequest request;
  DispatchResult result;
  std::vector<std::string> received;
};

void CheckCases(CRecordingExtension& extension, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.request.query + (c.request.method == "POST" ? " | " + c.request.body : ""));
    const DispatchRun run = Dispatch(extension, c.request);
    EXPECT_EQ(run.dispatched, c.result);
    EXPECT_EQ(run.handlerCalls, c.result == dispatchOk ? 1 : 0);
    EXPECT_EQ(run.received, c.received);
  }
}

TEST(DispatchRules, ExplicitCommand) {
  CRuleExtension extension;
  CheckCases(extension, {
      {Get("MfcISAPICommand=One&x"), dispatchOk, {"x"}},
      {Get("mfcisapicommand=one&x"), dispatchOk, {"x"}},
      {Get("MfcISAPICommand=Two&x&y"), dispatchOk, {"x", "y"}},
      {Get("MfcISAPICommand=One&"), dispatchBadArgumentCount, {}},
      {Get("MfcISAPICommand=One"), dispatchBadArgumentCount, {}},
      // Not found: every byte put back, then the other rules see the whole text.
      {Get("MfcISAPICommand=Nope&b"), dispatchOk, {"MfcISAPICommand=Nope", "b"}},
      {Get("MfcISAPICommand=&b"), dispatchOk, {"MfcISAPICommand=", "b"}},
      {Get("MfcISAPICommandX=One&x"), dispatchOk, {"MfcISAPICommandX=One", "x"}},
      {Post("Two", "MfcISAPICommand=Nope&x"), dispatchOk, {"MfcISAPICommand=Nope", "x"}},
      {Post("Nope", "MfcISAPICommand=One&x"), dispatchOk, {"x"}},
  });
}

TEST(DispatchRules, SeparatorAndFirstWord) {
  CRuleExtension extension;
  CheckCases(extension, {
      {Get("One&x"), dispatchOk, {"x"}},
      {Get("One?x"), dispatchOk, {"x"}},
      {Get("Two?x&y"), dispatchOk, {"x", "y"}},  // '?' in front of the delimiter separates
      {Get("One&x?y"), dispatchOk, {"x?y"}},     // behind it, it is text
      {Get("ONE&x"), dispatchOk, {"x"}},
      {Get("One&x&"), dispatchOk, {"x"}},
      {Get("One&&&x"), dispatchOk, {"x"}},
      {Get("One&x&&"), dispatchBadArgumentCount, {}},
      // An unknown first word is put back and becomes an argument.
      {Get("Three&a"), dispatchOk, {"Three", "a"}},
      // A first word holding '=' is an argument, not a name.
      {Get("One=1&x"), dispatchOk, {"One=1", "x"}},
      {Get("One&x=1"), dispatchOk, {"x=1"}},
  });
}

TEST(DispatchRules, QuestionMark) {
  COneDefaultExtension extension;
  CheckCases(extension, {
      {Get("Other?x"), dispatchOk, {"Other?x"}},
      {Get("hello?"), dispatchOk, {"hello"}},  // a trailing '?' is dropped
      {Get("?x"), dispatchOk, {"?x"}},
      {Get("?"), dispatchBadArgumentCount, {}},
      {Get("Two?"), dispatchBadArgumentCount, {}},
  });
}

TEST(DispatchRules, DefaultCommandIsFoundThroughTheBaseMap) {
  COneDefaultExtension extension;
  CheckCases(extension, {
      {Get("x"), dispatchOk, {"x"}},
      {Post("", "x"), dispatchOk, {"x"}},
      {Get("Two&x&y"), dispatchOk, {"x", "y"}},
      {Get("anything"), dispatchOk, {"anything"}},  // a default entry's name is no command
  });
}

// The extension with the frame's own GetCommandMap has no commands at all.
TEST(DispatchRules, ExtensionWithoutMap) {
  CRecordingExtension extension;
  for (const HostRequest& request : {Get("Default&program=x"), Get(""), Post("Default", "program=x")}) {
    SCOPED_TRACE(*request.query);
    const DispatchRun run = Dispatch(extension, request);
    EXPECT_EQ(run.dispatched, dispatchNoSuchCommand);
    EXPECT_EQ(run.status, 501u);
  }
}

TEST(DispatchRules, NoQueryText) {
  CRuleExtension extension;
  HostRequest request;
  request.query = std::nullopt;
  const DispatchRun run = Dispatch(extension, request);
  EXPECT_EQ(run.dispatched, dispatchNoSuchCommand);
  EXPECT_EQ(run.status, 501u);
  EXPECT_EQ(run.handlerCalls, 0);
}

TEST(DispatchRules, NoStreamLeavesTheTextAlone) {
  CNoStreamExtension extension;
  const DispatchRun run = Dispatch(extension, Get("One&x"));
  EXPECT_EQ(run.dispatched, dispatchNoStream);
  EXPECT_EQ(run.status, 204u);
  EXPECT_EQ(run.result, HSE_STATUS_ERROR);
  EXPECT_EQ(run.handlerCalls, 0);
  EXPECT_EQ(run.queryAfter, "One&x");
}

// An exception from a handler is a server error. The first Throw prepares the
// command's list under argumentListLock; the lock is free again afterwards,
// so another thread can take it to prepare the list anew (a lock still held
// would keep that thread from ever finishing).
TEST(DispatchRules, ThrowingHandler) {
  CRuleExtension extension;
  CommandMapEntry& names = ruleEntries[3];
  ReleaseArgumentList(names);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DispatchRun run = Dispatch(extension, Get("Throw"));
    EXPECT_EQ(run.dispatched, std::nullopt);
    EXPECT_EQ(run.handlerCalls, 1);
    EXPECT_EQ(run.status, 500u);
    EXPECT_EQ(run.result, HSE_STATUS_ERROR);
    EXPECT_NE(run.written.find("SERVER ERROR"), std::string::npos);
  }
  ASSERT_NE(names.preparedList, nullptr);

  ReleaseArgumentList(names);
  DispatchRun other{};
  std::thread([&] { other = Dispatch(extension, Get("Throw")); }).join();
  EXPECT_EQ(other.handlerCalls, 1);
  EXPECT_EQ(other.status, 500u);
  EXPECT_NE(names.preparedList, nullptr);
}

// Streams made on first use: the frame's own stream carries an error page as
// before, a handler that writes nothing costs no stream, and the class's
// CreateResponseStream is never asked (this one would refuse).
TEST(DispatchRules, StreamMadeOnFirstUse) {
  class CFirstUseExtension : public CRuleExtension {
   public:
    CFirstUseExtension() { streamCreation = streamOnFirstUse; }
    std::unique_ptr<CResponseStream> CreateResponseStream() override {
      ++created;
      return nullptr;
    }
    int created = 0;
  };
  CFirstUseExtension extension;
  const DispatchRun quiet = Dispatch(extension, Get("One&x"));
  EXPECT_EQ(quiet.dispatched, dispatchOk);
  EXPECT_EQ(quiet.result, HSE_STATUS_SUCCESS);
  EXPECT_EQ(quiet.written, "");
  const DispatchRun failed = Dispatch(extension, Get("Throw"));
  EXPECT_EQ(failed.status, 500u);
  EXPECT_NE(failed.written.find("SERVER ERROR"), std::string::npos);
  EXPECT_EQ(extension.created, 0);
}

}  // namespace
}  // namespace tarvex::testing
