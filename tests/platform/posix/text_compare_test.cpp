// These tests check the stand-in's comparison of names against what Wine
// tabulated (platform/text_compare.h on POSIX).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/code_page.h"
#include "platform/equality_digest.h"
#include "platform/posix/code_page_tables.h"
#include "platform/text_compare.h"

namespace tarvex::platform {
namespace {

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

}  // namespace
}  // namespace tarvex::platform
