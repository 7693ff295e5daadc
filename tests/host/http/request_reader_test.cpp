#include "host/http/request_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/strictness_table.h"

namespace tarvex::host {
namespace {

namespace http = boost::beast::http;
using State = RequestReader::State;

const RequestLimits kTableLimits{test::kTableMaxHeader, test::kTableMaxBody, test::kTableMaxChunkLine,
                                 test::kTableMaxTrailer};

// What reading the first request of some bytes came to.
struct Outcome {
  State state = State::kHead;
  unsigned refusal = 0;
  std::string requestLine;
  std::string body;
  std::size_t used = 0;  // of all the bytes given
  bool keepAlive = false;

  bool operator==(const Outcome& other) const {
    return state == other.state && refusal == other.refusal && requestLine == other.requestLine &&
           body == other.body && used == other.used && keepAlive == other.keepAlive;
  }
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "state " << static_cast<int>(o.state) << ", refusal " << o.refusal << ", \"" << o.requestLine
       << "\", body \"" << o.body << "\", used " << o.used << (o.keepAlive ? ", kept alive" : ", closing");
}

// The pieces as a connection has them: each added to the bytes it holds,
// which go to the reader until it needs more.
Outcome Read(const std::vector<std::string_view>& pieces, const RequestLimits& limits = kTableLimits) {
  RequestReader reader(limits);
  Outcome outcome;
  std::string held;
  for (const std::string_view piece : pieces) {
    held.append(piece);
    while (true) {
      const std::size_t used = reader.Put(held);
      held.erase(0, used);
      outcome.used += used;
      if (reader.state() != State::kHeadDone) break;
      reader.BeginBody();
    }
    if (reader.state() == State::kDone || reader.state() == State::kRefused) break;
  }
  outcome.state = reader.state();
  outcome.refusal = reader.Refusal();
  if (reader.HasHead()) {
    const http::request_header<>& head = reader.Head();
    outcome.requestLine = std::string(head.method_string()) + " " + std::string(head.target()) + " " +
                          std::to_string(head.version());
  }
  if (outcome.state == State::kDone) {
    outcome.body = reader.Body();
    outcome.keepAlive = reader.KeepAlive();
  }
  return outcome;
}

Outcome ReadWhole(std::string_view bytes, const RequestLimits& limits = kTableLimits) { return Read({bytes}, limits); }

// Every row of the table that the host refuses while reading is refused with
// its status, every other one is read to its end; and each comes to the same
// outcome split in two at every byte, and given a byte at a time.
TEST(RequestReader, EachRowOfTheStrictnessTableHasOneVerdictHoweverItIsSplit) {
  for (const test::StrictnessRow& row : test::StrictnessRows()) {
    SCOPED_TRACE(row.name);
    const std::string_view bytes = row.request;
    const Outcome whole = ReadWhole(bytes);
    if (test::RefusedWhileRead(row)) {
      EXPECT_EQ(whole.state, State::kRefused);
      EXPECT_EQ(whole.refusal, static_cast<unsigned>(row.status));
    } else {
      EXPECT_EQ(whole.state, State::kDone);
      if (row.status == 200) {
        EXPECT_EQ(whole.keepAlive, !row.closes);
      }
    }
    for (std::size_t at = 1; at < bytes.size(); ++at) {
      const Outcome split = Read({bytes.substr(0, at), bytes.substr(at)});
      ASSERT_EQ(split, whole) << "split at " << at;
    }
    std::vector<std::string_view> bytewise;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytewise.push_back(bytes.substr(i, 1));
    EXPECT_EQ(Read(bytewise), whole) << "a byte at a time";
  }
}

TEST(RequestReader, HoldsAnIncompleteHeadAndUsesItWhole) {
  RequestReader reader(kTableLimits);
  const std::string head = "\r\nGET /a HTTP/1.1\r\nHost: x\r\n\r\n";
  for (std::size_t size = 0; size < head.size(); ++size) {
    SCOPED_TRACE(size);
    ASSERT_EQ(reader.Put(std::string_view(head).substr(0, size)), 0u);
    ASSERT_EQ(reader.state(), State::kHead);
  }
  EXPECT_EQ(reader.Put(head + "GET /b"), head.size());
  EXPECT_EQ(reader.state(), State::kHeadDone);
  EXPECT_EQ(reader.Target().path, "/a");
  reader.BeginBody();
  EXPECT_EQ(reader.state(), State::kDone);
  // The next request on the connection starts afresh.
  reader.Reset();
  EXPECT_EQ(reader.Put("GET /b HTTP/1.1\r\nHost: y\r\n\r\n"), 28u);
  EXPECT_EQ(reader.Target().path, "/b");
  EXPECT_EQ(reader.Head()[http::field::host], "y");
}

// The held bytes are refused the moment they reach the limit without an end
// of the head; a head fed a byte at a time is searched once, not from its
// start on each byte (which would not end in any reasonable time here).
TEST(RequestReader, RefusesAHeadAtItsLimitSearchingEachByteOnce) {
  constexpr std::size_t kLimit = 1024 * 1024;
  RequestReader reader({kLimit, 10, 64, 64});
  std::string held = "GET /a HTTP/1.1\r\nX-Endless: ";
  ASSERT_EQ(reader.Put(held), 0u);
  while (reader.state() == State::kHead && held.size() < kLimit + 1) {
    held += 'x';
    ASSERT_EQ(reader.Put(held), 0u);
  }
  EXPECT_EQ(reader.state(), State::kRefused);
  EXPECT_EQ(reader.Refusal(), 431u);
  EXPECT_EQ(held.size(), kLimit);
}

TEST(RequestReader, TrailerFieldsAreDroppedAndNeverJoinTheHead) {
  const Outcome outcome = ReadWhole(
      "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\nHost: evil.example\r\nAuthorization: Basic Zm9vOmJhcg==\r\nContent-Type: evil\r\n\r\n");
  ASSERT_EQ(outcome.state, State::kDone);
  EXPECT_EQ(outcome.body, "hello");
  RequestReader reader(kTableLimits);
  reader.Put("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
  reader.BeginBody();
  reader.Put("0\r\nHost: evil.example\r\nAuthorization: x\r\n\r\n");
  ASSERT_EQ(reader.state(), State::kDone);
  const http::request_header<>& head = reader.Head();
  EXPECT_EQ(head.count(http::field::host), 1u);
  EXPECT_EQ(head[http::field::host], "x");
  EXPECT_EQ(head.count(http::field::authorization), 0u);
}

TEST(RequestReader, ReadsALaterHttp1AsHttp11AndAnAbsoluteTargetsAuthority) {
  RequestReader reader(kTableLimits);
  const std::string head = "GET HTTP://Example.org:81?q=1 HTTP/1.7\r\nHost: other\r\n\r\n";
  ASSERT_EQ(reader.Put(head), head.size());
  ASSERT_EQ(reader.state(), State::kHeadDone);
  EXPECT_EQ(reader.Head().version(), 11u);
  EXPECT_EQ(reader.Target().authority, "Example.org:81");
  EXPECT_EQ(reader.Target().path, "/");
  EXPECT_EQ(reader.Target().query, "q=1");
  reader.BeginBody();
  EXPECT_TRUE(reader.KeepAlive());
}

// The body is framed here, never by the parser: an announced length is
// checked when the body begins, and a body ends exactly where its framing says.
TEST(RequestReader, FramesTheBodyByItsLengthOrItsChunks) {
  struct Case {
    const char* name;
    std::string request;
    State state;
    unsigned refusal;
    std::string body;
    std::size_t used;
  };
  const std::string post = "POST /a HTTP/1.1\r\nHost: x\r\n";
  const Case cases[] = {
      {"a length", post + "Content-Length: 5\r\n\r\nhelloGET", State::kDone, 0, "hello", post.size() + 26},
      {"a length at the limit", post + "Content-Length: 1000\r\n\r\n" + std::string(1000, 'b'), State::kDone, 0,
       std::string(1000, 'b'), post.size() + 1024},
      {"a length over it", post + "Content-Length: 1001\r\n\r\n", State::kRefused, 413, "", post.size() + 24},
      {"a length past 64 bits", post + "Content-Length: 18446744073709551616\r\n\r\n", State::kRefused, 400, "",
       0},
      {"chunks", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\nGET", State::kDone, 0, "ab",
       post.size() + 42},
      {"chunks over the limit", post + "Transfer-Encoding: chunked\r\n\r\n3e9\r\n", State::kRefused, 413, "",
       post.size() + 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = ReadWhole(c.request);
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_EQ(outcome.refusal, c.refusal);
    EXPECT_EQ(outcome.body, c.body);
    if (c.used != 0) {
      EXPECT_EQ(outcome.used, c.used);
    }
  }
}

}  // namespace
}  // namespace tarvex::host
