// These tests check the code page the stand-in takes from TARVEX_CODEPAGE
// (platform/posix/code_page_setting.h).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>

#include "platform/code_page.h"
#include "platform/posix/code_page_setting.h"

namespace tarvex::platform {
namespace {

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

// The test program runs with TARVEX_CODEPAGE=932.
TEST(CodePageSetting, ProcessReadsTheEnvironment) {
  ASSERT_STREQ(::getenv("TARVEX_CODEPAGE"), "932");
  EXPECT_EQ(AnsiCodePage().id, 932u);
  EXPECT_TRUE(IsLeadByte(0x81));
  EXPECT_FALSE(IsLeadByte(0xA0));
}

}  // namespace
}  // namespace tarvex::platform
