// The searches for '=', '?' and the delimiter and the tokenizer go by
// characters of the ANSI code page: a lead byte takes the byte behind it
// along, so a separator right behind a lead byte is not seen.
#include <gtest/gtest.h>

#include <string>

#include "frame/ansi_text.h"
#include "platform/code_page.h"
#include "tests/frame/dispatch_recording.h"

namespace tarvex::testing {
namespace {

struct Outcome {
  DispatchResult result;
  const char* program;  // null: the handler does not run
};

struct Row {
  const char* query;
  Outcome singleByte;  // code page 1252
  Outcome doubleByte;  // 932 and 949, where 0x82 is a lead byte
};

// 0x82 is a lead byte in 932 and 949 and a character of its own in 1252.
const Row kRows[] = {
    {"Default&program=a\x82&b", {dispatchBadArgumentCount, nullptr}, {dispatchOk, "a\x82&b"}},
    {"\x82=x", {dispatchBadArgument, nullptr}, {dispatchOk, "\x82=x"}},
    {"hello\x82?", {dispatchOk, "hello\x82"}, {dispatchOk, "hello\x82?"}},
    {"Default\x82&program=x", {dispatchBadArgumentCount, nullptr}, {dispatchBadArgument, nullptr}},
    {"x\x82&&", {dispatchBadArgumentCount, nullptr}, {dispatchOk, "x\x82&"}},
    {"MfcISAPICommand=Default&program=\x82&", {dispatchOk, "\x82"}, {dispatchOk, "\x82&"}},
    {"Default&program=x\x82", {dispatchOk, "x\x82"}, {dispatchOk, "x\x82"}},  // a lead byte at the end stands alone
};

class DispatchCodePage : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override { saved_ = platform::AnsiCodePage().id; }
  void TearDown() override { EXPECT_TRUE(platform::UseCodePageForTesting(saved_)); }

 private:
  std::uint32_t saved_ = 0;
};

TEST_P(DispatchCodePage, SeparatorsBehindALeadByteAreNotSeen) {
  const std::uint32_t codePage = GetParam();
  ASSERT_TRUE(platform::UseCodePageForTesting(codePage));
  CDefaultShapedExtension extension;
  for (const Row& row : kRows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.query)));
    const Outcome& expected = codePage == 1252 ? row.singleByte : row.doubleByte;
    const DispatchRun run = Dispatch(extension, Get(row.query));
    EXPECT_EQ(run.dispatched, expected.result);
    if (expected.program == nullptr) {
      EXPECT_EQ(run.handlerCalls, 0);
    } else {
      EXPECT_EQ(run.received, std::vector<std::string>{expected.program});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, DispatchCodePage, ::testing::Values(1252u, 932u, 949u));

// Text searches: the first match, by bytes in a single-byte code page and by
// characters in a double-byte one, whichever byte of the pattern is looked
// for first.
TEST(FindAnsiText, FirstMatchInEitherKindOfCodePage) {
  struct Case {
    std::string text;
    std::string pattern;
    std::size_t singleByte;  // 1252
    std::size_t doubleByte;  // 932
  };
  const Case cases[] = {
      {"", "", 0, 0},
      {"abc", "", 0, 0},
      {"", "a", kNotFound, kNotFound},
      {"ab", "abc", kNotFound, kNotFound},
      {"program=\"", "program=\"", 0, 0},
      {"x program=\"", "program=\"", 2, 2},
      {"m=m=program=\"", "program=\"", 4, 4},
      {"Open File Error!! Open File Error!!!", "Open File Error!!!", 18, 18},
      {"aaE", "E", 2, 2},
      {"=\"program", "program=\"", kNotFound, kNotFound},
      {"\x82program=\" program=\"", "program=\"", 1, 11},
      {"\x82\x82program=\"", "program=\"", 2, 2},
  };
  for (std::uint32_t page : {1252u, 932u}) {
    ASSERT_TRUE(platform::UseCodePageForTesting(page));
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << page << ": \"" << c.text << "\" / \"" << c.pattern << "\"");
      EXPECT_EQ(FindAnsiText(c.text, c.pattern), page == 1252 ? c.singleByte : c.doubleByte);
    }
  }
  ASSERT_TRUE(platform::UseCodePageForTesting(1252));
}

}  // namespace
}  // namespace tarvex::testing
