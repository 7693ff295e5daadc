// These tests open, read and close files (platform/file.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/error_codes.h"
#include "platform/file.h"
#include "tests/platform/platform_calls.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::platform {
namespace {

using testing::ReadAll;
using testing::ReadOutcome;
using testing::TempDir;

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

}  // namespace
}  // namespace tarvex::platform
