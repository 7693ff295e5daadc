// These tests compare names without regard to case (platform/text_compare.h).
#include <gtest/gtest.h>

#include "platform/text_compare.h"

namespace tarvex::platform {
namespace {

TEST(CompareNoCase, IgnoresCaseOfLetters) {
  struct Case {
    const char* left;
    const char* right;
    int sign;
  };
  const Case cases[] = {
      {"Default", "default", 0}, {"PROGRAM", "program", 0}, {"MfcISAPICommand", "MFCISAPICOMMAND", 0},
      {"", "", 0},               {"abc", "abd", -1},        {"abd", "ABC", 1},
      {"ab", "abc", -1},         {"abc", "", 1},            {"Default", "Defaults", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " / " << c.right);
    int result = CompareNoCase(c.left, c.right);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// Equality as Windows has it in code page 1252 (the suite's code page on
// both builds): by sort weights, not letter by letter.
TEST(CompareNoCase, EqualNamesAsWindowsSeesThem) {
  const struct {
    const char* left;
    const char* right;
    bool equal;
  } cases[] = {
      {"Def\xAD" "ault", "DEFAULT", true},  // the soft hyphen drops out
      {"\xC9t\xE9", "\xE9T\xC9", true},
      {"\xC6sop", "AESOP", true},
      {"Stra\xDF" "e", "STRASSE", true},
      {"G\xC9T", "GET", false},
      {"co-op", "coop", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " / " << c.right);
    EXPECT_EQ(CompareNoCase(c.left, c.right) == 0, c.equal);
  }
}

}  // namespace
}  // namespace tarvex::platform
