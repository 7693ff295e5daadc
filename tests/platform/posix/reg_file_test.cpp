// These tests parse exported registry files (platform/posix/reg_file.h).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/posix/reg_file.h"

namespace tarvex::platform {
namespace {

// ASCII text as Windows' registry editor exports it: UTF-16LE with a BOM.
std::string Utf16(const std::string& text) {
  // The two BOM bytes 0xFF 0xFE come first, then two bytes for each character. Only ASCII input
  // comes out right, because every high byte is written as zero.
  std::string out = "\xFF\xFE";
  for (char c : text) {
    // The low byte goes first: 'R' becomes 0x52 0x00.
    out += c;
    out += '\0';
  }
  return out;
}

constexpr char kHeader5[] = "Windows Registry Editor Version 5.00\r\n";
// The path has no brackets, so it can serve both inside a section header and as the key to look
// up.
constexpr char kRoots[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";

struct ParseCase {
  const char* name;
  std::string text;
  // For a well-formed file: where to look and what must be there (nullopt:
  // the value must be absent).
  const char* key;
  // An empty name asks for the key's default value, which the file writes as @.
  const char* value;
  // An empty string here is not the same as nullopt: "v"="" must be found and hold no text, while
  // a deleted or skipped value must not be found at all.
  std::optional<std::string> expected;
};

// Each text is parsed into a map of keys, each holding a map of value names to texts, and one
// value is then looked up in it. Deletions and repeated names take effect in file order, so a
// lookup sees only the final state: "v"="1" followed by "V"="2" leaves "2" under one name.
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
    // The image stores key paths and value names folded, so a lookup must fold its own spelling
    // first or it would miss entries that are there.
    auto key = image->keys.find(posix::FoldCase(c.key));
    if (!c.expected) {
      // Either absence will do: a skipped dword leaves its key in place, while a deleted key can
      // be gone altogether. The end test must stand first, since key->second may not be read
      // through the end iterator.
      EXPECT_TRUE(key == image->keys.end() || key->second.count(posix::FoldCase(c.value)) == 0);
      continue;
    }
    // This has to be an ASSERT, because the next line dereferences key. A failure ends the whole
    // test, so later cases do not run.
    ASSERT_NE(key, image->keys.end());
    auto value = key->second.find(posix::FoldCase(c.value));
    ASSERT_NE(value, key->second.end());
    // Only names are folded; the value's text must match byte for byte, with its escapes already
    // resolved.
    EXPECT_EQ(value->second, *c.expected);
  }
}

TEST(RegFile, MalformedFilesAreRejected) {
  const struct {
    const char* name;
    // A std::string can carry NUL bytes if its length is given. The NUL case passes 42, which is 9
    // bytes of header, 23 of section and 10 of value line; without the count the text would end at
    // the NUL and test a different error.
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
    // A malformed file gives no image at all, not even the keys read before the bad line. EXPECT
    // lets the remaining cases run after a failure.
    EXPECT_FALSE(posix::ParseRegFile(c.text).has_value());
  }
}

}  // namespace
}  // namespace tarvex::platform
