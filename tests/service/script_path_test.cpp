#include "service/script_path.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

TEST(ScriptPath, StaysInsideTheScriptsDirectory) {
  struct Case {
    const char* program;
    bool contained;
  };
  const Case cases[] = {
      {"menu.htm", true},
      {"sub/page.htm", true},
      {"sub\\page.htm", true},
      {"sub/../menu.htm", true},
      {"./menu.htm", true},
      {"a//b", true},
      {"", true},
      {"..", false},
      {"../secret", false},
      {"..\\secret", false},
      {"sub/../../secret", false},
      {"sub/..\\..", false},
      {"/etc/passwd", false},
      {"\\windows\\win.ini", false},
      {"\\\\server\\share\\x", false},
      {"C:\\boot.ini", false},
      {"C:boot.ini", false},
      {"menu.htm:stream", false},
      {"... /x", false},
      {".. /x", false},
      {"CON", false},
      {"con.txt", false},
      {"sub/NUL", false},
      {"Nul.htm.", false},
      {"AUX  ", false},
      {"prn. .txt", false},
      {"COM1", false},
      {"lpt9.log", false},
      {"COM0", false},
      {"lpt\xB9.txt", false},
      {"COM\xB3", false},
      {"COM\xB4", true},
      {"COM10", true},
      {"console.htm", true},
      {"lpt.htm", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(IsContainedScriptName(c.program), c.contained);
  }
}

TEST(ScriptPath, JoinsDirectoryBackslashAndName) {
  char path[64];
  ASSERT_TRUE(BuildScriptPath("C:\\web\\scripts", "menu.htm", path, sizeof path));
  EXPECT_STREQ(path, "C:\\web\\scripts\\menu.htm");
  ASSERT_TRUE(BuildScriptPath("", "x", path, sizeof path));
  EXPECT_STREQ(path, "\\x");
  EXPECT_FALSE(BuildScriptPath("C:\\web", "../x", path, sizeof path));
  // Exactly full, and one byte too long.
  const std::string name(64 - 1 - 2 - 1, 'n');
  EXPECT_TRUE(BuildScriptPath("dd", name, path, sizeof path));
  EXPECT_FALSE(BuildScriptPath("dd", name + "n", path, sizeof path));
}

}  // namespace
}  // namespace tarvex
