#include "host/isapi/server_variables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvex::host {
namespace {

RequestFacts SampleFacts() {
  RequestFacts facts;
  facts.method = "POST";
  facts.rawQuery = "Default&program=menu%2Ehtm";
  facts.scriptName = "/scripts/tarvex.dll";
  facts.pathInfo = "/more";
  facts.pathTranslated = "/srv/www/more";
  facts.protocol = "HTTP/1.1";
  facts.serverName = "localhost";
  facts.serverPort = "8080";
  facts.remoteAddr = "127.0.0.1";
  facts.remotePort = "51234";
  facts.headers = {{"Host", "localhost:8080"},
                   {"Content-Type", "text/plain"},
                   {"X-Forwarded-For", "10.1.1.1"},
                   {"accept", "text/html"},
                   {"Accept", "*/*"}};
  facts.body = "12345";
  return facts;
}

TEST(ServerVariables, AnswersTheVariablesOfTheRequest) {
  const RequestFacts facts = SampleFacts();
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"SCRIPT_NAME", "/scripts/tarvex.dll"},
      {"URL", "/scripts/tarvex.dll"},
      {"PATH_INFO", "/more"},
      {"PATH_TRANSLATED", "/srv/www/more"},
      {"QUERY_STRING", "Default&program=menu%2Ehtm"},
      {"REQUEST_METHOD", "POST"},
      {"CONTENT_LENGTH", "5"},
      {"CONTENT_TYPE", "text/plain"},
      {"SERVER_NAME", "localhost"},
      {"SERVER_PORT", "8080"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"REMOTE_HOST", "127.0.0.1"},
      {"REMOTE_PORT", "51234"},
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"HTTPS", "off"},
      {"REMOTE_USER", ""},
      {"script_name", "/scripts/tarvex.dll"},
      {"HTTP_HOST", "localhost:8080"},
      {"HTTP_X_FORWARDED_FOR", "10.1.1.1"},
      {"http_x_forwarded_for", "10.1.1.1"},
      // Repeated fields arrive joined, whatever the case of their names.
      {"HTTP_ACCEPT", "text/html, */*"},
      {"HTTP_COOKIE", std::nullopt},
      {"HTTP_", std::nullopt},
      {"NO_SUCH_VARIABLE", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ServerVariable(facts, c.name), c.value);
  }
}

TEST(ServerVariables, ContentTypeIsEmptyWithoutTheHeaderAndLengthZeroWithoutBody) {
  RequestFacts facts;
  EXPECT_EQ(ServerVariable(facts, "CONTENT_TYPE"), "");
  EXPECT_EQ(ServerVariable(facts, "CONTENT_LENGTH"), "0");
  EXPECT_EQ(ServerVariable(facts, "QUERY_STRING"), "");
}

TEST(ServerVariables, AllHttpAndAllRawListEveryHeader) {
  RequestFacts facts;
  facts.headers = {{"Host", "h"}, {"User-Agent", "curl"}};
  EXPECT_EQ(ServerVariable(facts, "ALL_HTTP"), "HTTP_HOST:h\nHTTP_USER_AGENT:curl\n");
  EXPECT_EQ(ServerVariable(facts, "ALL_RAW"), "Host: h\r\nUser-Agent: curl\r\n");
}

}  // namespace
}  // namespace tarvex::host
