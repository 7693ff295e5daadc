/*
 * Checks how access-log text is built, how it reaches a file, and how times are printed.
 * AccessLogLine, LoggedClient, EscapeControls, HttpDate and LogTime are called with fixed inputs
 * and their results compared as strings. RequestLog is driven through a real directory under the
 * test temp path, where the order of calls matters: open, write from several threads, rename the
 * file, reopen, write again.
 */
#include "host/http/access_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>
#include <string>

#include "host/http/utc_time.h"
#include "host/log.h"
#include "host/http/request_log.h"

namespace tarvex::host {
namespace {

TEST(AccessLog, WritesTheCombinedLogFormat) {
  const std::string line = AccessLogLine({"127.0.0.1", "GET /x?y HTTP/1.1", 200, 13, "http://r/", "curl/8"});
  // The time differs on each run, so its shape is matched instead of its value. regex_match must
  // cover the whole line, so a trailing newline from AccessLogLine would fail here.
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
  // Quotes and backslashes get a backslash, while control bytes and 0xe9 become \x and two hex
  // digits. CR LF in the referrer thus turns into the eight characters \x0d\x0a, and the entry
  // stays on one line.
  const std::string line =
      AccessLogLine({"c", "GET /\"a\\b\" HTTP/1.1", 200, 1, "\r\n127.0.0.1 - -", std::string("\x01\x7f\xe9\t", 4)});
  EXPECT_EQ(line.substr(line.find(']')),
            "] \"GET /\\\"a\\\\b\\\" HTTP/1.1\" 200 1 \"\\x0d\\x0a127.0.0.1 - -\" \"\\x01\\x7f\\xe9\\x09\"");
}

TEST(AccessLog, NamesTheClientTheTrustedProxyAddedLast) {
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* trustedProxy;
    const char* logged;
  };
  const Case cases[] = {
      {"127.0.0.1", "198.51.100.7", "127.0.0.1", "198.51.100.7"},
      // Earlier entries came from the client itself and could be anything.
      {"127.0.0.1", "10.9.9.9, 198.51.100.7", "127.0.0.1", "198.51.100.7"},
      {"127.0.0.1", "10.9.9.9 ,\t2001:db8::5 ", "127.0.0.1", "2001:db8::5"},
      {"::1", "192.0.2.4", "::1", "192.0.2.4"},
      // From anyone else the header is the client's own claim.
      {"192.0.2.50", "198.51.100.7", "127.0.0.1", "192.0.2.50"},
      {"127.0.0.1", "198.51.100.7", "", "127.0.0.1"},
      // Nothing to name in the header: the peer.
      {"127.0.0.1", "", "127.0.0.1", "127.0.0.1"},
      {"127.0.0.1", "198.51.100.7,  ", "127.0.0.1", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.peer) + " | " + c.forwardedFor + " | " + c.trustedProxy);
    EXPECT_EQ(LoggedClient(c.peer, c.forwardedFor, c.trustedProxy), c.logged);
  }
}

std::string Contents(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are on disk, since newline translation would upset the
  // size and content comparisons.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RequestLog, KeepsLinesWholeAndMovesToAFreshFileOnReopen) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "request-log-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "access.log";
  RequestLog log;
  std::string error;
  ASSERT_TRUE(log.Open(file.string(), &error)) << error;

  // The lines are identical, so the order in which the threads run does not matter: 4 × 250 writes
  // must give 1000 copies of 301 bytes, newline included. Two writes that mixed would put a
  // newline in the wrong place.
  const std::string line(300, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      for (int i = 0; i < 250; ++i) log.Write(line);
    });
  for (std::thread& writer : writers) writer.join();
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += line + "\n";
  EXPECT_EQ(Contents(file), expected);

  // Renaming alone does not redirect the log; Reopen makes a new file at the original path. The
  // unchanged size of the renamed file shows that "after" did not land there.
  std::filesystem::rename(file, dir / "access.log.1");
  ASSERT_TRUE(log.Reopen(&error)) << error;
  log.Write("after");
  EXPECT_EQ(Contents(file), "after\n");
  EXPECT_EQ(Contents(dir / "access.log.1").size(), expected.size());

  // A file that cannot be had leaves the log where it was.
  EXPECT_FALSE(log.Open((dir / "missing" / "x.log").string(), &error));
  EXPECT_NE(error.find("cannot open the access log"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  log.Write("still");
  EXPECT_EQ(Contents(file), "after\nstill\n");
  std::filesystem::remove_all(dir);
}

TEST(Log, EscapesControlBytesOnly) {
  // The length counts bytes: the two bytes of the UTF-8 letter bring it to 11. Backslash and quote
  // pass through here, unlike in AccessLogLine.
  EXPECT_EQ(EscapeControls(std::string("C:\\web\n\x7f\xc3\xa9\"", 11)), "C:\\web\\x0a\\x7f\xc3\xa9\"");
}

TEST(UtcTime, FormatsDatesOfEveryKind) {
  struct Case {
    std::int64_t seconds;
    const char* http;
    const char* log;
  };
  // 2000 has a leap day and 2100 has none, so 1 March 2100 is 59 days after the second that
  // follows the 2099 case. For -1 the day must round down: truncating division would give day 0
  // instead of the last second of the day before.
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
