/*
 * Serializes answers and compares the resulting bytes, covering the status line, header fields,
 * framing and reuse of the buffers. Most tests go through Wire, which joins the head and body that
 * the serializer holds separately. The last two keep the AnswerSerializer itself, because they
 * look at what a second Serialize or a Release leaves in its buffers. Expected fields are mostly
 * searched for with the line break in front, so that a match has to begin a header line.
 */
#include "host/http/answer_serializer.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::host {
namespace {

std::string Wire(HttpAnswer answer, const AnswerFraming& framing = {}) {
  AnswerSerializer serializer;
  serializer.Serialize(std::move(answer), framing);
  // Checked here so that each answer passed through Wire also proves that Size agrees with the two
  // parts, including answers whose body is held back.
  EXPECT_EQ(serializer.Size(), serializer.Head().size() + serializer.Body().size());
  return serializer.Head() + serializer.Body();
}

HttpAnswer Answer(unsigned status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.headers = std::move(headers);
  return answer;
}

TEST(AnswerSerializer, WritesStatusFieldsAndBodyWithTheHostsOwnFields) {
  const std::string wire = Wire(Answer(404, "page", {{"Content-Type", "text/html"}}));
  EXPECT_EQ(wire.substr(0, wire.find("\r\n")), "HTTP/1.1 404 Not Found");
  EXPECT_NE(wire.find("\r\nContent-Type: text/html\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nContent-Length: 4\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nDate: "), std::string::npos) << wire;
  EXPECT_EQ(wire.find("Server"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("Connection"), std::string::npos) << wire;
  // The last 8 bytes are the end of the final field, the blank line and the four bytes of "page",
  // so nothing may follow the body.
  EXPECT_EQ(wire.substr(wire.size() - 8), "\r\n\r\npage");
}

TEST(AnswerSerializer, LeavesOutFieldsThatCouldBreakTheFraming) {
  // A refused field is left out whole, not repaired. The explicit length 3 is needed for the NUL
  // case, as a plain literal would end at the NUL and pass as the harmless value "a". The needle
  // "\r\n: v" looks for the field with the empty name.
  const std::string wire = Wire(Answer(200, "", {{"X-Good", "a\tb"},
                                                 {"X-Bad", "a\rb"},
                                                 {"X-Nul", std::string("a\0b", 3)},
                                                 {"Bad Name", "v"},
                                                 {"X:Colon", "v"},
                                                 {"", "v"}}));
  EXPECT_NE(wire.find("\r\nX-Good: a\tb\r\n"), std::string::npos) << wire;
  for (const char* left : {"X-Bad", "X-Nul", "Bad Name", "X:Colon", "\r\n: v"}) {
    SCOPED_TRACE(left);
    EXPECT_EQ(wire.find(left), std::string::npos) << wire;
  }
}

TEST(AnswerSerializer, KeepsTheModulesDateAndHasOneNosniff) {
  const std::string wire =
      Wire(Answer(200, "", {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"X-Content-Type-Options", "sniff"}}));
  EXPECT_NE(wire.find("\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"), std::string::npos) << wire;
  // The second search starts one byte past the first match, so it finds only a further Date field.
  EXPECT_EQ(wire.find("Date: ", wire.find("Date: ") + 1), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << wire;
  // Skipping the 7 letters of "nosniff" keeps its own ending from being taken for the module's
  // value "sniff".
  EXPECT_EQ(wire.find("sniff\r\n", wire.find("nosniff") + 7), std::string::npos) << wire;
}

TEST(AnswerSerializer, FramesEachKindOfAnswer) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    AnswerFraming framing;
    const char* statusLine;
    const char* present;  // empty: none
    const char* absent;
    std::size_t bodyBytes;
  };
  // The framing values are the HTTP version, whether the connection is kept, and whether the
  // request was HEAD. Connection is written only where the choice differs from the version's
  // default: "close" on 1.1, "keep-alive" on 1.0. For HEAD, the body "12345" still gives
  // Content-Length 5 but sends 0 bytes.
  const Case cases[] = {
      {"HEAD: the length, no body", Answer(200, "12345"), {11, true, true}, "HTTP/1.1 200 OK", "Content-Length: 5",
       "12345", 0},
      {"204: no length", Answer(204, ""), {}, "HTTP/1.1 204 No Content", "", "Content-Length", 0},
      {"304: no length", Answer(304, ""), {}, "HTTP/1.1 304 Not Modified", "", "Content-Length", 0},
      {"closing on 1.1", Answer(200, "x"), {11, false, false}, "HTTP/1.1 200 OK", "Connection: close", "keep-alive",
       1},
      {"kept on 1.0", Answer(200, "x"), {10, true, false}, "HTTP/1.0 200 OK", "Connection: keep-alive", "close", 1},
      {"closing on 1.0", Answer(200, "x"), {10, false, false}, "HTTP/1.0 200 OK", "", "Connection", 1},
      {"an unknown status", Answer(299, "x"), {}, "HTTP/1.1 299 Unknown", "", "<unknown", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wire = Wire(c.answer, c.framing);
    EXPECT_EQ(wire.substr(0, wire.find("\r\n")), c.statusLine);
    // An empty string would make the needle a bare blank line, which ends the head anyway, so the
    // check would prove nothing.
    if (*c.present != '\0') {
      EXPECT_NE(wire.find(std::string("\r\n") + c.present + "\r\n"), std::string::npos) << wire;
    }
    EXPECT_EQ(wire.find(c.absent), std::string::npos) << wire;
    // The body starts 4 bytes after the first blank line is found; what remains is counted, so "x"
    // gives 1.
    EXPECT_EQ(wire.size() - (wire.find("\r\n\r\n") + 4), c.bodyBytes) << wire;
  }
}

TEST(AnswerSerializer, WrittenIntoAnEarlierAnswerKeepsNothingOfIt) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    AnswerFraming framing;
  };
  // A date of their own, so that the two answers compared cannot straddle a second.
  const std::vector<std::pair<std::string, std::string>> dated = {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}};
  const Case cases[] = {
      {"a shorter answer", Answer(200, "x", dated), {}},
      {"a HEAD answer", Answer(200, "12345", dated), {11, true, true}},
      {"a 204", Answer(204, "", dated), {10, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerSerializer reused;
    // This first answer is longer in both head and body than those that follow, so any leftover
    // would show up against the fresh serializer.
    reused.Serialize(Answer(404, std::string(300, 'b'), {{"X-Long", std::string(200, 'h')}}), {});
    reused.Serialize(c.answer, c.framing);
    AnswerSerializer fresh;
    fresh.Serialize(c.answer, c.framing);
    EXPECT_EQ(reused.Head(), fresh.Head());
    EXPECT_EQ(reused.Body(), fresh.Body());
  }
}

TEST(AnswerSerializer, ReleaseKeepsTheRoomOfAUsualHeadOnly) {
  AnswerSerializer serializer;
  serializer.Serialize(Answer(200, std::string(5000, 'b')), {});
  // Taken before Release, as it is the room that must survive it.
  const std::size_t usualHead = serializer.Head().capacity();
  serializer.Release(4096);
  // An empty string may have a built-in capacity above zero, so the comparison is with a new
  // string and not with 0.
  EXPECT_EQ(serializer.Body().capacity(), std::string().capacity());
  EXPECT_GE(serializer.Head().capacity(), usualHead);

  // The 6000-byte field pushes the head past the 4096 given to Release, so this time its room is
  // given up too.
  serializer.Serialize(Answer(200, "", {{"X-Long", std::string(6000, 'h')}}), {});
  serializer.Release(4096);
  EXPECT_EQ(serializer.Head().capacity(), std::string().capacity());
  EXPECT_EQ(serializer.Size(), 0u);
}

}  // namespace
}  // namespace tarvex::host
