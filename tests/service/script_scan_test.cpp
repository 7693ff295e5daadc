// The scan of a script as it is read must find what the plain searches find
// in the content joined from the cut chunks, in every kind of code page and
// with the search on vectors of every width.
#include "service/script_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "frame/ansi_text.h"
#include "platform/code_page.h"
#include "platform/flag_search.h"

namespace tarvex {
namespace {

using Chunks = std::vector<std::string>;

struct Findings {
  bool openFileError;
  std::string program;  // the value or the not-found text; empty when openFileError
};

// The plain searches over the content the chunks make, each cut at its first NUL.
Findings Reference(const Chunks& chunks) {
  std::string content;
  for (const std::string& chunk : chunks) content.append(chunk.c_str());
  if (FindAnsiText(content, kOpenFileError) != kNotFound) return {true, ""};
  return {false, ExtractBetween(content, kProgramMarker, kProgramEnd)};
}

Findings Scan(const Chunks& chunks) {
  ScriptScan scan;
  for (const std::string& chunk : chunks) {
    std::memcpy(scan.Room(), chunk.data(), chunk.size());
    scan.Room()[chunk.size()] = '\0';
    scan.Take(static_cast<std::uint32_t>(chunk.size()));
  }
  if (scan.OpenFileErrorSeen()) return {true, ""};
  std::string notFound;
  const std::string_view value = scan.Program(notFound);
  return {false, notFound.empty() ? std::string(value) : notFound};
}

void ExpectSameAsReference(const Chunks& chunks) {
  const Findings expected = Reference(chunks);
  const Findings found = Scan(chunks);
  EXPECT_EQ(found.openFileError, expected.openFileError);
  EXPECT_EQ(found.program, expected.program);
}

// Every split of text into two chunks, and into one chunk per byte.
void ExpectSameAtEveryJoint(const std::string& text) {
  for (std::size_t at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    ExpectSameAsReference({text.substr(0, at), text.substr(at)});
  }
  Chunks bytes;
  for (char c : text) bytes.push_back(std::string(1, c));
  SCOPED_TRACE("one byte a chunk");
  ExpectSameAsReference(bytes);
}

// Each test in a code page, with the search on 16-byte vectors and on 32-
// and 64-byte ones where the processor has them.
class ScriptScanTest : public testing::TestWithParam<std::tuple<std::uint32_t, std::size_t>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::UseCodePageForTesting(std::get<0>(GetParam())));
    const std::size_t width = std::get<1>(GetParam());
    if (!platform::UseFlagSearchWidthForTesting(width)) {
      GTEST_SKIP() << "the processor has no " << width << "-byte vector search";
    }
    ASSERT_EQ(platform::FlagSearchVectorBytes(), width);
  }
  void TearDown() override {
    platform::UseCodePageForTesting(1252);
    platform::UseProcessorFlagSearchForTesting();
  }
};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_P(ScriptScanTest, SameAsThePlainSearchesOnTrickyChunks) {
  using namespace std::string_literals;
  const std::string markup = Repeat("<td class=\"x\">", 20);  // longer than a round of any width
  struct Case {
    const char* name;
    Chunks chunks;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one empty chunk", {""}},
      {"attribute", {markup + "<a program=\"menu\">" + markup}},
      {"first of two", {"program=\"one\" program=\"two\""}},
      {"repeated partial markers", {"program=program=\"x\" progra=\"y\""}},
      {"marker inside a longer word", {"myprogram=\"word\" m=m=\"\""}},
      {"marker ends the content", {markup + "program=\""}},
      {"marker cut short at the end", {markup + "program="}},
      {"no end marker", {"program=\"never closed" + markup}},
      {"empty value", {"program=\"\""}},
      {"open-failure text", {markup + "Open File Error!!!" + markup}},
      {"open-failure text at the very end", {markup + "Open File Error!!!"}},
      {"open-failure text one '!' short", {"Open File Error!! program=\"v\""}},
      {"more '!' than needed", {"Open File Error!!!!!!"}},
      {"'!' everywhere", {Repeat("!", 300) + "program=\"v\"" + Repeat("!", 300)}},
      {"NUL cuts before the marker", {"ab\0cd"s + markup, "program=\"v\""}},
      {"NUL cuts inside the marker", {"prog\0ram=\"hidden\""s, "ram=\"joined\""}},
      {"NUL cuts inside the value", {"program=\"val\0ue\""s, "ue\"rest"}},
      {"NUL cuts right after the marker", {"program=\"\0x\""s, "y\""}},
      {"NUL cuts inside the open-failure text", {"Open File\0 Error!!!"s, " Error!!!"}},
      {"chunk starting with NUL", {"program=\"a", "\0lost\""s, "b\""}},
      {"NUL at the end of a full chunk", {std::string(kReadChunk - 1, 'x') + '\0', "program=\"v\""}},
      {"full chunks",
       {std::string(kReadChunk - 4, 'x') + "prog", "ram=\"v" + std::string(kReadChunk - 6, 'y'), "\""}},
      {"value over several chunks", {"program=\"" + Repeat("v", 3000), Repeat("w", 3000), "end\" tail"}},
      {"lead byte before the marker", {"\x82program=\"hidden\" program=\"seen\""}},
      {"lead byte before the open-failure text", {"\x82Open File Error!!! program=\"v\""}},
      {"lead byte ends a chunk", {"\x82", "program=\"hidden\" program=\"seen\""}},
      {"lead byte ends a chunk before the end marker", {"program=\"a\x81", "\"b\""}},
      {"end marker as a trail byte", {"program=\"a\x81\"b\""}},
      {"even run of lead bytes", {Repeat("\x82", 40), "program=\"v\""}},
      {"odd run of lead bytes", {Repeat("\x82", 41), "program=\"hidden\" program=\"seen\""}},
      {"odd run of lead bytes across joints",
       {"x" + Repeat("\x82", 7), Repeat("\x82", 30), "program=\"h\"program=\"s\""}},
      {"lead byte ends the content", {"program=\"v\" \x82"}},
      {"lead byte before a NUL cut", {"program=\"a\x81\0zz"s, "\"b\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsReference(c.chunks);
  }
}

TEST_P(ScriptScanTest, SameAsThePlainSearchesAtEveryJoint) {
  for (const std::string text : {"<a program=\"menu\">", "x Open File Error!!! y",
                                 "\x82program=\"a\x81\"b\" program=\"c\"", "Open File Error!!program=program=\"v\"!"}) {
    SCOPED_TRACE(text);
    ExpectSameAtEveryJoint(text);
  }
}

// Chunks put together at random from pieces of the markers, lead bytes and
// NULs, in chunk sizes that cut them anywhere.
TEST_P(ScriptScanTest, SameAsThePlainSearchesOnRandomChunks) {
  using namespace std::string_literals;
  const std::string pieces[] = {
      "program=\"", "prog", "ram=\"", "m=", "=\"", "\"", "Open File ", "Error!!", "!", "\0"s, "\x82", "\x82\x82\x82",
      Repeat("\x82", 21), "\x81\"", "\xE0", "<td>", "a", " ", "markup text "};
  std::mt19937 random(20240611);
  for (int input = 0; input < 2000; ++input) {
    std::string content;
    const std::size_t pieceCount = random() % 120;
    for (std::size_t i = 0; i < pieceCount; ++i) {
      // Mostly plain markup, so the markers stay rare as in real scripts.
      const std::size_t pick = random() % (std::size(pieces) * 3);
      content += pick < std::size(pieces) ? pieces[pick] : pieces[std::size(pieces) - 1];
    }
    // The whole open-failure text in a few inputs: it settles the answer.
    if (random() % 8 == 0) content.insert(random() % (content.size() + 1), kOpenFileError);
    Chunks chunks;
    for (std::size_t at = 0; at < content.size();) {
      const std::size_t size = random() % 4 == 0 ? random() % 8 : random() % 300;
      chunks.push_back(content.substr(at, size));
      at += size;
    }
    SCOPED_TRACE("input " + std::to_string(input));
    ExpectSameAsReference(chunks);
    if (HasFailure()) break;
  }
}

// Each finding at every place in the first rounds of the search, with the
// content starting at each alignment the bytes kept from a chunk before give.
TEST_P(ScriptScanTest, SameAsThePlainSearchesAtEveryOffset) {
  using namespace std::string_literals;
  const std::string markup = Repeat("<td class=\"x\">", 60);  // no byte or pair the search flags
  struct Finding {
    const char* name;
    std::string text;
  };
  const Finding findings[] = {
      {"attribute", "program=\"v\""},
      {"open-failure text", "Open File Error!!!"},
      {"NUL before the attribute", "\0program=\"after the cut\""s},
      {"anchor and pair before the attribute", "!m=program=\"w\""},
      {"lead byte before the marker", "\x82program=\"hidden\" program=\"seen\""},
  };
  for (const Finding& finding : findings) {
    for (std::size_t at = 0; at <= 600; ++at) {
      const std::string content = markup.substr(0, at) + finding.text + markup.substr(at);
      SCOPED_TRACE(std::string(finding.name) + " at " + std::to_string(at));
      ExpectSameAsReference({content});
      const std::size_t before = at % 19;
      SCOPED_TRACE("after a chunk of " + std::to_string(before));
      ExpectSameAsReference({markup.substr(0, before), content});
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePagesAndWidths, ScriptScanTest,
                         testing::Combine(testing::Values(1252u, 932u, 949u),
                                          testing::Values(std::size_t{16}, std::size_t{32}, std::size_t{64})),
                         [](const testing::TestParamInfo<std::tuple<std::uint32_t, std::size_t>>& setting) {
                           return "cp" + std::to_string(std::get<0>(setting.param)) + "_" +
                                  std::to_string(std::get<1>(setting.param)) + "_byte_vectors";
                         });

}  // namespace
}  // namespace tarvex
