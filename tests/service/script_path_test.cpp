#include "service/script_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "frame/ansi_text.h"
#include "platform/code_page.h"
#include "platform/whole_characters.h"

namespace tarvex {
namespace {

struct Case {
  std::string program;
  ScriptPathResult result;
  std::string path;  // for scriptPathOk: the path after the directory and its "\"
};

template <std::size_t N>
void ExpectResolved(const std::string& directory, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(directory + " + " + c.program);
    char out[512];
    std::memset(out, 'X', sizeof out);
    ASSERT_EQ(ResolveScriptPath(directory, c.program, out, sizeof out), c.result);
    if (c.result == scriptPathOk) {
      EXPECT_EQ(std::string(out), directory + "\\" + c.path);
    }
  }
}

TEST(ScriptPath, ResolvesAsWindowsDoesAndStaysInside) {
  const Case cases[] = {
      {"menu.htm", scriptPathOk, "menu.htm"},
      {"sub/page.htm", scriptPathOk, "sub\\page.htm"},
      {"sub\\page.htm", scriptPathOk, "sub\\page.htm"},
      {"sub//page.htm", scriptPathOk, "sub\\page.htm"},
      {"./menu.htm", scriptPathOk, "menu.htm"},
      {"sub/../menu.htm", scriptPathOk, "menu.htm"},
      {"nonexist\\..\\x", scriptPathOk, "x"},
      {"con\\..\\x", scriptPathOk, "x"},
      // Above the scripts directory and back into it, in any case.
      {"..\\scripts\\x", scriptPathOk, "x"},
      {"..\\SCRIPTS\\x", scriptPathOk, "x"},
      {"..\\scripts.\\x", scriptPathOk, "x"},
      {"..\\..\\web\\scripts\\sub\\x", scriptPathOk, "sub\\x"},
      {"..\\other\\..\\scripts\\x", scriptPathOk, "x"},
      {"..\\..\\..\\..\\web\\scripts\\x", scriptPathOk, "x"},  // ".." at the root stays there
      {"..\\scripts", scriptPathNoFile, ""},
      {"..\\x", scriptPathOutside, ""},
      {"..", scriptPathOutside, ""},
      {"sub\\..\\..\\x", scriptPathOutside, ""},
      {"sub/..\\..", scriptPathOutside, ""},
      {"..\\scripts \\x", scriptPathOutside, ""},
      {"..\\other\\x", scriptPathOutside, ""},
      // Trailing dots and spaces: the dots off a step that another follows,
      // dots and spaces off the last step.
      {"x.", scriptPathOk, "x"},
      {"x. .", scriptPathOk, "x"},
      {"x  ", scriptPathOk, "x"},
      {"sub.\\inner", scriptPathOk, "sub\\inner"},
      {"sub..\\inner", scriptPathOk, "sub\\inner"},
      {"sub. .\\inner", scriptPathOk, "sub. \\inner"},
      {"sub \\inner", scriptPathOk, "sub \\inner"},
      {"x \\.", scriptPathOk, "x"},
      {"x\\.", scriptPathOk, "x"},
      {" x", scriptPathOk, " x"},
      {"...\\x", scriptPathInvalidStep, ""},
      {"sub\\...\\x", scriptPathInvalidStep, ""},
      {"....\\x", scriptPathInvalidStep, ""},
      {".. .\\x", scriptPathInvalidStep, ""},
      {". \\x", scriptPathInvalidStep, ""},
      {"sub\\ ..\\x", scriptPathInvalidStep, ""},
      {"...\\..\\x", scriptPathOk, "x"},
      // Nothing that names a file.
      {"", scriptPathNoFile, ""},
      {".", scriptPathNoFile, ""},
      {"x\\", scriptPathNoFile, ""},
      {"sub\\inner/", scriptPathNoFile, ""},
      {"x\\..", scriptPathNoFile, ""},
      {"x\\ ", scriptPathNoFile, ""},
      {"x\\...", scriptPathNoFile, ""},
      // What Windows would open as something else.
      {"/etc/passwd", scriptPathRooted, ""},
      {"\\windows\\win.ini", scriptPathRooted, ""},
      {"\\\\server\\share\\x", scriptPathRooted, ""},
      {"C:\\boot.ini", scriptPathColon, ""},
      {"C:boot.ini", scriptPathColon, ""},
      {"menu.htm:stream", scriptPathColon, ""},
      {"CON", scriptPathDevice, ""},
      {"con.txt", scriptPathDevice, ""},
      {"sub/NUL", scriptPathDevice, ""},
      {"nul\\x", scriptPathDevice, ""},
      {"Nul.htm.", scriptPathDevice, ""},
      {"AUX  ", scriptPathDevice, ""},
      {"prn. .txt", scriptPathDevice, ""},
      {"conin$", scriptPathDevice, ""},
      {"COM1", scriptPathDevice, ""},
      {"lpt9.log", scriptPathDevice, ""},
      {"COM0", scriptPathDevice, ""},
      {"console.htm", scriptPathOk, "console.htm"},
      {"lpt.htm", scriptPathOk, "lpt.htm"},
      {"COM10", scriptPathOk, "COM10"},
      // Characters Windows refuses in names, unless the step they stand in
      // is resolved away.
      {"a?b.htm", scriptPathRefusedCharacter, ""},
      {"sub\\*.htm", scriptPathRefusedCharacter, ""},
      {"a<b>\\x", scriptPathRefusedCharacter, ""},
      {"say\"hi\".htm", scriptPathRefusedCharacter, ""},
      {"a|b", scriptPathRefusedCharacter, ""},
      {"tab\there", scriptPathRefusedCharacter, ""},
      {"x?\\..\\menu.htm", scriptPathOk, "menu.htm"},
  };
  ExpectResolved("C:\\web\\scripts", cases);
}

TEST(ScriptPath, ClimbsOnlyAlongTheDirectoryItself) {
  const Case posix[] = {
      {"..\\scripts\\x", scriptPathOk, "x"},
      {"../../../../../srv/www/scripts/x", scriptPathOk, "x"},
      {"../../www/x", scriptPathOutside, ""},
  };
  ExpectResolved("/srv/www/scripts", posix);
  const Case share[] = {
      {"..\\scripts\\x", scriptPathOk, "x"},
      {"..\\..\\scripts\\x", scriptPathOk, "x"},  // the share is the root
      {"..\\..\\share\\scripts\\x", scriptPathOutside, ""},
  };
  ExpectResolved("\\\\server\\share\\scripts", share);
  // A relative directory has no root to stop at.
  const Case relative[] = {
      {"..\\scripts\\x", scriptPathOk, "x"},
      {"..\\..\\..\\web\\scripts\\x", scriptPathOutside, ""},
  };
  ExpectResolved("web\\scripts", relative);
  const Case dotted[] = {{"..\\scripts\\x", scriptPathOutside, ""}, {"x", scriptPathOk, "x"}};
  ExpectResolved("C:\\web\\..\\scripts", dotted);
  const Case empty[] = {{"x", scriptPathOk, "x"}, {"..\\x", scriptPathOk, "x"}};
  ExpectResolved("", empty);
}

TEST(ScriptPath, DeviceDigitsAreThoseOfTheCodePage) {
  if (platform::AnsiCodePage().id != 1252) GTEST_SKIP() << "the superscripts of code page 1252";
  const Case cases[] = {
      {"lpt\xB9.txt", scriptPathDevice, ""},
      {"COM\xB3", scriptPathDevice, ""},
      {"COM\xB4", scriptPathOk, "COM\xB4"},
      {"\xC9t\xE9", scriptPathOk, "\xC9t\xE9"},
  };
  ExpectResolved("C:\\web\\scripts", cases);
}

// Run by the suite in code page 932 (module_default_dbcs_test's environment).
TEST(ScriptPath, DoubleByteNamesAreWholeCharacters) {
  if (platform::AnsiCodePage().id != 932) GTEST_SKIP() << "needs code page 932";
  const Case cases[] = {
      // A lead byte takes the byte after it along: 0x5C trails 0x95 here.
      {"\x95\x5C", scriptPathOk, "\x95\x5C"},
      {"\x95\x5C\\..\\x", scriptPathOk, "x"},
      {"\x95\x5C.", scriptPathOk, "\x95\x5C"},
      {"sub\\\x95\x5C\\", scriptPathNoFile, ""},
      // 0x2F never completes a character: the climb out never starts.
      {"\x81/../../secret.htm", scriptPathBrokenCharacter, ""},
      {"x\x81", scriptPathBrokenCharacter, ""},
      {"\x81\x20x", scriptPathBrokenCharacter, ""},
      {"\x85\x40", scriptPathBrokenCharacter, ""},  // a pair the code page leaves undefined
      {"\xA0", scriptPathBrokenCharacter, ""},
      {"COM\xB9", scriptPathOk, "COM\xB9"},  // a katakana here, no superscript
      // Full-width A and a are one name to the file system.
      {"..\\\x82\x81\\x", scriptPathOk, "x"},
  };
  ExpectResolved("C:\\web\\\x82\x60", cases);
}

// Whatever the name, a path that comes out lies inside the directory: it is
// the directory, "\\" and steps that are names, of whole characters, with no
// "." or "..", no steps of dots and spaces only, nothing that Windows would trim.
TEST(ScriptPath, NoNameLeadsOutOfTheDirectory) {
  const std::string pieces[] = {"a",   "B",  ".",  "..", " ",  "\\",  "/",       ":",       "~",
                                "web", "x.", "\x81", "\xAD", "con", "\x82\x60", "\x95\x5C", "scripts", "SCRIPTS"};
  const std::string directory = "C:\\web\\scripts";
  std::mt19937 random(8);
  int resolved = 0;
  for (int n = 0; n < 100000; ++n) {
    std::string program;
    for (std::size_t count = random() % 12; count > 0; --count) program += pieces[random() % std::size(pieces)];
    char out[512];
    if (ResolveScriptPath(directory, program, out, sizeof out) != scriptPathOk) continue;
    ++resolved;
    SCOPED_TRACE(program);
    const std::string path = out;
    ASSERT_EQ(path.compare(0, directory.size() + 1, directory + "\\"), 0);
    ASSERT_TRUE(platform::IsWholeText(path));
    std::size_t begin = directory.size() + 1;
    for (std::size_t pos = begin; pos <= path.size(); pos += pos < path.size() ? CharLength(path, pos) : 1) {
      if (pos < path.size() && path[pos] != '\\' && path[pos] != '/') continue;
      const std::string step = path.substr(begin, pos - begin);
      ASSERT_FALSE(step.empty());
      ASSERT_NE(step.find_first_not_of(". "), std::string::npos);
      ASSERT_EQ(step.find(':'), std::string::npos);
      ASSERT_NE(step.back(), '.');
      if (pos == path.size()) {
        ASSERT_NE(step.back(), ' ');
      }
      begin = pos + 1;
    }
  }
  EXPECT_GT(resolved, 10000);  // the names reach the checks, not only the refusals
}

TEST(ScriptPath, FullPathOfAtMost260Characters) {
  const std::string directory = "C:\\web";  // 6 characters and the "\"
  const std::string fits(260 - 7, 'n');
  char out[4096];
  EXPECT_EQ(ResolveScriptPath(directory, fits, out, sizeof out), scriptPathOk);
  EXPECT_EQ(ResolveScriptPath(directory, fits + "n", out, sizeof out), scriptPathTooLong);
  // Counted after resolution: what is climbed out of again does not count.
  EXPECT_EQ(ResolveScriptPath(directory, std::string(300, 'd') + "\\..\\" + fits, out, sizeof out), scriptPathOk);
  EXPECT_EQ(ResolveScriptPath(directory, fits + ".....", out, sizeof out), scriptPathOk);

  // An area too small for the path refuses it too.
  char small[16];
  EXPECT_EQ(ResolveScriptPath(directory, "123456789", small, sizeof small), scriptPathTooLong);
  EXPECT_EQ(ResolveScriptPath(directory, "12345678", small, sizeof small), scriptPathOk);
  EXPECT_STREQ(small, "C:\\web\\12345678");
  EXPECT_EQ(ResolveScriptPath(std::string(20, 'd'), "x", small, sizeof small), scriptPathTooLong);
}

// A name right in the scripts directory takes a shorter road than one with
// steps to resolve; "./" in front sends the same name down the long one,
// which must decide it alike: result, path, and the length at which it stops.
TEST(ScriptPath, OneStepNamesResolveAsTheyDoBehindADotStep) {
  const std::string pieces[] = {"a",  "menu", ".htm", ".",    " ",    "con", "COM1", "lpt9", "nul.txt", "aux ",
                                "~",  "\xE9", "\x81", "\xAD", "\xB9", "|",   "\x01", ":",    "..",      "x\\"};
  // The directory may also be a drive, hold a doubled separator (a web root
  // typed with a backslash at its end), end in a separator, or be a share.
  const std::string directories[] = {"C:\\web\\scripts", "/srv/www\\scripts", std::string(240, 'd'), "D:",
                                     "C:\\web\\\\scripts", "C:\\web\\", "\\\\server\\share"};
  std::mt19937 random(19);
  int placed = 0;
  for (int n = 0; n < 50000; ++n) {
    std::string program;
    for (std::size_t count = 1 + random() % 6; count > 0; --count) program += pieces[random() % std::size(pieces)];
    const std::string& directory = directories[random() % std::size(directories)];
    const std::size_t size = 8 + random() % 300;
    SCOPED_TRACE(directory + " + " + program + " in " + std::to_string(size));
    std::string direct(size, 'X');
    std::string behindDot(size, 'X');
    const ScriptPathResult result = ResolveScriptPath(directory, program, direct.data(), size);
    ASSERT_EQ(ResolveScriptPath(directory, "./" + program, behindDot.data(), size), result);
    if (result != scriptPathOk) continue;
    ++placed;
    ASSERT_STREQ(direct.c_str(), behindDot.c_str());
  }
  EXPECT_GT(placed, 5000);
}

}  // namespace
}  // namespace tarvex
