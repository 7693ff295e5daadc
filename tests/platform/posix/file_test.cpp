// These tests check what only the POSIX stand-in of platform/file.h must get
// right: special files, separators, and names found without regard to case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/code_page.h"
#include "platform/error_codes.h"
#include "platform/file.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::platform {
namespace {

using testing::TempDir;

TEST(PosixFile, SpecialFilesAreRefusedWithoutBlocking) {
  TempDir dir;
  std::string fifo = dir.Path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FileHandle file = nullptr;
  // A FIFO without a writer would block a plain open for ever.
  EXPECT_EQ(FileOpen(fifo.c_str(), &file), kErrorAccessDenied);
  EXPECT_EQ(FileOpen("/dev/null", &file), kErrorAccessDenied);
  EXPECT_EQ(FileOpen("\\dev\\zero", &file), kErrorAccessDenied);
}

TEST(PosixFile, OpenedFileReadsBlocking) {
  TempDir dir;
  std::string path = dir.Write("f.txt", "abc");
  FileHandle file = nullptr;
  ASSERT_EQ(FileOpen(path.c_str(), &file), kErrorSuccess);
  char buffer[8];
  std::uint32_t count = 0;
  EXPECT_EQ(FileRead(file, buffer, sizeof buffer, &count), kErrorSuccess);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(FileClose(file), kErrorSuccess);
}

TEST(PosixFile, FileInPlaceOfADirectory) {
  TempDir dir;
  std::string path = dir.Write("f.txt", "abc");
  FileHandle file = nullptr;
  EXPECT_EQ(FileOpen((path + "\\x").c_str(), &file), kErrorPathNotFound);
}

// The content of the file at path, or "(not opened)".
std::string ReadAll(const std::string& path) {
  FileHandle file = nullptr;
  if (FileOpen(path.c_str(), &file) != kErrorSuccess) return "(not opened)";
  char buffer[64];
  std::uint32_t count = 0;
  FileRead(file, buffer, sizeof buffer, &count);
  FileClose(file);
  return std::string(buffer, count);
}

// Windows reads a '\' that trails a lead byte as part of its character; so
// does the stand-in, or a path would split where no check saw a separator.
TEST(PosixFile, BackslashTrailingALeadByteIsNoSeparator) {
  TempDir dir;
  dir.Write("\x81\\name.htm", "one name");
  dir.Write("\x81/name.htm", "a directory and a name");
  const std::string path = dir.Path() + "/\x81\\name.htm";
  ASSERT_TRUE(UseCodePageForTesting(932));
  EXPECT_EQ(ReadAll(path), "one name");
  ASSERT_TRUE(UseCodePageForTesting(1252));
  EXPECT_EQ(ReadAll(path), "a directory and a name");
  ASSERT_TRUE(UseCodePageForTesting(932));
}

// A Windows file system finds a name in any case; so does the stand-in, step
// by step, in the code page's sense of case, an entry of the exact name first.
TEST(PosixFile, NamesAreFoundWithoutRegardToCase) {
  TempDir dir;
  dir.Write("Sub/Menu.htm", "menu");
  dir.Write("Sub/x", "lower x");
  dir.Write("Sub/X", "upper x");
  dir.Write("Sub/aB", "aB");
  dir.Write("Sub/Ab", "Ab");
  dir.Write("Sub/\xE9t\xE9", "\xE9t\xE9");
  dir.Write("Sub/\x82\x81", "full-width a");
  ASSERT_EQ(::symlink((dir.Path() + "/Sub").c_str(), (dir.Path() + "/Link").c_str()), 0);
  const struct {
    const char* name;
    std::uint32_t codePage;
    const char* content;
  } cases[] = {
      {"sub/menu.htm", 932, "menu"},
      {"SUB\\MENU.HTM", 932, "menu"},
      {"link/MENU.htm", 932, "menu"},
      {"Sub/x", 932, "lower x"},
      {"Sub/X", 932, "upper x"},
      {"sub/AB", 932, "Ab"},  // of several, the first in byte order
      {"sub/\xC9T\xC9", 1252, "\xE9t\xE9"},
      {"sub/\xC9T\xC9", 932, "(not opened)"},  // no such letters in 932
      {"sub/\x82\x60", 932, "full-width a"},
      {"sub/missing", 932, "(not opened)"},
      {"nosub/menu.htm", 932, "(not opened)"},
      {"sub/menu.htm/x", 932, "(not opened)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(UseCodePageForTesting(c.codePage));
    EXPECT_EQ(ReadAll(dir.Path() + "/" + c.name), c.content);
  }
  ASSERT_TRUE(UseCodePageForTesting(932));
}

}  // namespace
}  // namespace tarvex::platform
