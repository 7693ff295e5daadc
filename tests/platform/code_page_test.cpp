// These tests check the ANSI code page and its lead bytes
// (platform/code_page.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/code_page.h"

namespace tarvex::platform {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(UseCodePageForTesting(saved_)); }
  std::uint32_t saved_ = AnsiCodePage().id;
};

struct LeadCase {
  unsigned char byte;
  bool lead;
};

void ExpectLeadBytes(std::uint32_t codePage, const std::vector<LeadCase>& cases) {
  ASSERT_TRUE(UseCodePageForTesting(codePage));
  EXPECT_EQ(AnsiCodePage().id, codePage);
  for (const LeadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << codePage << " byte 0x" << std::hex << int{c.byte});
    EXPECT_EQ(IsLeadByte(c.byte), c.lead);
  }
}

TEST_F(CodePageTest, ShiftJisLeadBytes) {
  ExpectLeadBytes(932, {{0x00, false}, {0x41, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                        {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}, {0xFF, false}});
}

TEST_F(CodePageTest, KoreanLeadBytes) {
  ExpectLeadBytes(949, {{0x41, false}, {0x80, false}, {0x81, true}, {0xA1, true}, {0xFE, true}, {0xFF, false}});
}

TEST_F(CodePageTest, WesternHasNoLeadBytes) {
  ASSERT_TRUE(UseCodePageForTesting(1252));
  for (int byte = 0; byte < 256; ++byte) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(byte))) << byte;
}

TEST_F(CodePageTest, UnknownCodePageChangesNothing) {
  ASSERT_TRUE(UseCodePageForTesting(932));
  EXPECT_FALSE(UseCodePageForTesting(12345));
  EXPECT_EQ(AnsiCodePage().id, 932u);
  EXPECT_TRUE(IsLeadByte(0x81));
}

}  // namespace
}  // namespace tarvex::platform
