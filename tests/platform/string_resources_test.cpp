// These tests check the module's string table (platform/string_resources.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/string_resources.h"

namespace tarvex::platform {
namespace {

// Texts come back as stored, with %d and %s still in them for the caller to format.
TEST(StringResources, HoldsTheModuleTexts) {
  struct Case {
    std::uint32_t id;
    const char* text;
  };
  const Case cases[] = {
      {102, "tarvex Extension"},
      {62161, "<HEAD><TITLE>HTTP Error %d</TITLE></HEAD>"},
      {62162, "<BODY><H1>HTTP Error %d: No message available</H1></BODY>\r\n"},
      {62163,
       "<BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this server didn't understand.<br>Request: "
       "%s\r\n"},
      {62164,
       "<BODY><H1>AUTH REQUIRED</H1><P>Browser not authentication-capable or authentication failed.</BODY>\r\n"},
      {62165,
       "<BODY><H1>FORBIDDEN</H1><P>Your client does not have permission to get this URL from the server."
       "</BODY>\r\n"},
      {62166, "<BODY><H1>NOT FOUND</H1><P>The requested URL was not found on this server.</BODY>\r\n"},
      {62167,
       "<BODY><H1>SERVER ERROR</H1>The server encountered an internal error or misconfiguration and was unable to "
       "complete your request.</BODY>\r\n"},
      {62168,
       "<BODY><H1>NOT IMPLEMENTED</H1>The server is unable to perform the method <b>%s</b> at this time."
       "</BODY>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char buffer[256];
    // The filler makes sure that a terminator found after the text was written by the call and was
    // not left over in the buffer.
    std::memset(buffer, 'X', sizeof buffer);
    // The result counts characters without the NUL, so 102 gives 16.
    EXPECT_EQ(LoadResourceString(c.id, buffer, sizeof buffer), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(StringResources, MissingNumberGivesNothing) {
  // Besides 0, these are the direct neighbours of the numbers in use: 101 and 103 around 102, and
  // 62160 and 62169 around 62161 to 62168.
  for (std::uint32_t id : {0u, 101u, 103u, 62160u, 62169u}) {
    SCOPED_TRACE(id);
    char buffer[64] = "untouched";
    EXPECT_EQ(LoadResourceString(id, buffer, sizeof buffer), 0);
  }
}

TEST(StringResources, CutsAtTheBufferSize) {
  char buffer[16];
  std::memset(buffer, 'X', sizeof buffer);
  // The size includes the NUL: 5 leaves room for "tarv" and its terminator at index 4, so index 5
  // is the first byte out of bounds.
  EXPECT_EQ(LoadResourceString(102, buffer, 5), 4);
  EXPECT_STREQ(buffer, "tarv");
  EXPECT_EQ(buffer[5], 'X');  // nothing written past the stated size

  // With room for the NUL alone the result is 0, as for a missing number, but the buffer is still
  // terminated and the earlier "tarv" is gone.
  EXPECT_EQ(LoadResourceString(102, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace tarvex::platform
