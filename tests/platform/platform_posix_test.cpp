// The POSIX stand-ins' own rules: the .reg file behind the registry, the
// code page setting, and files that must not block.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/error_codes.h"
#include "platform/file.h"
#include "platform/code_page_table.h"
#include "platform/equality_digest.h"
#include "platform/posix/code_page_setting.h"
#include "platform/posix/code_page_tables.h"
#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "platform/text_compare.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::platform {
namespace {

using testing::TempDir;

// ASCII text as Windows' registry editor exports it: UTF-16LE with a BOM.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

constexpr char kHeader5[] = "Windows Registry Editor Version 5.00\r\n";
constexpr char kRoots[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";

struct ParseCase {
  const char* name;
  std::string text;
  // For a well-formed file: where to look and what must be there (nullopt:
  // the value must be absent).
  const char* key;
  const char* value;
  std::optional<std::string> expected;
};

TEST(RegFile, WellFormedFiles) {
  const std::string roots = std::string("[") + kRoots + "]\n";
  const ParseCase cases[] = {
      {"REGEDIT4 header", "REGEDIT4\n\n" + roots + "\"/\"=\"C:\\\\web,,201\"\n", kRoots, "/", "C:\\web,,201"},
      {"version 5.00 header", std::string(kHeader5) + roots + "\"/\"=\"x\"\n", kRoots, "/", "x"},
      {"escapes", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"a\\\"b\"=\"say \\\"hi\\\" \\\\\\\\srv\"\n",
       "HKEY_LOCAL_MACHINE\\K", "a\"b", "say \"hi\" \\\\srv"},
      {"CRLF line ends", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=\"x\"\r\n", "HKEY_LOCAL_MACHINE\\K", "v",
       "x"},
      {"no final newline", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"x\"", "HKEY_LOCAL_MACHINE\\K", "v", "x"},
      {"UTF-8 BOM", "\xEF\xBB\xBFREGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"x\"\n", "HKEY_LOCAL_MACHINE\\K", "v",
       "x"},
      {"UTF-16LE", Utf16(std::string(kHeader5) + "\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=\"C:\\\\w\"\r\n"),
       "HKEY_LOCAL_MACHINE\\K", "v", "C:\\w"},
      {"case of key and name", "REGEDIT4\n[HKEY_Local_Machine\\SoftWare\\K]\n\"Value\"=\"x\"\n",
       "hkey_local_machine\\software\\k", "VALUE", "x"},
      {"trailing backslash on the section", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K\\]\n\"v\"=\"x\"\n",
       "HKEY_LOCAL_MACHINE\\K", "v", "x"},
      {"comments, blanks, spaces", "REGEDIT4\n; exported\n\n  [HKEY_LOCAL_MACHINE\\K]  \n\t\"v\" = \"x\"  \n",
       "HKEY_LOCAL_MACHINE\\K", "v", "x"},
      {"default value", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n@=\"d\"\n", "HKEY_LOCAL_MACHINE\\K", "", "d"},
      {"empty value", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"\"\n", "HKEY_LOCAL_MACHINE\\K", "v", ""},
      {"dword skipped", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"n\"=dword:00000001\n\"v\"=\"x\"\n",
       "HKEY_LOCAL_MACHINE\\K", "n", std::nullopt},
      {"hex with continuation skipped",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"b\"=hex(2):43,00,3a,00,\\\n  5c,00,00,00\n\"v\"=\"after\"\n",
       "HKEY_LOCAL_MACHINE\\K", "v", "after"},
      {"later value wins", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"1\"\n\"V\"=\"2\"\n", "HKEY_LOCAL_MACHINE\\K",
       "v", "2"},
      {"value deleted", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"1\"\n\"v\"=-\n", "HKEY_LOCAL_MACHINE\\K", "v",
       std::nullopt},
      {"key deleted with its sub keys",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K\\S]\n\"v\"=\"1\"\n[-HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"2\"\n",
       "HKEY_LOCAL_MACHINE\\K\\S", "v", std::nullopt},
      {"other hive kept apart", "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"u\"\n[HKEY_LOCAL_MACHINE\\K]\n",
       "HKEY_LOCAL_MACHINE\\K", "v", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<posix::RegistryImage> image = posix::ParseRegFile(c.text);
    ASSERT_TRUE(image.has_value());
    auto key = image->keys.find(posix::FoldCase(c.key));
    if (!c.expected) {
      EXPECT_TRUE(key == image->keys.end() || key->second.count(posix::FoldCase(c.value)) == 0);
      continue;
    }
    ASSERT_NE(key, image->keys.end());
    auto value = key->second.find(posix::FoldCase(c.value));
    ASSERT_NE(value, key->second.end());
    EXPECT_EQ(value->second, *c.expected);
  }
}

TEST(RegFile, MalformedFilesAreRejected) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"no header", "[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"x\"\n"},
      {"unknown header", "REGEDIT5\n[HKEY_LOCAL_MACHINE\\K]\n"},
      {"header not first", "\nREGEDIT4\n"},
      {"value before any section", "REGEDIT4\n\"v\"=\"x\"\n"},
      {"section not closed", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K\n"},
      {"empty section", "REGEDIT4\n[]\n"},
      {"unknown hive", "REGEDIT4\n[HKEY_NOWHERE\\K]\n"},
      {"unterminated text", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"x\n"},
      {"unterminated name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v=\"x\"\n"},
      {"unknown escape", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"a\\nb\"\n"},
      {"text after the value", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"x\" y\n"},
      {"no equals sign", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\" \"x\"\n"},
      {"unknown value type", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=qword:1\n"},
      {"stray line", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\nhello\n"},
      {"NUL in the text", std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"a\0b\"\n", 42)},
      {"UTF-16 cut in half a unit", Utf16("REGEDIT4\n") + "x"},
      {"UTF-16 lone surrogate", Utf16("REGEDIT4\n") + std::string("\x00\xD8", 2)},
      {"binary junk", std::string("\x7F" "ELF\x01\x01\x01\x00\x00", 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(posix::ParseRegFile(c.text).has_value());
  }
}

// Points TARVEX_REGISTRY at a file (or nothing) for one test.
class RegistryFileTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("TARVEX_REGISTRY"); }
  void Use(const std::string& path) { ::setenv("TARVEX_REGISTRY", path.c_str(), 1); }

  TempDir dir_;
};

TEST_F(RegistryFileTest, OpenFailsWithoutAUsableFile) {
  RegistryKey key = nullptr;
  ::unsetenv("TARVEX_REGISTRY");
  EXPECT_EQ(RegistryOpen("SOFTWARE", &key), kErrorFileNotFound);

  Use(dir_.Path() + "/missing.reg");
  EXPECT_EQ(RegistryOpen("SOFTWARE", &key), kErrorFileNotFound);

  Use(dir_.Path());  // a directory
  EXPECT_NE(RegistryOpen("SOFTWARE", &key), kErrorSuccess);

  Use(dir_.Write("bad.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"v\"=\"x\n"));
  EXPECT_EQ(RegistryOpen("SOFTWARE", &key), kErrorRegistryCorrupt);
}

TEST_F(RegistryFileTest, ParentKeysExistAndTheFileIsReadAtOpen) {
  std::string path = dir_.Write("r.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n\"v\"=\"1\"\n");
  Use(path);
  RegistryKey parent = nullptr;
  ASSERT_EQ(RegistryOpen("SOFTWARE\\A\\", &parent), kErrorSuccess);
  EXPECT_EQ(RegistryClose(parent), kErrorSuccess);

  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen("SOFTWARE\\A\\B", &key), kErrorSuccess);
  dir_.Write("r.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n\"v\"=\"2\"\n");
  char data[8];
  std::uint32_t size = sizeof data;
  ASSERT_EQ(RegistryQuery(key, "v", data, &size), kErrorSuccess);
  EXPECT_STREQ(data, "1");  // the key holds what the file said when it was opened
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

// Section headers and lookups read a key path alike, as the registry does:
// empty steps vanish, spaces belong to their step, a CR ends a line. So
// every key the file holds can be opened, and only those.
TEST_F(RegistryFileTest, KeyPathsReadAsTheRegistryReadsThem) {
  const std::string file =
      "REGEDIT4\n"
      "[HKEY_LOCAL_MACHINE\\A\\\\]\n\"v\"=\"a\"\n"
      "[HKEY_LOCAL_MACHINE\\B\\\\C]\n\"v\"=\"c\"\n"
      "[HKEY_LOCAL_MACHINE\\S \\T]\n\"v\"=\"t\"\n"
      "[HKEY_LOCAL_MACHINE\\S ]\n\"v\"=\"s\"\n";
  std::optional<posix::RegistryImage> image = posix::ParseRegFile(file);
  ASSERT_TRUE(image.has_value());
  for (const auto& [path, values] : image->keys) {
    SCOPED_TRACE(path);
    EXPECT_EQ(posix::KeyPath(path), path);
  }
  Use(dir_.Write("keys.reg", file));
  const struct {
    const char* subKey;
    std::uint32_t status;
    const char* value;  // "v" of the key opened
  } cases[] = {
      {"A", kErrorSuccess, "a"},         {"a\\", kErrorSuccess, "a"},
      {"A\\\\", kErrorSuccess, "a"},     {"B\\C", kErrorSuccess, "c"},
      {"b\\\\\\c\\", kErrorSuccess, "c"}, {"B", kErrorSuccess, nullptr},
      {"S \\T", kErrorSuccess, "t"},     {"S ", kErrorSuccess, "s"},
      {"S", kErrorFileNotFound, nullptr}, {"S\\T", kErrorFileNotFound, nullptr},
      {"\\A", kErrorBadPathname, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subKey);
    RegistryKey key = nullptr;
    ASSERT_EQ(RegistryOpen(c.subKey, &key), c.status);
    if (c.status != kErrorSuccess) continue;
    char data[8] = {};
    std::uint32_t size = sizeof data;
    EXPECT_EQ(RegistryQuery(key, "v", data, &size), c.value ? kErrorSuccess : kErrorFileNotFound);
    if (c.value) {
      EXPECT_STREQ(data, c.value);
    }
    EXPECT_EQ(RegistryClose(key), kErrorSuccess);
  }

  // A CR alone ends a line: a header cut by one is no header.
  EXPECT_FALSE(posix::ParseRegFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\C\rD]\n").has_value());
  EXPECT_FALSE(posix::ParseRegFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"a\rb\"\n").has_value());
  std::optional<posix::RegistryImage> crLines = posix::ParseRegFile("REGEDIT4\r[HKEY_LOCAL_MACHINE\\K]\r\"v\"=\"x\"\r");
  ASSERT_TRUE(crLines.has_value());
  EXPECT_EQ(crLines->keys["hkey_local_machine\\k"]["v"], "x");
}

TEST(SystemMessage, WindowsTexts) {
  EXPECT_EQ(SystemMessage(kErrorFileNotFound), "The system cannot find the file specified.\r\n");
  EXPECT_EQ(SystemMessage(kErrorMoreData), "More data is available.\r\n");
  EXPECT_EQ(SystemMessage(4242), "");
}

// ---------------------------------------------------------------- files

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

// ------------------------------------------------------------ code page

TEST(CodePageSetting, ChoosesKnownCodePagesOnly) {
  const struct {
    const char* setting;
    std::uint32_t id;
  } cases[] = {
      {nullptr, 1252}, {"", 1252},    {"932", 932},   {"936", 936},   {"949", 949},   {"950", 950},
      {"1252", 1252},  {"437", 1252}, {"932x", 1252}, {" 932", 1252}, {"-932", 1252}, {"+932", 1252},
      {"4294968228", 1252},  // 932 + 2^32 must not wrap round to 932
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    EXPECT_EQ(posix::CodePageFromSetting(c.setting), c.id);
  }
}

// The stand-in calls exactly those texts of one and two bytes equal that
// lstrcmpiA under Wine does (the digest was tabulated there), in every code
// page it knows; and a few that matter to names, spelled out.
TEST(CompareNoCase, AgreesWithWineOnEveryTextOfOneAndTwoBytes) {
  for (std::uint32_t id : {1252u, 932u, 936u, 949u, 950u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(UseCodePageForTesting(id));
    EXPECT_EQ(EqualityDigest(CompareNoCase), posix::FindCodePageTable(id)->equalityDigest);
  }
  ASSERT_TRUE(UseCodePageForTesting(1252));
  EXPECT_EQ(CompareNoCase("Def\xAD" "ault", "DEFAULT"), 0);  // the soft hyphen is ignored
  EXPECT_EQ(CompareNoCase("\xC9t\xE9", "\xE9T\xC9"), 0);
  EXPECT_EQ(CompareNoCase("STRA\xDF" "E", "strasse"), 0);
  EXPECT_NE(CompareNoCase("G\xC9T", "GET"), 0);
  ASSERT_TRUE(UseCodePageForTesting(932));
  EXPECT_EQ(CompareNoCase("\x82\x60", "\x82\x81"), 0);  // full-width A and a
  EXPECT_NE(CompareNoCase("\x82\x60", "A"), 0);
  EXPECT_EQ(CompareNoCase("get\xB0", "GETT"), 0);  // the prolonged-sound mark repeats what stands before it
}

// The test program runs with TARVEX_CODEPAGE=932.
TEST(CodePageSetting, ProcessReadsTheEnvironment) {
  ASSERT_STREQ(::getenv("TARVEX_CODEPAGE"), "932");
  EXPECT_EQ(AnsiCodePage().id, 932u);
  EXPECT_TRUE(IsLeadByte(0x81));
  EXPECT_FALSE(IsLeadByte(0xA0));
}

}  // namespace
}  // namespace tarvex::platform
