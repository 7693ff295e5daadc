#include "host/isapi/response_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvex::host {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

ModuleOutput Header(std::string status, std::string stream) {
  ModuleOutput output;
  output.headerSent = true;
  output.wroteAnything = true;
  output.statusLine = std::move(status);
  output.stream = std::move(stream);
  return output;
}

TEST(ResponseFraming, SplitsTheStreamIntoFieldsAndBody) {
  struct Case {
    const char* name;
    ModuleOutput output;
    unsigned status;
    Fields headers;
    std::string body;
  };
  const std::string record("\x12\x34\0\0\r\n\r\n\x0a", 9);
  const Case cases[] = {
      {"the frame's page: header text, then the blank line, then the body",
       Header("400 Bad Request", "Content-Type: text/html\r\n\r\n<p>page</p>"),
       400,
       {{"Content-Type", "text/html"}},
       "<p>page</p>"},
      {"header text that ends the block itself, and a body that holds blank lines",
       Header("", "Content-Type: application/live\r\n\r\n" + record),
       200,
       {{"Content-Type", "application/live"}},
       record},
      {"a status line alone", Header("400 Bad Request", ""), 400, {}, ""},
      {"header text and never a blank line",
       Header("200 OK", "Content-Type: text/plain\r\nX-A: 1\r\n"),
       200,
       {{"Content-Type", "text/plain"}, {"X-A", "1"}},
       ""},
      {"a last field without its line break", Header("200 OK", "X-A: 1"), 200, {{"X-A", "1"}}, ""},
      {"no header text, then the blank line and a body", Header("200 OK", "\r\nbody"), 200, {}, "body"},
      {"bare line feeds", Header("200 OK", "X-A: 1\n\nbody\r\n"), 200, {{"X-A", "1"}}, "body\r\n"},
      {"blanks around names and values", Header("200 OK", "X-A :  spaced \t\r\n\r\n"), 200, {{"X-A", "spaced"}}, ""},
      {"fields the host sets itself, and lines that are no fields",
       Header("200 OK",
              "Content-Length: 99\r\ncontent-length: 98\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n"
              "Keep-Alive: timeout=5\r\nnot a field\r\n: no name\r\nX-Kept: yes\r\n\r\nabc"),
       200,
       {{"X-Kept", "yes"}},
       "abc"},
      {"repeated fields stay apart",
       Header("200 OK", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n"),
       200,
       {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}},
       ""},
      {"the frame's redirect", Header("302 Moved Temporarily", "Location: /x\r\n\r\n"), 302, {{"Location", "/x"}}, ""},
      {"a status line with the protocol in front", Header("HTTP/1.1 201 Created", "\r\n"), 201, {}, ""},
      {"a code with no reason", Header("503", ""), 503, {}, ""},
      {"no content, whatever was written", Header("204 No Content", "\r\nstray"), 204, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = FrameAnswer(c.output, HSE_STATUS_SUCCESS);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers, c.headers);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.fault, "");
  }
}

TEST(ResponseFraming, TheResultDoesNotChangeAnAnswerThatWasSent) {
  // The frame returns HSE_STATUS_ERROR with its error pages.
  const HttpAnswer answer =
      FrameAnswer(Header("501 Not Implemented", "Content-Type: text/html\r\n\r\nx"), HSE_STATUS_ERROR);
  EXPECT_EQ(answer.status, 501u);
  EXPECT_EQ(answer.body, "x");
}

TEST(ResponseFraming, WritesWithoutAHeaderRequestAreTheBody) {
  ModuleOutput output;
  output.wroteAnything = true;
  output.stream = "Content-Type: text/plain\r\n\r\nbody";
  const HttpAnswer answer = FrameAnswer(output, HSE_STATUS_SUCCESS);
  EXPECT_EQ(answer.status, 200u);
  EXPECT_TRUE(answer.headers.empty());
  EXPECT_EQ(answer.body, output.stream);
}

TEST(ResponseFraming, NothingSentIsAnEmptyAnswerOrA500WhenTheModuleFailed) {
  const HttpAnswer succeeded = FrameAnswer(ModuleOutput{}, HSE_STATUS_SUCCESS);
  EXPECT_EQ(succeeded.status, 200u);
  EXPECT_TRUE(succeeded.headers.empty());
  EXPECT_EQ(succeeded.body, "");
  EXPECT_EQ(succeeded.fault, "");

  const HttpAnswer failed = FrameAnswer(ModuleOutput{}, HSE_STATUS_ERROR);
  EXPECT_EQ(failed.status, 500u);
  EXPECT_NE(failed.body.find("500 Internal Server Error"), std::string::npos);
  EXPECT_NE(failed.fault, "");
}

TEST(ResponseFraming, AnUnusableStatusLineGetsA500) {
  for (const char* line :
       {"OK", "20 OK", "2000 OK", "20x OK", "100 Continue", "101 Switching Protocols", "600 Odd", "HTTP/1.1", " "}) {
    SCOPED_TRACE(line);
    const HttpAnswer answer = FrameAnswer(Header(line, "X-A: 1\r\n\r\nbody"), HSE_STATUS_SUCCESS);
    EXPECT_EQ(answer.status, 500u);
    EXPECT_NE(answer.fault.find(line), std::string::npos);
  }
}

TEST(ResponseFraming, StatusPagesNameTheirStatus) {
  for (const unsigned status : {404u, 413u, 500u}) {
    SCOPED_TRACE(status);
    const HttpAnswer page = StatusPage(status);
    EXPECT_EQ(page.status, status);
    EXPECT_NE(page.body.find("<title>" + std::to_string(status) + " "), std::string::npos);
    ASSERT_EQ(page.headers.size(), 1u);
    EXPECT_EQ(page.headers[0].first, "Content-Type");
  }
}

}  // namespace
}  // namespace tarvex::host
