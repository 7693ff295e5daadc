#include "host/http/access_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host/http/utc_time.h"
#include "host/log.h"

namespace tarvex::host {
namespace {

TEST(AccessLog, WritesTheCombinedLogFormat) {
  const std::string line = AccessLogLine({"127.0.0.1", "GET /x?y HTTP/1.1", 200, 13, "http://r/", "curl/8"});
  const std::regex form(
      R"(127\.0\.0\.1 - - \[[0-9]{2}/[A-Z][a-z]{2}/[0-9]{4}:[0-9]{2}:[0-9]{2}:[0-9]{2} \+0000\] )"
      R"("GET /x\?y HTTP/1\.1" 200 13 "http://r/" "curl/8")");
  EXPECT_TRUE(std::regex_match(line, form)) << line;
}

TEST(AccessLog, MarksWhatIsMissingWithADash) {
  const std::string line = AccessLogLine({"::1", "", 400, 0, "", ""});
  EXPECT_EQ(line.substr(line.find(']')), "] \"-\" 400 - \"-\" \"-\"");
}

TEST(AccessLog, EscapesWhatCouldForgeOrBreakALine) {
  const std::string line =
      AccessLogLine({"c", "GET /\"a\\b\" HTTP/1.1", 200, 1, "\r\n127.0.0.1 - -", std::string("\x01\x7f\xe9\t", 4)});
  EXPECT_EQ(line.substr(line.find(']')),
            "] \"GET /\\\"a\\\\b\\\" HTTP/1.1\" 200 1 \"\\x0d\\x0a127.0.0.1 - -\" \"\\x01\\x7f\\xe9\\x09\"");
}

TEST(Log, EscapesControlBytesOnly) {
  EXPECT_EQ(EscapeControls(std::string("C:\\web\n\x7f\xc3\xa9\"", 11)), "C:\\web\\x0a\\x7f\xc3\xa9\"");
}

TEST(UtcTime, FormatsDatesOfEveryKind) {
  struct Case {
    std::int64_t seconds;
    const char* http;
    const char* log;
  };
  const Case cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT", "01/Jan/1970:00:00:00 +0000"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT", "06/Nov/1994:08:49:37 +0000"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT", "29/Feb/2000:00:00:00 +0000"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT", "31/Dec/2099:23:59:59 +0000"},
      {4107542400, "Mon, 01 Mar 2100 00:00:00 GMT", "01/Mar/2100:00:00:00 +0000"},
      {-1, "Wed, 31 Dec 1969 23:59:59 GMT", "31/Dec/1969:23:59:59 +0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(HttpDate(c.seconds), c.http);
    EXPECT_EQ(LogTime(c.seconds), c.log);
  }
}

}  // namespace
}  // namespace tarvex::host
