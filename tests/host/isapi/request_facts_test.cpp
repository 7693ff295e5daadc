#include "host/isapi/request_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvex::host {
namespace {

namespace http = boost::beast::http;

using Fields = std::vector<std::pair<std::string, std::string>>;

http::request_header<> Head(http::verb method, unsigned version, const Fields& fields) {
  http::request_header<> head;
  head.method(method);
  head.target("/ignored");
  head.version(version);
  for (const auto& [name, value] : fields) head.insert(name, value);
  return head;
}

const RequestOrigin kOrigin{"/scripts/tarvex.dll", "/srv/www", "192.0.2.7", "8080", "198.51.100.1", "51234"};

Fields HeadersOf(const RequestFacts& facts) {
  Fields headers;
  for (const auto& [name, value] : facts.headers) headers.emplace_back(name, value);
  return headers;
}

TEST(RequestFacts, TakeThePathBelowTheMountAndTheRequestsOwnTexts) {
  const http::request_header<> head = Head(http::verb::post, 10, {{"Host", "Example.COM:81"}});
  const RequestTarget target{"/scripts/tarvex.dll/a b/../c.txt", "Default&program=x%2Ey", {}};
  const RequestFacts facts = MakeRequestFacts(head, target, kOrigin, "body");
  EXPECT_EQ(facts.method, "POST");
  EXPECT_EQ(facts.rawQuery, "Default&program=x%2Ey");
  EXPECT_EQ(facts.scriptName, "/scripts/tarvex.dll");
  EXPECT_EQ(facts.pathInfo, "/a b/../c.txt");
  EXPECT_EQ(facts.pathTranslated, "/srv/www/c.txt");
  EXPECT_EQ(facts.protocol, "HTTP/1.0");
  EXPECT_EQ(facts.serverName, "Example.COM");
  EXPECT_EQ(facts.serverPort, "8080");
  EXPECT_EQ(facts.remoteAddr, "198.51.100.1");
  EXPECT_EQ(facts.remotePort, "51234");
  EXPECT_EQ(facts.body, "body");
}

TEST(RequestFacts, NameTheServerAndPassTheHeadersAsTheHostSeesThem) {
  struct Case {
    const char* what;
    Fields fields;
    const char* authority;  // of an absolute target
    const char* serverName;
    Fields headers;
  };
  const Case cases[] = {
      {"fields in order, repeated ones kept",
       {{"Host", "a.example"}, {"Accept", "x"}, {"accept", "y"}},
       "",
       "a.example",
       {{"Host", "a.example"}, {"Accept", "x"}, {"accept", "y"}}},
      {"a name with '_' would meet another under HTTP_",
       {{"Host", "a.example"}, {"X_A", "1"}, {"X-A", "2"}},
       "",
       "a.example",
       {{"Host", "a.example"}, {"X-A", "2"}}},
      {"an IPv6 Host loses its port, not its brackets", {{"Host", "[::1]:8080"}}, "", "[::1]", {{"Host", "[::1]:8080"}}},
      {"without a Host the server is named by its address", {{"Accept", "x"}}, "", "192.0.2.7", {{"Accept", "x"}}},
      {"an absolute target's authority replaces Host",
       {{"Accept", "x"}, {"Host", "b.example"}},
       "c.example:90",
       "c.example",
       {{"Accept", "x"}, {"Host", "c.example:90"}}},
      {"an absolute target's authority stands in for a missing Host",
       {{"Accept", "x"}},
       "c.example",
       "c.example",
       {{"Host", "c.example"}, {"Accept", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const http::request_header<> head = Head(http::verb::get, 11, c.fields);
    const RequestTarget target{"/scripts/tarvex.dll", "", c.authority};
    const RequestFacts facts = MakeRequestFacts(head, target, kOrigin, "");
    EXPECT_EQ(facts.serverName, c.serverName);
    EXPECT_EQ(HeadersOf(facts), c.headers);
    EXPECT_EQ(facts.protocol, "HTTP/1.1");
    EXPECT_EQ(facts.pathInfo, "");
  }
}

}  // namespace
}  // namespace tarvex::host
