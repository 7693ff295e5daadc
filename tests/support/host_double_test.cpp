#include "tests/support/host_double.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_error.h"

namespace tarvex::testing {
namespace {

// The last error the fake module saw right after a callback failed.
thread_local DWORD errorSeen = 0;

// A module that answers like the frame does: the body from lpbData and then
// ReadClient asking for all that is missing, the header block with its blank
// line, and the body echoed back in pieces as far as the host reports them
// sent.
DWORD TARVEX_WINAPI EchoModule(EXTENSION_CONTROL_BLOCK* ecb) {
  const auto fail = [ecb] {
    errorSeen = platform::LastHostError();
    ecb->dwHttpStatusCode = 500;
    return HSE_STATUS_ERROR;
  };
  std::string body(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
  while (body.size() < ecb->cbTotalBytes) {
    std::string piece(ecb->cbTotalBytes - body.size(), '\0');
    DWORD size = static_cast<DWORD>(piece.size());
    if (!ecb->ReadClient(ecb->ConnID, piece.data(), &size)) return fail();
    if (size == 0) break;
    body.append(piece, 0, size);
  }
  char status[] = "200 OK";
  char header[] = "Content-Type: text/plain\r\n\r\n";
  if (!ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, status, nullptr,
                                  reinterpret_cast<LPDWORD>(header)))
    return fail();
  for (std::size_t at = 0; at < body.size();) {
    DWORD size = static_cast<DWORD>(body.size() - at);
    if (!ecb->WriteClient(ecb->ConnID, body.data() + at, &size, 0)) return fail();
    at += size;
  }
  ecb->dwHttpStatusCode = 200;
  return HSE_STATUS_SUCCESS;
}

// Lets a test script a module inline: Call() needs a plain function.
thread_local std::function<DWORD(EXTENSION_CONTROL_BLOCK*)> scriptedModule;
DWORD TARVEX_WINAPI ScriptedModule(EXTENSION_CONTROL_BLOCK* ecb) { return scriptedModule(ecb); }
DWORD RunScripted(HostDouble& host, std::function<DWORD(EXTENSION_CONTROL_BLOCK*)> module) {
  scriptedModule = std::move(module);
  return host.Call(&ScriptedModule);
}

std::vector<std::string> Reads(const HostDouble& host) {
  std::vector<std::string> reads;
  for (const HostEvent& e : host.events)
    if (e.kind == HostEvent::ReadClient) reads.push_back(e.data);
  return reads;
}

TEST(HostDouble, ControlBlockDefaults) {
  HostDouble host;
  EXTENSION_CONTROL_BLOCK* ecb = host.Ecb();
  EXPECT_EQ(ecb->cbSize, sizeof(EXTENSION_CONTROL_BLOCK));
  EXPECT_EQ(ecb->dwVersion, 0x00060000u);
  EXPECT_EQ(ecb->ConnID, static_cast<HCONN>(&host));
  EXPECT_EQ(ecb->dwHttpStatusCode, 200u);
  EXPECT_STREQ(ecb->lpszLogData, "");
  EXPECT_STREQ(ecb->lpszMethod, "GET");
  ASSERT_NE(ecb->lpszQueryString, nullptr);
  EXPECT_STREQ(ecb->lpszQueryString, "");
  ASSERT_NE(ecb->lpszPathInfo, nullptr);
  EXPECT_STREQ(ecb->lpszPathInfo, "");
  EXPECT_STREQ(ecb->lpszPathTranslated, "");
  EXPECT_STREQ(ecb->lpszContentType, "");
  EXPECT_EQ(ecb->cbTotalBytes, 0u);
  EXPECT_EQ(ecb->cbAvailable, 0u);
  EXPECT_NE(ecb->lpbData, nullptr);
  EXPECT_NE(ecb->GetServerVariable, nullptr);
  EXPECT_NE(ecb->WriteClient, nullptr);
  EXPECT_NE(ecb->ReadClient, nullptr);
  EXPECT_NE(ecb->ServerSupportFunction, nullptr);
  EXPECT_TRUE(host.events.empty());
}

TEST(HostDouble, GivenRequestFields) {
  HostRequest request;
  request.method = "POST";
  request.query = std::nullopt;
  request.pathInfo = std::nullopt;
  request.body = std::string("ab\0cd", 5);
  request.available = 2;
  request.totalBytes = 9;
  request.contentType = "text/plain";
  request.pathTranslated = "C:\\web\\x";
  request.statusCode = 0;
  HostDouble host(request);
  EXTENSION_CONTROL_BLOCK* ecb = host.Ecb();
  EXPECT_STREQ(ecb->lpszMethod, "POST");
  EXPECT_EQ(ecb->lpszQueryString, nullptr);
  EXPECT_EQ(ecb->lpszPathInfo, nullptr);
  EXPECT_EQ(host.QueryBuffer(), "");
  EXPECT_STREQ(ecb->lpszPathTranslated, "C:\\web\\x");
  EXPECT_STREQ(ecb->lpszContentType, "text/plain");
  EXPECT_EQ(ecb->dwHttpStatusCode, 0u);
  EXPECT_EQ(ecb->cbTotalBytes, 9u);
  EXPECT_EQ(ecb->cbAvailable, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ecb->lpbData), 2), "ab");
}

TEST(HostDouble, ModIsapiBlockHasNullsForAbsentTexts) {
  HostRequest request;
  request.query = std::nullopt;
  request.pathInfo = "/more";
  HostDouble host(request.AsModIsapi());
  EXTENSION_CONTROL_BLOCK* ecb = host.Ecb();
  ASSERT_NE(ecb->lpszQueryString, nullptr);
  EXPECT_STREQ(ecb->lpszQueryString, "");
  EXPECT_STREQ(ecb->lpszPathInfo, "/more");
  EXPECT_EQ(ecb->lpszPathTranslated, nullptr);
  EXPECT_EQ(ecb->lpszContentType, nullptr);
  EXPECT_EQ(ecb->dwHttpStatusCode, 0u);
}

TEST(HostDouble, QueryBufferIsEditableInPlace) {
  HostRequest request;
  request.query = "Default&program=a%20b";
  HostDouble host(request);
  char* query = host.Ecb()->lpszQueryString;
  EXPECT_EQ(host.QueryBuffer(), "Default&program=a%20b");
  query[7] = '\0';
  EXPECT_EQ(host.QueryBuffer(), "Default");
  EXPECT_EQ(query, host.Ecb()->lpszQueryString);
}

TEST(HostDouble, ReadsArriveInChosenPieces) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<DWORD> available, totalBytes;
    std::vector<DWORD> pieces;
    std::vector<std::string> reads;
    std::vector<DWORD> asked;
    std::string echoed;
  };
  const Case cases[] = {
      {"all in lpbData", "abcdef", std::nullopt, std::nullopt, {}, {}, {}, "abcdef"},
      {"rest in one read", "abcdef", 2, std::nullopt, {}, {"cdef"}, {4}, "abcdef"},
      {"pieces then as asked", "abcdefghij", 3, std::nullopt, {2, 4}, {"de", "fghi", "j"}, {7, 5, 1}, "abcdefghij"},
      {"body with a NUL", std::string("a\0b", 3), 0, std::nullopt, {1}, {"a", std::string("\0b", 2)}, {3, 2},
       std::string("a\0b", 3)},
      {"client stopped early", "abc", 1, 10, {}, {"bc", ""}, {9, 7}, "abc"},
      {"piece of zero ends the data", "abcdef", 0, std::nullopt, {2, 0}, {"ab", ""}, {6, 4}, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRequest request;
    request.method = "POST";
    request.body = c.body;
    request.available = c.available;
    request.totalBytes = c.totalBytes;
    request.readPieces = c.pieces;
    HostDouble host(request);
    EXPECT_EQ(host.Call(&EchoModule), HSE_STATUS_SUCCESS) << host.Response();
    EXPECT_EQ(Reads(host), c.reads);
    std::vector<DWORD> asked;
    for (const HostEvent& e : host.events)
      if (e.kind == HostEvent::ReadClient) asked.push_back(e.asked);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(host.Written(), c.echoed);
    EXPECT_EQ(host.HeaderAndBody(), "Content-Type: text/plain\r\n\r\n" + c.echoed);
  }
}

TEST(HostDouble, FaultOnNthCallReportsItsError) {
  struct Case {
    const char* name;
    HostFaults faults;
    HostEvent::Kind failedKind;
    std::vector<std::string> writes;
    bool headerSent;
  };
  HostFaults failFirstHeader;
  failFirstHeader.failServerSupportCall = 1;
  failFirstHeader.serverSupportError = kConnectionReset;
  HostFaults failFirstWrite;
  failFirstWrite.failWriteCall = 1;
  failFirstWrite.writeError = 64;
  HostFaults failFirstRead;
  failFirstRead.failReadCall = 1;
  failFirstRead.readError = 5;
  const Case cases[] = {
      {"header", failFirstHeader, HostEvent::ServerSupportFunction, {}, false},
      {"first write", failFirstWrite, HostEvent::WriteClient, {}, true},
      {"first read", failFirstRead, HostEvent::ReadClient, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRequest request;
    request.method = "POST";
    request.body = "xyz";
    request.available = 1;
    errorSeen = 0;
    HostDouble host(request, c.faults);
    EXPECT_EQ(host.Call(&EchoModule), HSE_STATUS_ERROR) << host.Response();
    const DWORD error = c.faults.serverSupportError + c.faults.writeError + c.faults.readError;
    EXPECT_EQ(errorSeen, error);
    ASSERT_FALSE(host.events.empty());
    const HostEvent& last = host.events.back();
    EXPECT_EQ(last.kind, c.failedKind);
    EXPECT_FALSE(last.result);
    EXPECT_EQ(last.error, error);
    EXPECT_EQ(host.writes, c.writes);
    EXPECT_EQ(host.headerSent, c.headerSent);
  }
}

TEST(HostDouble, WriteLimitSendsPartOfEachWrite) {
  HostRequest request;
  request.method = "POST";
  request.body = "abcdefg";
  HostFaults faults;
  faults.writeLimit = 3;
  HostDouble host(request, faults);
  EXPECT_EQ(host.Call(&EchoModule), HSE_STATUS_SUCCESS) << host.Response();
  EXPECT_EQ(host.writes, (std::vector<std::string>{"abc", "def", "g"}));
  std::vector<DWORD> asked;
  for (const HostEvent& e : host.events)
    if (e.kind == HostEvent::WriteClient) asked.push_back(e.asked);
  EXPECT_EQ(asked, (std::vector<DWORD>{7, 4, 1}));
  EXPECT_EQ(host.StatusCode(), 200u);
}

TEST(HostDouble, HeaderRequestIsRecorded) {
  HostDouble host;
  RunScripted(host, [](EXTENSION_CONTROL_BLOCK* ecb) {
    char header[1024] = "Content-Type: application/live\r\n\r\n";
    DWORD size = sizeof(header);
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, nullptr, &size,
                               reinterpret_cast<LPDWORD>(header));
    return HSE_STATUS_SUCCESS;
  });
  EXPECT_TRUE(host.headerSent);
  EXPECT_EQ(host.headerCalls, 1);
  EXPECT_EQ(host.statusLine, std::nullopt);
  EXPECT_EQ(host.headerSizeArg, std::optional<DWORD>(1024));
  EXPECT_EQ(host.headerText, std::optional<std::string>("Content-Type: application/live\r\n\r\n"));
}

TEST(HostDouble, ASecondHeaderRequestIsRefused) {
  HostDouble host;
  BOOL second = 1;
  DWORD error = 0;
  RunScripted(host, [&](EXTENSION_CONTROL_BLOCK* ecb) {
    char status[] = "404 Not Found";
    char first[] = "Content-Type: text/plain\r\n\r\n";
    char again[] = "Content-Type: text/html\r\n\r\n";
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, status, nullptr,
                               reinterpret_cast<LPDWORD>(first));
    second = ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, nullptr, nullptr,
                                        reinterpret_cast<LPDWORD>(again));
    error = platform::LastHostError();
    return HSE_STATUS_SUCCESS;
  });
  EXPECT_FALSE(second);
  EXPECT_EQ(error, kErrorInvalidParameter);
  EXPECT_EQ(host.headerCalls, 2);
  // What the client got is the first header.
  EXPECT_TRUE(host.headerSent);
  EXPECT_EQ(host.statusLine, std::string("404 Not Found"));
  EXPECT_EQ(host.headerText, std::string("Content-Type: text/plain\r\n\r\n"));
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_FALSE(host.events[1].result);
  EXPECT_EQ(host.events[1].data, "Content-Type: text/html\r\n\r\n");
}

// A module that lost its connection handle gets the documented code for a
// bad one from every callback, and nothing is recorded.
TEST(HostDouble, NullConnectionFailsEveryCallback) {
  HostDouble host;
  std::vector<DWORD> errors;
  std::vector<BOOL> results;
  RunScripted(host, [&](EXTENSION_CONTROL_BLOCK* ecb) {
    char buffer[64] = "";
    char name[] = "SCRIPT_NAME";
    DWORD size = sizeof buffer;
    const auto record = [&](BOOL result) {
      results.push_back(result);
      errors.push_back(platform::LastHostError());
      platform::SetLastHostError(0);
    };
    record(ecb->GetServerVariable(nullptr, name, buffer, &size));
    record(ecb->WriteClient(nullptr, buffer, &size, 0));
    record(ecb->ReadClient(nullptr, buffer, &size));
    record(ecb->ServerSupportFunction(nullptr, HSE_REQ_SEND_RESPONSE_HEADER, nullptr, nullptr, nullptr));
    return HSE_STATUS_SUCCESS;
  });
  EXPECT_EQ(results, std::vector<BOOL>(4, 0));
  EXPECT_EQ(errors, std::vector<DWORD>(4, kErrorInvalidParameter));
  EXPECT_TRUE(host.events.empty());
  EXPECT_FALSE(host.headerSent);
}

TEST(HostDouble, OtherServerSupportRequestsFail) {
  HostDouble host;
  DWORD error = 0;
  BOOL ok = 1;
  RunScripted(host, [&](EXTENSION_CONTROL_BLOCK* ecb) {
    ok = ecb->ServerSupportFunction(ecb->ConnID, 1, nullptr, nullptr, nullptr);
    error = platform::LastHostError();
    return HSE_STATUS_ERROR;
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, kErrorInvalidParameter);
  EXPECT_FALSE(host.headerSent);
  EXPECT_EQ(host.headerCalls, 0);
  EXPECT_EQ(host.CallCount(HostEvent::ServerSupportFunction), 1);
  EXPECT_EQ(host.CallCount(HostEvent::WriteClient), 0);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].request, 1u);
  EXPECT_EQ(host.result, HSE_STATUS_ERROR);
}

TEST(HostDouble, ResponseShowsEveryCallReadably) {
  HostDouble host;
  RunScripted(host, [](EXTENSION_CONTROL_BLOCK* ecb) {
    char bytes[] = {'x', '\0', '\n'};
    DWORD size = sizeof(bytes);
    ecb->WriteClient(ecb->ConnID, bytes, &size, 5);
    ecb->ServerSupportFunction(ecb->ConnID, 9, nullptr, nullptr, nullptr);
    return HSE_STATUS_SUCCESS;
  });
  EXPECT_EQ(host.events.at(0).reserved, 5u);
  const std::string response = host.Response();
  EXPECT_NE(response.find("WriteClient asked 3 reserved 5 \"x\\x00\\n\" -> TRUE"), std::string::npos) << response;
  EXPECT_NE(response.find("ServerSupportFunction request 9 asked 0 \"\" -> FALSE, error 87"), std::string::npos)
      << response;
}

TEST(HostDouble, GetServerVariableSizeProtocol) {
  struct Case {
    const char* name;
    const char* variable;
    DWORD size;
    bool hostFails;
    bool ok;
    DWORD error;
    DWORD sizeAfter;
    const char* value;
    bool noBuffer = false;
  };
  const Case cases[] = {
      {"fits", "SCRIPT_NAME", 1024, false, true, 0, 20, "/scripts/tarvex.dll"},
      {"fits exactly", "SCRIPT_NAME", 20, false, true, 0, 20, "/scripts/tarvex.dll"},
      {"no room for the NUL", "SCRIPT_NAME", 19, false, false, kErrorInsufficientBuffer, 20, ""},
      // Asking for the size: a null buffer holds nothing, whatever the size says.
      {"no buffer, no size", "SCRIPT_NAME", 0, false, false, kErrorInsufficientBuffer, 20, "", true},
      {"no buffer, a size that would fit", "SCRIPT_NAME", 1024, false, false, kErrorInsufficientBuffer, 20, "", true},
      {"unknown variable", "PATH_INFO", 1024, false, false, kErrorInvalidIndex, 1024, ""},
      {"host refuses", "SCRIPT_NAME", 1024, true, false, 31, 1024, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostFaults faults;
    faults.failGetServerVariable = c.hostFails;
    faults.getServerVariableError = 31;
    HostDouble host({}, faults);
    char buffer[1024] = "";
    DWORD size = c.size;
    BOOL ok = 0;
    DWORD error = 0;
    RunScripted(host, [&](EXTENSION_CONTROL_BLOCK* ecb) {
      platform::SetLastHostError(0);
      std::string name = c.variable;
      ok = ecb->GetServerVariable(ecb->ConnID, name.data(), c.noBuffer ? nullptr : buffer, &size);
      error = platform::LastHostError();
      return HSE_STATUS_SUCCESS;
    });
    EXPECT_EQ(ok != 0, c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_STREQ(buffer, c.value);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].data, c.variable);
    EXPECT_EQ(host.events[0].asked, c.size);
  }
}

TEST(HostDouble, DoublesOnManyThreadsStayApart) {
  constexpr int kThreads = 8;
  std::vector<std::string> echoed(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &echoed] {
      HostRequest request;
      request.method = "POST";
      request.body = std::string(1000 + i, static_cast<char>('a' + i));
      request.available = static_cast<DWORD>(i);
      request.readPieces = {7, 13};
      HostFaults faults;
      faults.writeLimit = 17;
      for (int round = 0; round < 50; ++round) {
        HostDouble host(request, faults);
        host.Call(&EchoModule);
        echoed[i] = host.Written();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(echoed[i], std::string(1000 + i, static_cast<char>('a' + i)));
}

}  // namespace
}  // namespace tarvex::testing
