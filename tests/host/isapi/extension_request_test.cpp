#include "host/isapi/extension_request.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "host/isapi/response_framing.h"
#include "platform/host_error.h"

namespace tarvex::host {
namespace {

// A client socket as the host holds it, and the client's end.
struct ClientPair {
  ClientPair() {
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::address_v4::loopback(), 0});
    client.connect(acceptor.local_endpoint());
    acceptor.accept(host);
    host.non_blocking(true);
  }
  boost::asio::io_context context;
  ClientSocket host{boost::asio::make_strand(context)};
  boost::asio::ip::tcp::socket client{context};
};

RequestFacts Facts(std::string body = "") {
  RequestFacts facts;
  facts.method = "POST";
  facts.rawQuery = "Default&program=a%20b";
  facts.scriptName = "/scripts/tarvex.dll";
  facts.pathInfo = "/extra";
  facts.pathTranslated = "/srv/www/extra";
  facts.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  facts.body = std::move(body);
  return facts;
}

std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

BOOL SendHeader(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const char* headers) {
  return ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, const_cast<char*>(status), nullptr,
                                    reinterpret_cast<DWORD*>(const_cast<char*>(headers)));
}

BOOL Write(EXTENSION_CONTROL_BLOCK* ecb, std::string data, DWORD flags = 0) {
  DWORD size = static_cast<DWORD>(data.size());
  return ecb->WriteClient(ecb->ConnID, data.data(), &size, flags);
}

TEST(ExtensionRequest, FillsTheControlBlock) {
  ExtensionRequest request(Facts("a=1"), nullptr);
  const EXTENSION_CONTROL_BLOCK& ecb = *request.ControlBlock();
  EXPECT_EQ(ecb.cbSize, sizeof(EXTENSION_CONTROL_BLOCK));
  EXPECT_EQ(ecb.dwVersion, 0x40000u);
  EXPECT_EQ(ecb.ConnID, &request);
  EXPECT_EQ(ecb.dwHttpStatusCode, 200u);
  EXPECT_STREQ(ecb.lpszLogData, "");
  EXPECT_STREQ(ecb.lpszMethod, "POST");
  EXPECT_STREQ(ecb.lpszQueryString, "Default&program=a%20b");
  EXPECT_STREQ(ecb.lpszPathInfo, "/extra");
  EXPECT_STREQ(ecb.lpszPathTranslated, "/srv/www/extra");
  EXPECT_STREQ(ecb.lpszContentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(ecb.cbTotalBytes, 3u);
  EXPECT_EQ(ecb.cbAvailable, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ecb.lpbData), ecb.cbAvailable), "a=1");
}

TEST(ExtensionRequest, AbsentPartsAreEmptyTextsNotNull) {
  ExtensionRequest request(RequestFacts{}, nullptr);
  const EXTENSION_CONTROL_BLOCK& ecb = *request.ControlBlock();
  for (const char* text :
       {ecb.lpszMethod, ecb.lpszQueryString, ecb.lpszPathInfo, ecb.lpszPathTranslated, ecb.lpszContentType}) {
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
  }
  EXPECT_EQ(ecb.cbTotalBytes, 0u);
  EXPECT_EQ(ecb.cbAvailable, 0u);
  EXPECT_NE(ecb.lpbData, nullptr);
}

TEST(ExtensionRequest, HandsOverTheFirstPartOfTheBodyAndReadClientTheRest) {
  const std::size_t first = ExtensionRequest::kFirstBodyPart;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, first - 1, first, first + 1, 5 * first + 17}) {
    SCOPED_TRACE(size);
    const std::string body = Pattern(size);
    ExtensionRequest request(Facts(body), nullptr);
    EXTENSION_CONTROL_BLOCK* ecb = request.ControlBlock();
    EXPECT_EQ(ecb->cbTotalBytes, size);
    EXPECT_EQ(ecb->cbAvailable, std::min(size, first));
    std::string received(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
    // Odd-sized reads, as a module asking for less than is left would make.
    while (true) {
      char buffer[7001];
      DWORD wanted = sizeof buffer;
      ASSERT_TRUE(ecb->ReadClient(ecb->ConnID, buffer, &wanted));
      if (wanted == 0) break;
      received.append(buffer, wanted);
    }
    EXPECT_EQ(received, body);
    // Once it is all there, every further read is the end.
    char byte;
    DWORD one = 1;
    EXPECT_TRUE(ecb->ReadClient(ecb->ConnID, &byte, &one));
    EXPECT_EQ(one, 0u);
  }
}

TEST(ExtensionRequest, GetServerVariableFollowsTheSizeProtocol) {
  ExtensionRequest request(Facts(), nullptr);
  EXTENSION_CONTROL_BLOCK* ecb = request.ControlBlock();
  char name[] = "SCRIPT_NAME";
  const std::string expected = "/scripts/tarvex.dll";
  const DWORD needed = static_cast<DWORD>(expected.size() + 1);

  DWORD size = 0;
  platform::SetLastHostError(0);
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name, nullptr, &size));
  EXPECT_EQ(platform::LastHostError(), kErrorInsufficientBuffer);
  EXPECT_EQ(size, needed);

  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  size = needed - 1;
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name, buffer, &size));
  EXPECT_EQ(platform::LastHostError(), kErrorInsufficientBuffer);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(buffer[0], 'x') << "a refused call leaves the buffer alone";

  size = sizeof buffer;
  EXPECT_TRUE(ecb->GetServerVariable(ecb->ConnID, name, buffer, &size));
  EXPECT_EQ(size, needed);
  EXPECT_STREQ(buffer, expected.c_str());
}

TEST(ExtensionRequest, GetServerVariableRefusesUnknownNamesAndBadArguments) {
  ExtensionRequest request(Facts(), nullptr);
  EXTENSION_CONTROL_BLOCK* ecb = request.ControlBlock();
  char buffer[64];
  DWORD size = sizeof buffer;
  char unknown[] = "NO_SUCH_VARIABLE";
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, unknown, buffer, &size));
  EXPECT_EQ(platform::LastHostError(), kErrorInvalidIndex);
  char name[] = "PATH_INFO";
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, nullptr, buffer, &size));
  EXPECT_EQ(platform::LastHostError(), kErrorInvalidParameter);
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name, buffer, nullptr));
  EXPECT_EQ(platform::LastHostError(), kErrorInvalidParameter);
  EXPECT_FALSE(ecb->GetServerVariable(nullptr, name, buffer, &size));
  EXPECT_EQ(platform::LastHostError(), kErrorInvalidParameter);
}

TEST(ExtensionRequest, CollectsTheHeaderRequestAndTheWrites) {
  ExtensionRequest request(Facts(), nullptr);
  EXTENSION_CONTROL_BLOCK* ecb = request.ControlBlock();
  ASSERT_TRUE(SendHeader(ecb, "404 Not Found", "Content-Type: text/html\r\n"));
  ASSERT_TRUE(Write(ecb, "\r\n"));
  ASSERT_TRUE(Write(ecb, std::string("page\0bytes", 10)));
  DWORD none = 0;
  EXPECT_TRUE(ecb->WriteClient(ecb->ConnID, nullptr, &none, 0));
  const ModuleOutput& output = request.Output();
  EXPECT_TRUE(output.headerSent);
  EXPECT_TRUE(output.wroteAnything);
  EXPECT_EQ(output.statusLine, "404 Not Found");
  EXPECT_EQ(output.stream, std::string("Content-Type: text/html\r\n\r\npage\0bytes", 37));
}

// A module may hand over the blank line that ends its header block inside the
// header request, as the ISAPI documentation asks, or write it after the
// request as older modules do; with no header text it may pass none or the
// blank line alone. The client gets the same answer either way.
TEST(ExtensionRequest, TheBlankLineInTheHeaderRequestOrWrittenAfterItGivesTheSameAnswer) {
  struct Case {
    const char* name;
    const char* status;
    const char* headerText;  // without the blank line; null: none
    std::vector<std::string> body;
    DWORD result;
  };
  const Case cases[] = {
      {"an error page", "400 Bad Request", "Content-Type: text/html\r\n", {"<p>page</p>"}, HSE_STATUS_ERROR},
      {"a body without header text", "200 OK", "", {"body only"}, HSE_STATUS_SUCCESS},
      {"header text without a body", "200 OK", "X-One: 1\r\n", {""}, HSE_STATUS_SUCCESS},
      {"a status line alone", "200 OK", nullptr, {}, HSE_STATUS_SUCCESS},
      {"a refused request", "200 OK", nullptr, {}, HSE_STATUS_ERROR},
      {"no content", "204 No Content", nullptr, {}, HSE_STATUS_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtensionRequest apart(Facts(), nullptr);
    ASSERT_TRUE(SendHeader(apart.ControlBlock(), c.status, c.headerText));
    if (c.headerText != nullptr) {
      ASSERT_TRUE(Write(apart.ControlBlock(), "\r\n"));
    }
    ExtensionRequest whole(Facts(), nullptr);
    const std::string block = std::string(c.headerText != nullptr ? c.headerText : "") + "\r\n";
    ASSERT_TRUE(SendHeader(whole.ControlBlock(), c.status, block.c_str()));
    for (const std::string& piece : c.body) {
      ASSERT_TRUE(Write(apart.ControlBlock(), piece));
      ASSERT_TRUE(Write(whole.ControlBlock(), piece));
    }
    const HttpAnswer fromApart = FrameAnswer(apart.TakeOutput(), c.result);
    const HttpAnswer fromWhole = FrameAnswer(whole.TakeOutput(), c.result);
    EXPECT_EQ(fromWhole.status, fromApart.status);
    EXPECT_EQ(fromWhole.headers, fromApart.headers);
    EXPECT_EQ(fromWhole.body, fromApart.body);
    EXPECT_EQ(fromWhole.fault, fromApart.fault);
    EXPECT_EQ(fromWhole.body, c.body.empty() ? "" : c.body[0]);
  }
}

TEST(ExtensionRequest, AHeaderRequestMayLeaveOutStatusAndHeaderText) {
  ExtensionRequest request(Facts(), nullptr);
  ASSERT_TRUE(SendHeader(request.ControlBlock(), nullptr, nullptr));
  EXPECT_TRUE(request.Output().headerSent);
  EXPECT_EQ(request.Output().statusLine, "");
  EXPECT_EQ(request.Output().stream, "");
}

TEST(ExtensionRequest, RefusesWhatItCannotDo) {
  struct Case {
    const char* name;
    BOOL (*call)(EXTENSION_CONTROL_BLOCK*);
  };
  const Case cases[] = {
      {"another support request",
       [](EXTENSION_CONTROL_BLOCK* ecb) {
         DWORD size = 0;
         return ecb->ServerSupportFunction(ecb->ConnID, 1000, nullptr, &size, nullptr);
       }},
      {"a second header block",
       [](EXTENSION_CONTROL_BLOCK* ecb) {
         SendHeader(ecb, "200 OK", nullptr);
         return SendHeader(ecb, "200 OK", nullptr);
       }},
      {"a header block after the body began",
       [](EXTENSION_CONTROL_BLOCK* ecb) {
         Write(ecb, "body");
         return SendHeader(ecb, "200 OK", nullptr);
       }},
      {"an asynchronous write", [](EXTENSION_CONTROL_BLOCK* ecb) { return Write(ecb, "x", kHseIoAsync); }},
      {"a write of no buffer",
       [](EXTENSION_CONTROL_BLOCK* ecb) {
         DWORD size = 4;
         return ecb->WriteClient(ecb->ConnID, nullptr, &size, 0);
       }},
      {"a read into no buffer",
       [](EXTENSION_CONTROL_BLOCK* ecb) {
         DWORD size = 4;
         return ecb->ReadClient(ecb->ConnID, nullptr, &size);
       }},
      {"a call without connection",
       [](EXTENSION_CONTROL_BLOCK* ecb) {
         return ecb->ServerSupportFunction(nullptr, HSE_REQ_SEND_RESPONSE_HEADER, nullptr, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtensionRequest request(Facts("body"), nullptr);
    platform::SetLastHostError(0);
    EXPECT_FALSE(c.call(request.ControlBlock()));
    EXPECT_EQ(platform::LastHostError(), kErrorInvalidParameter);
  }
}

TEST(ExtensionRequest, ReportsAClientThatHasGoneAsAReset) {
  ClientPair sockets;
  ExtensionRequest request(Facts(), &sockets.host, std::chrono::seconds(0));
  EXTENSION_CONTROL_BLOCK* ecb = request.ControlBlock();
  // A client that sent more (its next request) is still there.
  ASSERT_EQ(boost::asio::write(sockets.client, boost::asio::buffer("GET", 3)), 3u);
  EXPECT_TRUE(SendHeader(ecb, "200 OK", "Content-Type: text/plain\r\n"));
  EXPECT_TRUE(Write(ecb, "\r\n"));
  sockets.client.close();
  char drain[3];
  sockets.host.non_blocking(false);
  ASSERT_EQ(boost::asio::read(sockets.host, boost::asio::buffer(drain)), 3u);
  sockets.host.non_blocking(true);
  std::string body = "body";
  DWORD size = 4;
  platform::SetLastHostError(0);
  EXPECT_FALSE(ecb->WriteClient(ecb->ConnID, body.data(), &size, 0));
  EXPECT_EQ(platform::LastHostError(), kConnectionReset);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(request.Output().stream, "Content-Type: text/plain\r\n\r\n");
}

TEST(ExtensionRequest, AHeaderRequestForAClientThatHasGoneFailsWithReset) {
  ClientPair sockets;
  ExtensionRequest request(Facts(), &sockets.host, std::chrono::seconds(0));
  sockets.client.close();
  // Until the client's end of the connection reaches this end, the client counts as there.
  char byte;
  boost::system::error_code ec;
  sockets.host.non_blocking(false);
  sockets.host.receive(boost::asio::buffer(&byte, 1), boost::asio::socket_base::message_peek, ec);
  sockets.host.non_blocking(true);
  ASSERT_EQ(ec, boost::asio::error::eof);
  platform::SetLastHostError(0);
  EXPECT_FALSE(SendHeader(request.ControlBlock(), "200 OK", nullptr));
  EXPECT_EQ(platform::LastHostError(), kConnectionReset);
}

TEST(ExtensionRequest, AShortCallDoesNotLookForTheClient) {
  ClientPair sockets;
  ExtensionRequest request(Facts(), &sockets.host, std::chrono::hours(1));
  sockets.client.close();
  EXPECT_TRUE(SendHeader(request.ControlBlock(), "200 OK", nullptr));
  EXPECT_TRUE(Write(request.ControlBlock(), "\r\nbody"));
}

TEST(ExtensionRequest, TheModuleMayCutItsQueryStringInPlace) {
  ExtensionRequest request(Facts(), nullptr);
  EXTENSION_CONTROL_BLOCK* ecb = request.ControlBlock();
  ecb->lpszQueryString[7] = '\0';
  EXPECT_STREQ(ecb->lpszQueryString, "Default");
  // The variable keeps what the client sent.
  char buffer[64];
  DWORD size = sizeof buffer;
  char name[] = "QUERY_STRING";
  ASSERT_TRUE(ecb->GetServerVariable(ecb->ConnID, name, buffer, &size));
  EXPECT_STREQ(buffer, "Default&program=a%20b");
}

}  // namespace
}  // namespace tarvex::host
