// These tests run the dispatcher's worked examples end to end, through the
// exported entry, for a map of the system's shape: Default with the one text
// argument program, and Default also as the default command.
#include <gtest/gtest.h>

#include "tests/frame/dispatch_recording.h"

namespace tarvex::testing {
namespace {

struct Example {
  HostRequest request;
  DispatchResult result;
  const char* program;  // what the handler receives; null: it is not called
  DWORD status;
};

void Check(CDefaultShapedExtension& extension, const Example& example) {
  const DispatchRun run = Dispatch(extension, example.request);
  EXPECT_EQ(run.dispatched, example.result);
  EXPECT_EQ(run.status, example.status);
  EXPECT_EQ(run.result, HostResultFor(example.result));
  if (example.program == nullptr) {
    EXPECT_EQ(run.handlerCalls, 0);
  } else {
    EXPECT_EQ(run.handlerCalls, 1);
    EXPECT_EQ(run.received, std::vector<std::string>{example.program});
  }
}

class DispatchExamples : public ::testing::Test {
 protected:
  CDefaultShapedExtension extension;
};

TEST_F(DispatchExamples, GetQueryStrings) {
  const Example examples[] = {
      {Get("Default&program=a%20b"), dispatchOk, "a b", 200},
      {Get("program=x"), dispatchOk, "x", 200},
      {Get("hello"), dispatchOk, "hello", 200},
      {Get("Default&hello"), dispatchOk, "hello", 200},
      {Get("Default?program=x"), dispatchOk, "x", 200},
      {Get("MfcISAPICommand=Default&program=x"), dispatchOk, "x", 200},
      {Get("default&PROGRAM=x"), dispatchOk, "x", 200},
      {Get("Default&program=a+b%2Bc"), dispatchOk, "a b+c", 200},
      {Get("Default&program="), dispatchOk, "", 200},
      {Get("Default&&&x"), dispatchOk, "x", 200},
      {Get("program=x&"), dispatchOk, "x", 200},
      {Get(""), dispatchBadArgumentCount, nullptr, 400},
      {Get("Default"), dispatchBadArgumentCount, nullptr, 400},
      {Get("Default&"), dispatchBadArgumentCount, nullptr, 400},
      {Get("Default&x=1"), dispatchBadArgument, nullptr, 400},
      {Get("Other&program=x"), dispatchBadArgumentCount, nullptr, 400},
      {Get("Default&program=a&program=b"), dispatchBadArgumentCount, nullptr, 400},
      {Get("program=x&&"), dispatchBadArgumentCount, nullptr, 400},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(*example.request.query);
    Check(extension, example);
  }
}

TEST_F(DispatchExamples, PostBodies) {
  const Example examples[] = {
      {Post("", "program=x"), dispatchOk, "x", 200},
      {Post("Default", "program=x"), dispatchOk, "x", 200},
      {Post("Other", "program=x"), dispatchNoSuchCommand, nullptr, 501},
      {Post("", "Default&program=x"), dispatchBadArgumentCount, nullptr, 400},
      {Post("any", "MfcISAPICommand=Default&program=x"), dispatchOk, "x", 200},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(*example.request.query + " | " + example.request.body);
    Check(extension, example);
  }
}

// The dispatcher cuts the query text in place, and the error page shows it so.
TEST_F(DispatchExamples, ErrorPageShowsTheQueryTextAsCut) {
  const DispatchRun run = Dispatch(extension, Get("Default&x=1"));
  EXPECT_EQ(run.status, 400u);
  EXPECT_EQ(run.queryAfter, "Default");
  EXPECT_NE(run.written.find("Request: Default\r\n</body></html>"), std::string::npos) << run.written;
}

}  // namespace
}  // namespace tarvex::testing
