#include "service/script_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/code_page.h"
#include "platform/exceptions.h"
#include "platform/fault_injection.h"
#include "tests/platform/temp_dir.h"

namespace tarvex {
namespace {

using platform::FaultInjector;
using platform::FaultPoint;

std::string OpenFailure(const std::string& path) {
  return "Open File Error!!!<BR>FileName: " + path + "<BR><FONT COLOR=#FF0000>Please contact with WebMaster</FONT>";
}

TEST(ReadScriptFile, ContentAsReadChunkByChunk) {
  testing::TempDir dir;
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += "line " + std::to_string(i) + "\n";
  std::string nulInSecondChunk(65535, 'a');
  nulInSecondChunk += std::string("bc\0de", 5) + std::string(70000, 'f');
  struct Case {
    const char* name;
    std::string bytes;
    std::string content;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"small", "<p program=\"x\">", "<p program=\"x\">"},
      {"several chunks", big, big},
      // A NUL drops the rest of its own chunk; the next chunk is kept.
      {"a NUL b", std::string("a\0b", 3), "a"},
      {"NUL in the second chunk", nulInSecondChunk, std::string(65535, 'a') + "bc" + std::string(70000 - (65535 - 5), 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("script.htm", c.bytes);
    EXPECT_EQ(ReadScriptFile(path.c_str()), c.content);
  }
}

TEST(ReadScriptFile, UnopenableFilesGiveTheOpenFailureText) {
  testing::TempDir dir;
  dir.Write("sub/x.htm", "x");
  for (const std::string& path : {dir.Path() + "/missing.htm", dir.Path() + "/sub", dir.Path() + "\\sub\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadScriptFile(path.c_str()), OpenFailure(path));
  }
}

TEST(ReadScriptFile, FailedReadOrCloseAfterOpenRaises) {
  testing::TempDir dir;
  const std::string path = dir.Write("script.htm", "content");
  {
    FaultInjector read(FaultPoint::FileRead, 1, 5);
    try {
      ReadScriptFile(path.c_str());
      ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.SystemError(), 5u);
    }
  }
  {
    // A script of two chunks: the second read fails after the first chunk's content.
    const std::string twoChunks = dir.Write("two.htm", std::string(70000, 'c'));
    FaultInjector read(FaultPoint::FileRead, 2, 5);
    FaultInjector close(FaultPoint::FileClose, 0, 0);
    EXPECT_THROW(ReadScriptFile(twoChunks.c_str()), CFileException);
    EXPECT_EQ(close.Calls(), 1) << "the file is closed as the call unwinds";
  }
  {
    FaultInjector close(FaultPoint::FileClose, 1, 6);
    EXPECT_THROW(ReadScriptFile(path.c_str()), CFileException);
  }
  // A failing open is an ordinary answer, not an exception.
  FaultInjector open(FaultPoint::FileOpen, 1, 32);
  EXPECT_EQ(ReadScriptFile(path.c_str()), OpenFailure(path));
}

// The content is sized from the size the open reports; reading stops at a
// short read there, and goes on for a file that has grown since its open.
TEST(ReadScriptFile, ReadsUpToTheSizeAndPastItOnlyWhenTheFileGrew) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::size_t length;
    std::uint64_t reportedSize;  // what the open says; kFileSizeUnknown: nothing
    int reads;
  };
  const Case cases[] = {
      {"empty", 0, 0, 1},
      {"small", 100, 100, 1},
      {"one full chunk: the next read finds the end", 65535, 65535, 2},
      {"64 KiB", 65536, 65536, 2},
      {"grew since the open", 200000, 10, 5},
      {"size unknown", 200000, platform::kFileSizeUnknown, 5},
  };
  static std::uint64_t reported = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (std::size_t i = 0; i < c.length; ++i) bytes += static_cast<char>('a' + i % 26);
    const std::string path = dir.Write("sized.htm", bytes);
    platform::ScopedSysCalls calls;
    reported = c.reportedSize;
    platform::Sys().fileOpen = [](const char* name, platform::FileHandle* file, std::uint64_t* size) {
      const std::uint32_t error = platform::DefaultSysCalls().fileOpen(name, file, nullptr);
      if (size != nullptr) *size = reported;
      return error;
    };
    FaultInjector reads(FaultPoint::FileRead, 0, 0);
    EXPECT_EQ(ReadScriptFile(path.c_str()), bytes);
    EXPECT_EQ(reads.Calls(), c.reads);
  }
}

TEST(ExtractBetween, FirstMarkerThenNextEnd) {
  const std::string notFound1 = "Not Found!!! ==> Pattern1: program=\"";
  const std::string notFound2 = "Not Found!!! (after pattern1) ==> Pattern2: \"";
  struct Case {
    std::string content;
    std::string result;
  };
  const Case cases[] = {
      {"<a program=\"menu\">", "menu"},
      {"program=\"\"", ""},
      {"program=\"a\"b\"c\"", "a"},
      {"program=\"one\" program=\"two\"", "one"},
      {"myprogram=\"word\"", "word"},
      {"", notFound1},
      {"no marker here", notFound1},
      {"Program=\"x\"", notFound1},
      {"program =\"x\"", notFound1},
      {"program= \"x\"", notFound1},
      {"program=\"never closed", notFound2},
      {"ends with the marker program=\"", notFound2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(ExtractBetween(c.content, "program=\"", "\""), c.result);
  }
}

// In a double-byte code page a marker cannot begin at a trail byte.
TEST(ExtractBetween, SearchesByCharactersOfTheCodePage) {
  ASSERT_TRUE(platform::UseCodePageForTesting(932));
  // 0x82 is a lead byte in 932, so the 'p' after it is its trail byte.
  const std::string hidden = "\x82program=\"hidden\"";
  const std::string later = "\x82program=\"hidden\" program=\"seen\"";
  EXPECT_EQ(ExtractBetween(hidden, "program=\"", "\""), "Not Found!!! ==> Pattern1: program=\"");
  EXPECT_EQ(ExtractBetween(later, "program=\"", "\""), "seen");
  // The end marker, too: a '"' that trails a lead byte is part of a character.
  EXPECT_EQ(ExtractBetween("program=\"a\x81\"b\"", "program=\"", "\""), "a\x81\"b");
  ASSERT_TRUE(platform::UseCodePageForTesting(1252));
  EXPECT_EQ(ExtractBetween(hidden, "program=\"", "\""), "hidden");
}

}  // namespace
}  // namespace tarvex
