/*
 * Feeds raw request heads through Beast's parser and then to RefusalFor, and compares the status
 * it answers with, where 0 means the head is accepted. Head builds the request text around the
 * fields under test, and Refusal runs both stages. The cases cover transfer codings, lengths,
 * folded lines and Host.
 */
#include "host/http/request_checks.h"

#include <gtest/gtest.h>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

namespace tarvex::host {
namespace {

namespace http = boost::beast::http;

// The refusal for a head the parser takes; -1 when the parser refuses it itself.
int Refusal(const std::string& head) {
  http::request_parser<http::string_body> parser;
  boost::system::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(head), ec);
  // -1 matches no expected value in the tests, so a head that the parser itself rejects fails the
  // test instead of passing as a 400. The raw bytes go along with the parsed fields because a
  // folded value, once parsed, looks like one with a plain space.
  if (!parser.is_header_done()) return -1;
  return static_cast<int>(RefusalFor(parser.get().base(), std::string_view(head).substr(0, used)));
}

std::string Head(const std::string& fields, const char* version = "HTTP/1.1") {
  // Each field brings its own line break; the last one added here is the blank line that ends the
  // head.
  return std::string("POST /x ") + version + "\r\n" + fields + "\r\n";
}

TEST(RequestChecks, TakesOnlyChunkedAloneAsATransferCoding) {
  struct Case {
    const char* codings;
    int refusal;
  };
  // A well-formed list that ends in a single chunked after other codings gets 501. Lists with
  // another ending, a repeated chunked, or a malformed entry such as "g zip" get 400.
  const Case cases[] = {
      {"chunked", 0},
      {"CHUNKED", 0},
      {"gzip, chunked", 501},
      {"x-custom,chunked", 501},
      {"gzip", 400},
      {"chunked, gzip", 400},
      {"chunked, chunked", 400},
      {"identity", 400},
      {", chunked", 400},
      {"chunked;x=1", 400},
      {"g zip, chunked", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codings);
    EXPECT_EQ(Refusal(Head("Host: x\r\nTransfer-Encoding: " + std::string(c.codings) + "\r\n")), c.refusal);
  }
}

TEST(RequestChecks, TakesALengthOfDigitsOnly) {
  EXPECT_EQ(Refusal(Head("Host: x\r\nContent-Length: 12\r\n")), 0);
  EXPECT_EQ(Refusal(Head("Host: x\r\nContent-Length: 5, 5\r\n")), 400);
  EXPECT_EQ(Refusal(Head("Host: x\r\nContent-Length: 5,5\r\n")), 400);
}

TEST(RequestChecks, RefusesFoldedLines) {
  EXPECT_EQ(Refusal(Head("Host: x\r\nX-A: a\r\n b\r\n")), 400);
  EXPECT_EQ(Refusal(Head("Host: x\r\nX-A: a\r\n\tb\r\n")), 400);
  EXPECT_EQ(Refusal(Head("Host: x\r\nX-A: a b\r\n")), 0);
}

TEST(RequestChecks, WantsOneValidHostFromHttp11) {
  struct Case {
    std::string fields;
    const char* version;
    int refusal;
  };
  // HTTP/1.0 may leave Host out, but two are refused there as well, and equal values do not excuse
  // a repeat on 1.1. An empty port passes, while 123456 does not.
  const Case cases[] = {
      {"Host: example.org\r\n", "HTTP/1.1", 0},
      {"Host: example.org:8080\r\n", "HTTP/1.1", 0},
      {"Host: 127.0.0.1:65535\r\n", "HTTP/1.1", 0},
      {"Host: [::1]\r\n", "HTTP/1.1", 0},
      {"Host: [::ffff:127.0.0.1]:80\r\n", "HTTP/1.1", 0},
      {"Host: a-b.c_d~!$&'()*+,;=%41\r\n", "HTTP/1.1", 0},
      {"Host: Example.ORG:80\r\n", "HTTP/1.1", 0},
      {"Host: [::FFFF:7f00:1]\r\n", "HTTP/1.1", 0},
      {"Host: x:\r\n", "HTTP/1.1", 0},
      {"", "HTTP/1.0", 0},
      {"", "HTTP/1.1", 400},
      {"Host: x\r\nHost: x\r\n", "HTTP/1.1", 400},
      {"Host: x\r\nHost: y\r\n", "HTTP/1.0", 400},
      {"Host:\r\n", "HTTP/1.1", 400},
      {"Host: a b\r\n", "HTTP/1.1", 400},
      {"Host: a/b\r\n", "HTTP/1.1", 400},
      {"Host: a@b\r\n", "HTTP/1.1", 400},
      {"Host: x:80a\r\n", "HTTP/1.1", 400},
      {"Host: x:123456\r\n", "HTTP/1.1", 400},
      {"Host: %4\r\n", "HTTP/1.1", 400},
      {"Host: %4g\r\n", "HTTP/1.1", 400},
      {"Host: h\xe9st\r\n", "HTTP/1.1", 400},
      {"Host: [::1\r\n", "HTTP/1.1", 400},
      {"Host: [g::1]\r\n", "HTTP/1.1", 400},
      {"Host: []\r\n", "HTTP/1.1", 400},
      {"Host: :80\r\n", "HTTP/1.1", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    EXPECT_EQ(Refusal(Head(c.fields, c.version)), c.refusal);
  }
}

}  // namespace
}  // namespace tarvex::host
