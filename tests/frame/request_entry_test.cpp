// These tests drive the request entry through the exported HttpExtensionProc,
// against the host double.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/entry_points.h"
#include "frame/status_table.h"
#include "platform/exceptions.h"
#include "platform/fault_injection.h"
#include "tests/frame/scripted_extension.h"
#include "tests/support/host_double.h"

namespace tarvex::testing {
namespace {

// The code a request ends with when it is refused before dispatch.
constexpr DWORD kStatusZero = 0;

class RequestEntry : public ::testing::Test {
 protected:
  // The exported function takes no extension argument. It finds the fixture's object through
  // registeredExtension, which the object's constructor sets, so having the member is enough.
  DWORD Run(HostDouble& host) { return host.Call(&::HttpExtensionProc); }
  ScriptedExtension extension;
};

// Leaves the method at HostRequest's default and sets the query alone; a test that needs a null
// query builds its request by hand.
HostRequest Get(std::string query) {
  HostRequest request;
  request.query = std::move(query);
  return request;
}

// The query defaults to an empty string rather than to null, and totalBytes and available stay as
// HostRequest has them unless a test changes them.
HostRequest Post(std::string body, std::string query = "") {
  HostRequest request;
  request.method = "POST";
  request.query = std::move(query);
  request.body = std::move(body);
  return request;
}

// The order matters: AddHeaderText moves the end of the headers to the current content size, so
// "hello" has to follow it to count as body.
DispatchResult WriteHeaderAndBody(ScriptedExtension& self, CRequestContext& context, char*, char*) {
  self.AddHeaderText(context, "X-One: 1\r\n");
  context.stream->AppendText("hello");
  return dispatchOk;
}

// What reaches the client after dispatch, for each way a handler can end.
// The header block goes to the host whole, ended by its blank line, in the
// one header request; "wire" is what a host that writes the header text as it
// stands (IIS) sends after its own header lines, the same bytes as when the
// blank line went out by a WriteClient of its own.
TEST_F(RequestEntry, WhatTheClientReceivesAfterDispatch) {
  struct Case {
    const char* name;
    ScriptedExtension::Handler handler;
    bool noStream;
    // What HttpExtensionProc returns to the host.
    DWORD result;
    DWORD status;  // dwHttpStatusCode when the request ends
    // Without a value no header request is expected, and headerCalls must then be 0.
    std::optional<std::string> statusLine;
    // The text as the host gets it, with the blank line that ends the block; a handler that adds
    // no header text still yields "\r\n".
    std::optional<std::string> headerText;
    // One entry for each body write. An empty entry is a write of no bytes, which differs from no
    // write.
    std::vector<std::string> writes;
    std::string wire;
  };
  // Two rows are easy to mix up. Header text alone leaves content in the stream, so the body is
  // still written, as one empty piece; with nothing written there is no body write. A missing
  // stream turns the request into 204 with an error result.
  const Case cases[] = {
      {"handler answered by itself",
       [](ScriptedExtension&, CRequestContext& c, char*, char*) {
         c.stream->AppendText("discarded");
         // Clearing sendHeaders holds back the stream's content as well as the status line and
         // headers, so the text above never goes out.
         c.sendHeaders = 0;
         return dispatchOk;
       },
       false, HSE_STATUS_SUCCESS, 200, std::nullopt, std::nullopt, {}, ""},
      {"header text and body", WriteHeaderAndBody, false, HSE_STATUS_SUCCESS, 200, "200 OK", "X-One: 1\r\n\r\n",
       {"hello"}, "X-One: 1\r\n\r\nhello"},
      {"header text alone",
       [](ScriptedExtension& self, CRequestContext& c, char*, char*) {
         self.AddHeaderText(c, "X-One: 1\r\n");
         return dispatchOk;
       },
       false, HSE_STATUS_SUCCESS, 200, "200 OK", "X-One: 1\r\n\r\n", {""}, "X-One: 1\r\n\r\n"},
      {"body without header text",
       [](ScriptedExtension&, CRequestContext& c, char*, char*) {
         c.stream->AppendText("body only");
         return dispatchOk;
       },
       false, HSE_STATUS_SUCCESS, 200, "200 OK", "\r\n", {"body only"}, "\r\nbody only"},
      {"nothing written", nullptr, false, HSE_STATUS_SUCCESS, 200, "200 OK", "\r\n", {}, "\r\n"},
      {"no stream", nullptr, true, HSE_STATUS_ERROR, 204, "204 No Content", "\r\n", {}, "\r\n"},
      {"status 302 kept, reported 200 at the end",
       [](ScriptedExtension&, CRequestContext& c, char*, char*) {
         // The host gets 302 in the status line, but the code in the control block is back at 200
         // when the request ends.
         c.controlBlock->dwHttpStatusCode = 302;
         return dispatchOk;
       },
       false, HSE_STATUS_SUCCESS, 200, "302 Moved Temporarily", "\r\n", {}, "\r\n"},
      {"status the table lacks shows as 200",
       [](ScriptedExtension&, CRequestContext& c, char*, char*) {
         // 299 has no entry in the status table, so the line falls back to 200 OK.
         c.controlBlock->dwHttpStatusCode = 299;
         return dispatchOk;
       },
       false, HSE_STATUS_SUCCESS, 200, "200 OK", "\r\n", {}, "\r\n"},
      {"extension status replaces the result",
       [](ScriptedExtension&, CRequestContext& c, char*, char*) {
         // A value here takes the place of the result the frame would return, which lets a handler
         // ask for the connection to be kept.
         c.extensionStatus = HSE_STATUS_SUCCESS_AND_KEEP_CONN;
         return dispatchOk;
       },
       false, HSE_STATUS_SUCCESS_AND_KEEP_CONN, 200, "200 OK", "\r\n", {}, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extension.handler = c.handler;
    extension.noStream = c.noStream;
    HostDouble host(Get("x"));
    // The fixture's extension serves every row, so the handler and noStream are both set anew
    // before each run.
    EXPECT_EQ(Run(host), c.result) << host.Response();
    EXPECT_EQ(host.StatusCode(), c.status);
    EXPECT_EQ(host.statusLine, c.statusLine);
    EXPECT_EQ(host.headerText, c.headerText);
    EXPECT_EQ(host.writes, c.writes);
    EXPECT_EQ(host.HeaderAndBody(), c.wire);
    EXPECT_EQ(host.headerCalls, c.statusLine ? 1 : 0);
  }
}

// The end of the header block goes over the start of the body while the
// header is sent, and past the content when the body is shorter than it: at
// every length around a step of the stream's growth the body goes out whole.
TEST_F(RequestEntry, HeaderBlockEndsInPlaceAtEveryBodyLength) {
  const std::string header = "X-Fill: ";
  // The lengths lie on both sides of 4096. With 4096 bytes of content and a body of one byte, the
  // two-byte blank line covers offsets 4095 and 4096: the first holds the body, the second lies
  // past the content.
  for (std::uint32_t content = 4090; content <= 4100; ++content) {
    // Bodies of 0 and 1 bytes are shorter than the blank line, 2 is just as long, and 3 and 4
    // leave bytes that it does not touch.
    for (std::uint32_t bodyLength : {0u, 1u, 2u, 3u, 4u}) {
      SCOPED_TRACE("content " + std::to_string(content) + ", body " + std::to_string(bodyLength));
      const std::uint32_t headerLength = content - bodyLength;
      // The fill makes the header exactly headerLength bytes long, counting the 8 bytes of the
      // name and the 2 of the line end: 4095 needs 4085 letters.
      const std::string headerText = header + std::string(headerLength - header.size() - 2, 'h') + "\r\n";
      const std::string body = std::string(bodyLength, 'b');
      // The handler refers to headerText and body of this pass, so it may run only before the pass
      // ends; the next pass installs a new one before calling Run.
      extension.handler = [&](ScriptedExtension& self, CRequestContext& context, char*, char*) {
        self.AddHeaderText(context, headerText.c_str());
        context.stream->AppendText(body.c_str());
        return dispatchOk;
      };
      HostDouble host(Get("x"));
      EXPECT_EQ(Run(host), HSE_STATUS_SUCCESS) << host.Response();
      EXPECT_EQ(host.headerText, headerText + "\r\n");
      // Compares the joined writes, so a byte of the body left overwritten by the blank line would
      // show here.
      EXPECT_EQ(host.Written(), body);
    }
  }
}

TEST_F(RequestEntry, FailedDispatchMapsToStatusAndSendsItsPage) {
  struct Case {
    DispatchResult dispatched;
    DWORD status;
    const char* statusLine;
  };
  // Both argument errors blame the client with 400 and an unknown command gives 501; the remaining
  // failures count as errors of the server.
  const Case cases[] = {
      {dispatchBadArgumentCount, 400, "400 Bad Request"},
      {dispatchBadArgument, 400, "400 Bad Request"},
      {dispatchNoSuchCommand, 501, "501 Not Implemented"},
      {dispatchInternalError, 500, "500 Internal Server Error"},
      {dispatchUnbalancedQuote, 500, "500 Internal Server Error"},
      {dispatchNoArgumentNames, 500, "500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dispatched);
    extension.handler = [&](ScriptedExtension&, CRequestContext& context, char*, char*) {
      // Fills the stream first, so the checks below can tell a replaced page from one that was
      // appended.
      context.stream->AppendText("the handler's output is replaced");
      return c.dispatched;
    };
    HostDouble host(Get("q"));
    EXPECT_EQ(Run(host), HSE_STATUS_ERROR);
    EXPECT_EQ(host.StatusCode(), c.status);
    EXPECT_EQ(host.statusLine, std::string(c.statusLine));
    // The error page brings its own content type line, and the blank line is added on sending as
    // for any other response.
    EXPECT_EQ(host.headerText, std::string("Content-Type: text/html\r\n\r\n"));
    ASSERT_EQ(host.writes.size(), 1u) << host.Response();
    // The number is looked for in the page title, which ties the page to the same status as the
    // status line.
    EXPECT_NE(host.writes[0].find("HTTP Error " + std::to_string(c.status)), std::string::npos);
    EXPECT_EQ(host.writes[0].find("replaced"), std::string::npos);
  }
}

TEST_F(RequestEntry, StatusSetByAFailingHandlerIsKept) {
  // The return type is spelled out because the body only throws; it would otherwise be deduced as
  // void and not fit the handler.
  extension.handler = [](ScriptedExtension&, CRequestContext& context, char*, char*) -> DispatchResult {
    context.controlBlock->dwHttpStatusCode = 302;
    throw std::runtime_error("handler failed");
  };
  HostDouble host(Get("q"));
  // A status other than 200 stays, and so does the result the frame had.
  EXPECT_EQ(Run(host), HSE_STATUS_SUCCESS);
  EXPECT_EQ(host.statusLine, std::string("302 Moved Temporarily"));
}

TEST_F(RequestEntry, HandlerExceptionGivesServerErrorPage) {
  extension.handler = [](ScriptedExtension&, CRequestContext& context, char*, char*) -> DispatchResult {
    // The handler leaves text behind before it throws; the page still goes out as one write.
    context.stream->AppendText("partial");
    throw CMemoryException();
  };
  HostDouble host(Get("q"));
  EXPECT_EQ(Run(host), HSE_STATUS_ERROR);
  EXPECT_EQ(host.StatusCode(), 500u);
  EXPECT_EQ(host.statusLine, std::string("500 Internal Server Error"));
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_NE(host.writes[0].find("SERVER ERROR"), std::string::npos);
}

// The status lines the frame sends, with the reason phrases of HTTP/1.0
// (RFC 1945, section 6.1.1), whose list the table follows code for code;
// 302 keeps that RFC's "Moved Temporarily". A code the table lacks is sent
// as 200 OK.
TEST(StatusLine, EveryKnownCodeAndSomeUnknownOnes) {
  // The codes after 503 are ones the table lacks. 203 and 405 sit next to known codes, and 1404
  // ends like a known one, so a lookup that matched loosely or by position would fail here.
  const struct {
    std::uint32_t code;
    const char* line;
  } cases[] = {
      {200, "200 OK"},
      {201, "201 Created"},
      {202, "202 Accepted"},
      {204, "204 No Content"},
      {301, "301 Moved Permanently"},
      {302, "302 Moved Temporarily"},
      {304, "304 Not Modified"},
      {400, "400 Bad Request"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {501, "501 Not Implemented"},
      {502, "502 Bad Gateway"},
      {503, "503 Service Unavailable"},
      {0, "200 OK"},
      {100, "200 OK"},
      {203, "200 OK"},
      {299, "200 OK"},
      {405, "200 OK"},
      {999, "200 OK"},
      {1404, "200 OK"},
      {0xFFFFFFFFu, "200 OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // FormatStatusLine writes into the caller's buffer, which has to hold kStatusLineSize
    // characters.
    char line[kStatusLineSize];
    FormatStatusLine(line, c.code);
    EXPECT_STREQ(line, c.line);
  }
  // An entry added to the table needs its own line above.
  EXPECT_EQ(std::size(kStatusTable), 15u);
}

TEST_F(RequestEntry, QueryTextIsTrimmedOfTrailingBlanks) {
  struct Case {
    std::string query;
    std::string dispatched;
  };
  // Spaces, carriage returns and line feeds are cut from the end; a tab is not, and it stops the
  // cut. The first character stays whatever it is, so three spaces leave one and "\r\n" leaves
  // "\r".
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"abc \r\n \n", "abc"},
      {"a b", "a b"},
      {"   ", " "},
      {"\r\n", "\r"},
      {"abc\t", "abc\t"},
      {"abc\t ", "abc\t"},
      {"x ", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("query \"" + c.query + "\"");
    HostDouble host(Get(c.query));
    Run(host);
    EXPECT_EQ(extension.seenText, c.dispatched);
    // The length keeps its value from before the cut: "abc \r\n \n" is dispatched as "abc" with a
    // length of 8.
    EXPECT_EQ(extension.seenQueryLength, c.query.size());
    // A GET has no separate command text; its query is the text to dispatch.
    EXPECT_EQ(extension.seenCommandText, std::nullopt);
  }
}

// Null is not turned into an empty string on the way: the dispatcher still runs, once, and sees no
// text at all.
TEST_F(RequestEntry, NullQueryStringReachesDispatchAsNoText) {
  HostRequest request;
  request.query = std::nullopt;
  HostDouble host(request);
  EXPECT_EQ(Run(host), HSE_STATUS_SUCCESS);
  EXPECT_EQ(extension.dispatches, 1);
  EXPECT_EQ(extension.seenText, std::nullopt);
}

TEST_F(RequestEntry, MethodIsMatchedWithoutRegardToCase) {
  struct Case {
    const char* method;
    bool dispatched;
    bool post;
  };
  const Case cases[] = {
      {"GET", true, false}, {"get", true, false},  {"Get", true, false},   {"POST", true, true},
      {"Post", true, true}, {"HEAD", false, false}, {"PUT", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The counter belongs to the shared fixture object and has to start from 0 in each row.
    extension.dispatches = 0;
    HostRequest request = Get("Default");
    request.method = c.method;
    // Query and body are both filled, with different texts, so the dispatched text shows which of
    // them the frame used.
    request.body = "program=x";
    HostDouble host(request);
    const DWORD result = Run(host);
    EXPECT_EQ(extension.dispatches, c.dispatched ? 1 : 0);
    // The seen text is checked for dispatched rows alone, since a refused request would leave the
    // value of an earlier row.
    if (c.dispatched) {
      EXPECT_EQ(result, HSE_STATUS_SUCCESS);
      EXPECT_EQ(extension.seenText, std::string(c.post ? "program=x" : "Default"));
    } else {
      // Refused before dispatch: the status line of 200 with an empty header
      // block and nothing else, and the status code left at 0.
      EXPECT_EQ(result, HSE_STATUS_ERROR);
      EXPECT_EQ(host.StatusCode(), kStatusZero);
      EXPECT_EQ(host.statusLine, std::string("200 OK"));
      EXPECT_EQ(host.headerText, std::string("\r\n"));
      EXPECT_TRUE(host.writes.empty());
    }
  }
}

// Wherever the host splits the body between lpbData and ReadClient, and
// however ReadClient hands it over, the dispatcher sees one text.
TEST_F(RequestEntry, PostBodySplitAtEveryOffset) {
  const std::string body = "Default&program=menu.htm";
  // Runs from nothing at hand, where the whole body has to be read, to all 24 bytes at hand.
  for (DWORD available = 0; available <= body.size(); ++available) {
    // The last size is larger than the body, so it puts no split of its own into the reads.
    for (DWORD piece : {1u, 2u, 5u, 0xFFFFu}) {
      SCOPED_TRACE("available " + std::to_string(available) + ", pieces of " + std::to_string(piece));
      HostRequest request = Post(body, "cmd");
      request.available = available;
      // One entry per body byte is enough even when nothing is at hand and each read gives a
      // single byte.
      request.readPieces.assign(body.size(), piece);
      HostDouble host(request);
      EXPECT_EQ(Run(host), HSE_STATUS_SUCCESS);
      EXPECT_EQ(extension.seenText, body);
      // For a POST the query string becomes the command text, and the body takes the place the
      // query has in a GET, with its length too.
      EXPECT_EQ(extension.seenCommandText, std::string("cmd"));
      EXPECT_EQ(extension.seenQueryLength, body.size());
    }
  }
}

// Trimming has to begin at the last byte that arrived. Starting at the announced length of 10
// would look at bytes past the five received. The reported length stays at the announced 10.
TEST_F(RequestEntry, PostBodyEndingEarlyIsTrimmedFromItsLastByte) {
  HostRequest request = Post("abc  ");
  request.totalBytes = 10;  // the client stops after five bytes
  HostDouble host(request);
  EXPECT_EQ(Run(host), HSE_STATUS_SUCCESS);
  EXPECT_EQ(extension.seenText, std::string("abc"));
  EXPECT_EQ(extension.seenQueryLength, 10u);
}

// A body that cannot be read is answered like a method the frame refuses.
TEST_F(RequestEntry, UnreadableBodiesEndBeforeDispatch) {
  struct Case {
    const char* name;
    HostRequest request;
    HostFaults faults;
  };
  HostRequest failingRead = Post("program=x");
  // Three of the nine bytes are at hand, which forces a ReadClient call for the rest; the fault
  // below makes the first such call fail.
  failingRead.available = 3;
  HostFaults readFault;
  readFault.failReadCall = 1;
  readFault.readError = kConnectionReset;
  HostRequest unknownLength = Post("program=x");
  // The largest value the length can hold stands for a body of unknown length, so there is no size
  // to read up to.
  unknownLength.totalBytes = 0xFFFFFFFFu;
  HostRequest moreThanAnnounced = Post("program=x");
  moreThanAnnounced.totalBytes = 4;
  // Nine bytes at hand against four announced: the two counts contradict each other and the
  // request is refused.
  moreThanAnnounced.available = 9;
  const Case cases[] = {
      {"ReadClient fails", failingRead, readFault},
      {"length unknown", unknownLength, {}},
      {"more at hand than announced", moreThanAnnounced, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extension.dispatches = 0;
    HostDouble host(c.request, c.faults);
    EXPECT_EQ(Run(host), HSE_STATUS_ERROR);
    EXPECT_EQ(extension.dispatches, 0);
    EXPECT_EQ(host.StatusCode(), kStatusZero);
    EXPECT_EQ(host.statusLine, std::string("200 OK"));
    EXPECT_EQ(host.headerText, std::string("\r\n"));
    EXPECT_TRUE(host.writes.empty());
  }
}

TEST_F(RequestEntry, PrepareRequestCanRefuse) {
  // A zero result ends the request before dispatch with the same answer as a method the frame
  // refuses.
  extension.prepare = [](CRequestContext&) { return BOOL{0}; };
  HostDouble host(Get("x"));
  EXPECT_EQ(Run(host), HSE_STATUS_ERROR);
  EXPECT_EQ(extension.dispatches, 0);
  EXPECT_EQ(host.StatusCode(), kStatusZero);
  EXPECT_EQ(host.statusLine, std::string("200 OK"));
}

TEST_F(RequestEntry, ChunkedBodyGoesOutInPiecesOfTheChunkSize) {
  extension.handler = [](ScriptedExtension&, CRequestContext& context, char*, char*) {
    // The handler sets the size on its own context; seven bytes in chunks of three make writes of
    // 3, 3 and 1.
    context.writeChunkSize = 3;
    context.stream->AppendText("1234567");
    return dispatchOk;
  };
  HostDouble host(Get("x"));
  EXPECT_EQ(Run(host), HSE_STATUS_SUCCESS);
  EXPECT_EQ(host.writes, (std::vector<std::string>{"123", "456", "7"}));
}

TEST_F(RequestEntry, ChunkedBodyAdvancesByWhatTheHostSent) {
  extension.handler = [](ScriptedExtension&, CRequestContext& context, char*, char*) {
    context.writeChunkSize = 4;
    context.stream->AppendText("abcdefgh");
    return dispatchOk;
  };
  HostFaults faults;
  // The host takes fewer bytes than the chunk asks for. After "abc" out of "abcd" the next write
  // has to begin at "d"; moving on by the chunk size would lose that byte.
  faults.writeLimit = 3;
  HostDouble host(Get("x"), faults);
  EXPECT_EQ(Run(host), HSE_STATUS_SUCCESS);
  // The joined text is compared, not the pieces, as the split is up to the host.
  EXPECT_EQ(host.Written(), "abcdefgh");
}

TEST_F(RequestEntry, HeaderFailures) {
  struct Case {
    const char* name;
    HostFaults faults;
    DWORD result;
    DWORD status;
    std::vector<std::string> writes;
  };
  HostFaults reset;
  // The first ServerSupportFunction call is the one that sends the header, so this fault strikes
  // before any of the body.
  reset.failServerSupportCall = 1;
  reset.serverSupportError = kConnectionReset;
  HostFaults other;
  other.failServerSupportCall = 1;
  other.serverSupportError = 6;
  HostFaults bodyWrite;
  bodyWrite.failWriteCall = 1;
  bodyWrite.writeError = 6;
  // The error code decides what happens after a failed header: a reset connection is ignored, the
  // body is still written and the result is success, while another error ends the request with 500
  // and no body write. A failing body write ends in 500 too.
  const Case cases[] = {
      {"reset client: the frame goes on", reset, HSE_STATUS_SUCCESS, 200, {"hello"}},
      {"other header failure", other, HSE_STATUS_ERROR, 500, {}},
      {"body fails", bodyWrite, HSE_STATUS_ERROR, 500, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extension.handler = WriteHeaderAndBody;
    HostDouble host(Get("x"), c.faults);
    EXPECT_EQ(Run(host), c.result) << host.Response();
    EXPECT_EQ(host.StatusCode(), c.status);
    EXPECT_EQ(host.writes, c.writes);
  }
}

// An exception outside the dispatch boundary ends the request as a server
// error without letting it reach the host.
TEST_F(RequestEntry, ExceptionOutsideDispatchNeverReachesTheHost) {
  extension.prepare = [](CRequestContext&) -> BOOL { throw CMemoryException(); };
  HostDouble host(Get("x"));
  EXPECT_EQ(Run(host), HSE_STATUS_ERROR);
  EXPECT_EQ(host.StatusCode(), 500u);
  // Unlike an exception in the handler, this one brings no error page: the host sees the status
  // code and the result but no header.
  EXPECT_EQ(host.headerCalls, 0);
  EXPECT_TRUE(host.writes.empty());
}

// Memory that runs out outside the handler (the POST body, the error page)
// ends the request as a server error with nothing sent.
TEST_F(RequestEntry, ExhaustedMemoryOutsideTheHandler) {
  {
    // Each injector lives in a block of its own, so the first is gone before the second part sets
    // up its fault.
    platform::FaultInjector heap(platform::FaultPoint::HeapAllocate, 1, 0);
    HostDouble host(Post("program=x"));
    EXPECT_EQ(Run(host), HSE_STATUS_ERROR);
    // The failure comes while the body is being taken in, before the handler has a chance to run.
    EXPECT_EQ(extension.dispatches, 0);
    EXPECT_EQ(host.StatusCode(), 500u);
    EXPECT_EQ(host.headerCalls, 0);
  }
  {
    // The handler writes nothing, so the allocation that fails belongs to the error page its
    // result calls for.
    extension.handler = [](ScriptedExtension&, CRequestContext&, char*, char*) { return dispatchBadArgument; };
    platform::FaultInjector heap(platform::FaultPoint::HeapAllocate, 1, 0);
    HostDouble host(Get("Default&x=1"));
    EXPECT_EQ(Run(host), HSE_STATUS_ERROR);
    EXPECT_TRUE(heap.Fired());
    // 500 replaces the 400 that a bad argument would have given.
    EXPECT_EQ(host.StatusCode(), 500u);
    EXPECT_EQ(host.headerCalls, 0);
    EXPECT_TRUE(host.writes.empty());
  }
}

TEST(RequestEntryWithoutExtension, ExportsAnswerOnTheirOwn) {
  // Uses no fixture, since its member would register itself. An extension still alive at this
  // point would make the checks below meaningless, so the test stops here.
  ASSERT_EQ(registeredExtension, nullptr);
  HostDouble host(Get("x"));
  EXPECT_EQ(host.Call(&::HttpExtensionProc), HSE_STATUS_ERROR);
  EXPECT_EQ(host.StatusCode(), 500u);
  // The host's callbacks were not used at all; the answer is made of the status code and the
  // return value.
  EXPECT_TRUE(host.events.empty());
  HSE_VERSION_INFO version{};
  EXPECT_EQ(::GetExtensionVersion(&version), 0);
  EXPECT_EQ(::TerminateExtension(HSE_TERM_MUST_UNLOAD), 1);
}

TEST(RequestEntryWithoutExtension, RegistrationFollowsTheObject) {
  {
    // Construction registers the object and creates its argument list lock; destruction at the end
    // of the block clears the registration, so the exported functions are not left with a dead
    // pointer.
    ScriptedExtension extension;
    EXPECT_EQ(registeredExtension, &extension);
    EXPECT_NE(extension.argumentListLock, nullptr);
  }
  EXPECT_EQ(registeredExtension, nullptr);
}

}  // namespace
}  // namespace tarvex::testing
