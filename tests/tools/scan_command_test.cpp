// These tests run tarvex-record scan over a fixture tree and check what
// Default answers for each script, with every reason for an empty answer.
#include "tools/scan_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/code_page.h"
#include "platform/error_codes.h"
#include "platform/fault_injection.h"
#include "tests/platform/ansi_files.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::testing {
namespace {

using Lines = std::vector<std::string>;

// Windows keeps names in UTF-16 and refuses or trims most of the names a
// file system of byte names holds; those fixtures are made only there.
constexpr bool kByteNames = std::is_same_v<std::filesystem::path::value_type, char>;

Lines Scan(const std::string& folder) {
  Lines lines;
  std::string error;
  EXPECT_TRUE(tools::ScanScripts(folder, &lines, &error)) << error;
  EXPECT_EQ(error, "");
  return lines;
}

// Switches the module's code page for one test.
class ScopedCodePage {
 public:
  explicit ScopedCodePage(std::uint32_t id) : saved_(platform::AnsiCodePage().id) {
    EXPECT_TRUE(platform::UseCodePageForTesting(id));
  }
  ~ScopedCodePage() { EXPECT_TRUE(platform::UseCodePageForTesting(saved_)); }
  ScopedCodePage(const ScopedCodePage&) = delete;
  ScopedCodePage& operator=(const ScopedCodePage&) = delete;

 private:
  std::uint32_t saved_;
};

std::string Program(const std::string& text) { return "<object program=\"" + text + "\"></object>"; }

TEST(ScanScripts, ListsEveryScriptBelowTheFolderSortedByName) {
  TempDir dir;
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "menu.htm", Program("Channels/Main Menu")));
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "b.htm", Program("B")));
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "b/deep/x.htm", Program("tab\there, back\\slash, bell\x07, cr\r, lf\n.")));
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "about.htm", "<p>no attribute</p>"));
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "unclosed.htm", "<p program=\"never closed</p>"));
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "empty.htm", Program("")));
  std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "no-scripts" / "here");

  const Lines expected = {
      "about.htm\tprogram: Not Found!!! ==> Pattern1: program=\"",
      "b.htm\tprogram: B",
      "b\\deep\\x.htm\tprogram: tab\\there, back\\\\slash, bell\\x07, cr\\r, lf\\n.",
      "empty.htm\tprogram: ",
      "menu.htm\tprogram: Channels/Main Menu",
      "unclosed.htm\tprogram: Not Found!!! (after pattern1) ==> Pattern2: \"",
  };
  EXPECT_EQ(Scan(dir.Path()), expected);
  // The folder as typed: with a separator at the end, or relative.
  EXPECT_EQ(Scan(dir.Path() + "/"), expected);
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(dir.Path()) / "b");
  EXPECT_EQ(Scan(".."), expected);
  std::filesystem::current_path(saved);
}

// Every way to the empty answer, and the one to an error page, each alone in
// a folder of its own.
TEST(ScanScripts, SaysWhyAnAnswerIsEmpty) {
  struct Fault {
    platform::FaultPoint point;
    std::uint32_t error;
  };
  struct Case {
    bool byteNamesOnly;
    std::string name;  // '/' between steps
    std::string content;
    std::optional<Fault> fault;
    std::string line;
  };
  const std::string x = Program("x");
  const std::string longName(240, 'n');
  const Case cases[] = {
      {false, "locked.htm", x, Fault{platform::FaultPoint::FileOpen, platform::kErrorSharingViolation},
       "locked.htm\tempty: the file cannot be opened"},
      {false, "open.htm", "<p>Open File Error!!!</p>" + x, std::nullopt,
       "open.htm\tempty: its content holds \"Open File Error!!!\""},
      {false, "long.htm", Program(std::string(65536, 'a')), std::nullopt,
       "long.htm\tempty: the program text has 65536 bytes, more than a record holds (65535)"},
      {false, longName, x, std::nullopt, longName + "\tempty: the path has more than 260 characters"},
      {false, "broken.htm", x, Fault{platform::FaultPoint::FileRead, platform::kErrorIoDevice},
       "broken.htm\terror: reading failed after the open (system error 1117); the server answers with status 500"},
      {true, "c:x.htm", x, std::nullopt, "c:x.htm\tempty: the name holds ':', which names a drive or a stream on Windows"},
      {true, "CON.htm", x, std::nullopt,
       "CON.htm\tempty: a step is a device name on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)"},
      {true, "aux/m.htm", x, std::nullopt,
       "aux\\m.htm\tempty: a step is a device name on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)"},
      {true, ".../m.htm", x, std::nullopt, "...\\m.htm\tempty: a step of dots and spaces only names no folder"},
      {true, "...", x, std::nullopt,
       "...\tempty: the name ends in '\\' or is nothing but dots and spaces, so it names no file"},
      {true, "\\root.htm", x, std::nullopt, "\\root.htm\tempty: the name begins with '\\', so it names a path from the root"},
      {true, "..\\out.htm", x, std::nullopt, "..\\out.htm\tempty: the name leads outside the scripts directory"},
      {true, "menu.htm.", x, std::nullopt,
       "menu.htm.\tempty: Windows trims dots and spaces at the end of a step: a request for the name reads menu.htm"},
      {true, "menu.htm ", x, std::nullopt,
       "menu.htm \tempty: Windows trims dots and spaces at the end of a step: a request for the name reads menu.htm"},
      {true, "sub./m.htm", x, std::nullopt,
       "sub.\\m.htm\tempty: Windows trims dots and spaces at the end of a step: a request for the name reads sub\\m.htm"},
      {true, "a\\b.htm", x, std::nullopt, "a\\b.htm\tempty: a step holds '\\', which a request reads as a separator"},
      {true, "what?.htm", x, std::nullopt,
       "what?.htm\tempty: a step holds one of <>\"|?* or a control character, which Windows refuses in file names"},
      {true, "tab\t.htm", x, std::nullopt,
       "tab\\t.htm\tempty: a step holds one of <>\"|?* or a control character, which Windows refuses in file names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.byteNamesOnly && !kByteNames) continue;
    TempDir dir;
    // Through the library's wide calls: Windows' ANSI calls make no path of
    // more than 260 characters.
    ASSERT_TRUE(std::filesystem::exists(dir.Write(c.name, c.content)));
    std::optional<platform::FaultInjector> fault;
    if (c.fault) fault.emplace(c.fault->point, 1, c.fault->error);
    EXPECT_EQ(Scan(dir.Path()), Lines{c.line});
    if (fault) {
      EXPECT_TRUE(fault->Fired());
    }
  }
}

// A name that has no ANSI form: a byte that leads a character at the end of
// a byte name; on Windows a character the code page lacks, which shows as '?'.
TEST(ScanScripts, NamesANameTheCodePageCannotEncode) {
  TempDir dir;
  std::optional<ScopedCodePage> codePage;
  std::string shown;
  if constexpr (kByteNames) {
    codePage.emplace(932);
    ASSERT_TRUE(WriteAnsiFile(dir.Path(), "a\x81", Program("x")));
    shown = "a\x81";
  } else {
    // A Thai letter, in neither code page 1252 nor 932.
    std::ofstream(std::filesystem::path(dir.Path()) / std::filesystem::u8path(u8"\u0E01.htm")) << Program("x");
    shown = "?.htm";
  }
  EXPECT_EQ(Scan(dir.Path()), Lines{shown + "\tempty: the name has a character that code page " +
                                    std::to_string(platform::AnsiCodePage().id) + " cannot encode whole"});
}

// In a double-byte code page a trail byte may be 0x5C, the byte of '\': it
// is part of its character, in a name and in a program text alike.
TEST(ScanScripts, KeepsDoubleByteCharactersWhole) {
  std::optional<ScopedCodePage> codePage;
  if constexpr (kByteNames) {
    codePage.emplace(932);
  } else if (platform::AnsiCodePage().id != 932) {
    GTEST_SKIP() << "needs the system's code page 932";
  }
  TempDir dir;
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "\x95\x5C.htm", Program("\x95\x5C and \\")));
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "\x95\x5C/m.htm", Program("in \x95\x5C")));
  EXPECT_EQ(Scan(dir.Path()), (Lines{
                                  "\x95\x5C.htm\tprogram: \x95\x5C and \\\\",
                                  "\x95\x5C\\m.htm\tprogram: in \x95\x5C",
                              }));
}

// Links to folders are followed as the module follows them, except back up
// to a folder being listed, which would never end.
TEST(ScanScripts, FollowsLinksToFoldersButNotBackUp) {
  TempDir dir;
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "a/m.htm", Program("in a")));
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  if (!LinkAnsiDirectory(dir.Path(), "a/up", dir.Path()) ||
      !LinkAnsiDirectory(dir.Path(), "side", dir.Path() + separator + "a")) {
    GTEST_SKIP() << "the system makes no links";
  }
  EXPECT_EQ(Scan(dir.Path()), (Lines{"a\\m.htm\tprogram: in a", "side\\m.htm\tprogram: in a"}));
}

TEST(ScanScripts, RefusesAFolderItCannotList) {
  TempDir dir;
  ASSERT_TRUE(WriteAnsiFile(dir.Path(), "file.htm", Program("x")));
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  for (const std::string& folder : {dir.Path() + separator + "missing", dir.Path() + separator + "file.htm"}) {
    SCOPED_TRACE(folder);
    Lines lines;
    std::string error;
    EXPECT_FALSE(tools::ScanScripts(folder, &lines, &error));
    EXPECT_EQ(error.rfind("cannot list " + folder + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(lines.empty());
  }
}

}  // namespace
}  // namespace tarvex::testing
