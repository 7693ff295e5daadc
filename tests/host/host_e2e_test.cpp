// These tests start tarvex-host for real, with the fixture module, and drive
// it over HTTP. Suites named PosixHost* concern the Linux host alone (its
// .reg file, its signals); the others run against tarvex-host.exe under Wine
// as well.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/host/http_client.h"
#include "tests/host/strictness_table.h"

namespace tarvex::host::test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lines of a text, without their line ends (the Windows host writes CRLF).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A directory of its own for one test's files.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-host-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The value of `key=` on its own line of the fixture's echo text.
std::string Field(const std::string& text, const std::string& key) {
  const std::string start = key + "=";
  std::size_t pos = text.rfind("\n" + start);
  pos = text.compare(0, start.size(), start) == 0 ? 0 : (pos == std::string::npos ? pos : pos + 1);
  if (pos == std::string::npos) return "<no " + key + ">";
  const std::size_t begin = pos + start.size();
  return text.substr(begin, text.find('\n', begin) - begin);
}

// The number after `key=` in the fixture's stats line.
int Stat(const std::string& stats, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(stats, match, std::regex(key + "=([0-9]+)"))) return -1;
  return std::stoi(match[1]);
}

std::uint32_t Checksum(const std::string& data) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : data) hash = (hash ^ c) * 16777619u;
  return hash;
}

std::string FixtureModule() { return FromEnvironment("TARVEX_FIXTURE_MODULE"); }
std::string FixtureWebRoot() { return FromEnvironment("TARVEX_FIXTURE_WEB_ROOT"); }

// The web root as the host publishes it: the Windows host is given it in its
// final form, the Linux host resolves it.
std::string ServedWebRoot() {
  return WindowsHost() ? FixtureWebRoot() : std::filesystem::canonical(FixtureWebRoot()).string();
}

std::string Get(const std::string& target, const std::string& fields = "") {
  return "GET /scripts/tarvex.dll" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

class HostTest : public ::testing::Test {
 protected:
  void StartHost(const std::vector<std::string>& extra = {}, const std::vector<std::string>& environment = {},
                 const std::string& errorFile = "") {
    std::vector<std::string> arguments = {"--module", FixtureModule(), "--web-root", FixtureWebRoot()};
    if (errorFile.empty()) arguments.push_back("--quiet");
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ASSERT_TRUE(host_.Start(arguments, environment, errorFile)) << "printed: " << host_.Output();
  }
  std::string Url(const std::string& rest = "") const { return host_.Url() + rest; }
  std::string Stats() { return Curl({Url("?stats")}).body; }
  // Waits until `count` calls are held by the fixture's "hold" command.
  bool AwaitHeld(int count) {
    for (int i = 0; i < 2000; ++i) {
      if (Stat(Stats(), "held") == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  HostProcess host_;
};

TEST_F(HostTest, PrintsTheUrlItServes) {
  StartHost();
  std::string printed = host_.Output();
  printed.erase(std::remove(printed.begin(), printed.end(), '\r'), printed.end());
  EXPECT_EQ(printed, "tarvex-host serving " + host_.Url() + "\n");
  EXPECT_EQ(host_.Url(), "http://127.0.0.1:" + std::to_string(host_.Port()) + "/scripts/tarvex.dll");
}

TEST_F(HostTest, HandsTheModuleTheRawQueryAndThePathInfo) {
  StartHost();
  const HttpReply reply = Curl({Url("/more/path?echo&name=%41+b&x=%2F")});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(Field(reply.body, "method"), "GET");
  EXPECT_EQ(Field(reply.body, "query"), "echo&name=%41+b&x=%2F");
  EXPECT_EQ(Field(reply.body, "path_info"), "/more/path");
  EXPECT_EQ(Field(reply.body, "total"), "0");
  EXPECT_EQ(Field(reply.body, "content_type"), "");
}

TEST_F(HostTest, ServesTheModuleAtTheUrlItIsGiven) {
  StartHost({"--url", "/cgi-bin/ext.dll"});
  EXPECT_EQ(host_.Url(), host_.Origin() + "/cgi-bin/ext.dll");
  const HttpReply reply = Curl({Url("/info?var&SCRIPT_NAME")});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "value=/cgi-bin/ext.dll");
  EXPECT_EQ(Curl({host_.Origin() + "/scripts/tarvex.dll?echo"}).status, 404);
}

TEST_F(HostTest, AnAbsentQueryIsAnEmptyOne) {
  StartHost();
  for (const std::string rest : {"", "?"}) {
    SCOPED_TRACE(rest);
    const HttpReply reply = Curl({Url(rest)});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(Field(reply.body, "query"), "");
  }
}

TEST_F(HostTest, AnswersServerVariables) {
  StartHost();
  struct Case {
    std::string rest;
    std::string value;
  };
  const std::string port = std::to_string(host_.Port());
  const Case cases[] = {
      {"?var&SCRIPT_NAME", "value=/scripts/tarvex.dll"},
      {"/a/b?var&PATH_INFO", "value=/a/b"},
      {"?var&QUERY_STRING", "value=var&QUERY_STRING"},
      {"?var&REQUEST_METHOD", "value=GET"},
      {"?var&CONTENT_LENGTH", "value=0"},
      {"?var&CONTENT_TYPE", "value=text/x-test"},
      {"?var&SERVER_NAME", "value=127.0.0.1"},
      {"?var&SERVER_PORT", "value=" + port},
      {"?var&SERVER_PROTOCOL", "value=HTTP/1.1"},
      {"?var&REMOTE_ADDR", "value=127.0.0.1"},
      {"?var&HTTP_X_TEST_FIELD", "value=hello there"},
      {"?var&HTTP_HOST", "value=127.0.0.1:" + port},
      {"?var&NO_SUCH_VARIABLE", "missing errno=1413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    const HttpReply reply = Curl({"-H", "X-Test-Field: hello there", "-H", "Content-Type: text/x-test", Url(c.rest)});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.value);
  }
}

// Whatever the client's spelling of the module's URL, the module is told the
// configured one: it fixes its scripts directory from the first request.
TEST_F(HostTest, TheScriptNameIsTheConfiguredUrlInAnyCase) {
  StartHost();
  for (const std::string path : {"/SCRIPTS/Tarvex.DLL", "/Scripts/tarvex.dll", "/scripts/tarvex.dll"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Curl({host_.Origin() + path + "?var&SCRIPT_NAME"}).body, "value=/scripts/tarvex.dll");
    EXPECT_EQ(Curl({host_.Origin() + path + "?var&URL"}).body, "value=/scripts/tarvex.dll");
    EXPECT_EQ(Curl({host_.Origin() + path + "/Sub/Path?var&PATH_INFO"}).body, "value=/Sub/Path");
  }
}

// Header names with '_' are dropped: HTTP_X_A could not tell X_A from X-A.
TEST_F(HostTest, HeaderNamesWithUnderscoresNeverReachTheModule) {
  StartHost();
  RawConnection client(host_.Port());
  ASSERT_TRUE(client.Send(Get("?var&HTTP_X_A", "X_A: forged\r\nX-A: real\r\n")));
  std::optional<HttpReply> reply = client.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "value=real");
  ASSERT_TRUE(client.Send(Get("?var&ALL_RAW", "X_A: forged\r\nX-A: real\r\n")));
  reply = client.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "value=Host: 127.0.0.1\r\nX-A: real\r\n");
}

TEST_F(HostTest, PathTranslatedStaysInsideTheWebRoot) {
  StartHost();
  const std::string root = ServedWebRoot();
  const char separator = WindowsHost() ? '\\' : '/';
  const auto under = [&](const std::string& rest) {
    std::string path = root;
    for (const char c : rest) path += c == '/' ? separator : c;
    return "value=" + path;
  };
  struct Case {
    std::string path;
    std::string value;
  };
  const Case cases[] = {
      {"", "value=" + root},
      {"/a/b", under("/a/b")},
      {"/a/./b/../c", under("/a/c")},
      {"/a/%2e%2e/b", under("/b")},
      {"/..", "value="},
      {"/a/../../etc/passwd", "value="},
      {"/a\\..\\..\\x", "value="},
      {"/a/..%20./x", "value="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RawConnection client(host_.Port());
    ASSERT_TRUE(client.Send(Get(c.path + "?var&PATH_TRANSLATED")));
    const std::optional<HttpReply> reply = client.Receive(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, c.value);
  }
}

TEST_F(HostTest, SendsWhatTheModuleWrote) {
  StartHost();
  struct Case {
    std::string query;
    int status;
    std::string contentType;  // empty: none
    std::string body;
  };
  const Case cases[] = {
      {"status&404+Not+Found", 404, "text/html", "<p>404 Not Found</p>"},
      {"status&400+Bad+Request", 400, "text/html", "<p>400 Bad Request</p>"},
      {"live", 200, "application/live", std::string("\x01\x00\x02\r\n\r\n", 7)},
      {"statusonly&400+Bad+Request", 400, "", ""},
      {"statusonly&200+OK", 200, "", ""},
      {"silent", 200, "", ""},
      {"raw", 200, "", "raw body"},
      {"headers", 200, "text/plain", "body"},
      {"unsupported", 200, "text/plain", "result=0 errno=87"},
      {"twice", 200, "text/plain", "second=0 errno=87"},
      {"no-such-command", 501, "text/plain", "no such command\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HttpReply reply = Curl({Url("?" + c.query)});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Header("Content-Type").value_or(""), c.contentType);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply.Header("Server"), std::nullopt);
    EXPECT_TRUE(reply.Header("Date"));
  }
  const HttpReply headers = Curl({Url("?headers")});
  EXPECT_EQ(headers.Header("X-Kept"), "1");
  EXPECT_EQ(headers.Header("X-Fixture"), std::nullopt);
  const HttpReply live = Curl({Url("?live")});
  EXPECT_EQ(live.Header("X-Fixture"), "yes");
  // A HEAD answer announces the body's length and leaves the body out.
  const Finished head = RunProgram({"curl", "-sS", "--max-time", "20", "-I", "-w", "%{size_download}", Url("?raw")});
  EXPECT_EQ(head.exitCode, 0) << head.err;
  EXPECT_NE(head.out.find("Content-Length: 8\r\n"), std::string::npos) << head.out;
  EXPECT_EQ(head.out.substr(head.out.find("\r\n\r\n")), "\r\n\r\n0");
}

TEST_F(HostTest, AModuleThatFailsWithoutAnsweringGets500) {
  StartHost();
  for (const std::string query : {"nothing", "badstatus"}) {
    SCOPED_TRACE(query);
    const HttpReply reply = Curl({Url("?" + query)});
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("500 Internal Server Error"), std::string::npos);
  }
  // The host is still there for the next request.
  EXPECT_EQ(Curl({Url("?echo")}).status, 200);
}

TEST_F(HostTest, PublishesTheWebRootInTheRegistryWhileTheModuleLoads) {
  StartHost();
  const HttpReply reply = Curl({Url("?registry")});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(Field(reply.body, "value"), ServedWebRoot() + ",,201");
}

TEST_F(HostTest, AModuleFindsItsScriptsThroughRegistryAndScriptName) {
  StartHost();
  struct Case {
    std::string program;
    std::string body;
  };
  const Case cases[] = {
      {"menu.htm", "Menu/Main"},
      {"sub/level.htm", "Levels/Second Floor"},
      {"plain.htm", "Not Found!!!"},
      {"missing.htm", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const HttpReply reply = Curl({Url("?Default&program=" + c.program)});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST_F(HostTest, ReadClientDeliversALargeBodyAfterItsFirstPart) {
  StartHost();
  TempDir dir;
  std::string body(200 * 1024 + 3, '\0');
  std::mt19937 random(7);
  for (char& c : body) c = static_cast<char>(random());
  std::ofstream(dir / "body.bin", std::ios::binary) << body;
  // curl asks for 100 Continue before a body this large.
  const HttpReply reply = Curl({"--data-binary", "@" + (dir / "body.bin").string(), "-H",
                                "Content-Type: application/octet-stream", Url("?echo")});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(Field(reply.body, "method"), "POST");
  EXPECT_EQ(Field(reply.body, "total"), std::to_string(body.size()));
  EXPECT_EQ(Field(reply.body, "available"), "49152");
  EXPECT_EQ(Field(reply.body, "body_length"), std::to_string(body.size()));
  EXPECT_EQ(Field(reply.body, "body_checksum"), std::to_string(Checksum(body)));
  EXPECT_EQ(Field(reply.body, "drained"), "yes");
  EXPECT_EQ(Field(reply.body, "content_type"), "application/octet-stream");
}

// Each piece reaches the server on its own: the next is sent only once the
// server has read every byte before it.
TEST_F(HostTest, APostBodySplitOverSeveralWritesArrivesWhole) {
  StartHost();
  RawConnection client(host_.Port());
  ASSERT_TRUE(client.Connected());
  const std::string body = "Default&program=menu.htm&padding=" + std::string(150, 'p');
  ASSERT_TRUE(client.SendApart({"POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n",
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n",
                                body.substr(0, 10), body.substr(10, 1), body.substr(11, 100), body.substr(111)}));
  const std::optional<HttpReply> reply = client.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(Field(reply->body, "total"), std::to_string(body.size()));
  EXPECT_EQ(Field(reply->body, "body"), body);
}

TEST_F(HostTest, AChunkedBodyIsCountedWhole) {
  StartHost();
  RawConnection client(host_.Port());
  ASSERT_TRUE(client.SendApart({"POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n",
                                "5\r\nhello\r\n", "7\r\n, world\r\n0\r\n\r\n"}));
  const std::optional<HttpReply> reply = client.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Field(reply->body, "total"), "12");
  EXPECT_EQ(Field(reply->body, "body"), "hello, world");
}

TEST_F(HostTest, BodiesOverTheLimitGet413WithoutReachingTheModule) {
  StartHost({"--max-body", "1000"});
  TempDir dir;
  std::ofstream(dir / "limit.bin", std::ios::binary) << std::string(1000, 'a');
  std::ofstream(dir / "over.bin", std::ios::binary) << std::string(1001, 'a');
  const std::string limit = "@" + (dir / "limit.bin").string();
  const std::string over = "@" + (dir / "over.bin").string();
  const int before = Stat(Stats(), "calls");

  EXPECT_EQ(Curl({"--data-binary", over, Url("?echo")}).status, 413);
  EXPECT_EQ(Curl({"--data-binary", over, "-H", "Transfer-Encoding: chunked", Url("?echo")}).status, 413);
  // An announced length over the limit is refused before any of the body is sent.
  RawConnection client(host_.Port());
  ASSERT_TRUE(client.Send("POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n"));
  const std::optional<HttpReply> early = client.Receive(10000);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 413);
  // So is a chunk that would take the body past it, before its data is read.
  RawConnection chunked(host_.Port());
  ASSERT_TRUE(chunked.Send("POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "3e8\r\n" + std::string(1000, 'a') + "\r\n1\r\n"));
  const std::optional<HttpReply> chunkOver = chunked.Receive(10000);
  ASSERT_TRUE(chunkOver);
  EXPECT_EQ(chunkOver->status, 413);

  const HttpReply atLimit = Curl({"--data-binary", limit, Url("?echo")});
  EXPECT_EQ(atLimit.status, 200);
  EXPECT_EQ(Field(atLimit.body, "total"), "1000");
  // The first stats request and the one at the limit; none of the refused ones.
  EXPECT_EQ(Stat(Stats(), "calls"), before + 2);
}

TEST_F(HostTest, OtherPathsGet404FromTheHost) {
  StartHost();
  const int before = Stat(Stats(), "calls");
  for (const char* path : {"/", "/index.html", "/scripts/", "/scripts/tarvex", "/scripts/tarvex.dllx",
                           "/scripts/tarvex.dll.bak?echo", "/other/scripts/tarvex.dll"}) {
    SCOPED_TRACE(path);
    const HttpReply reply = Curl({host_.Origin() + path});
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.body.find("404 Not Found"), std::string::npos);
    EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
  }
  EXPECT_EQ(Curl({"-d", "x=1", host_.Origin() + "/other"}).status, 404);
  EXPECT_EQ(Stat(Stats(), "calls"), before + 1);
  // The module's URL is matched without regard to case, as on Windows.
  EXPECT_EQ(Curl({host_.Origin() + "/SCRIPTS/Tarvex.DLL?echo"}).status, 200);
}

// Each shape of the strictness table, as raw bytes: the answer, and whether
// the connection closes after it. Where the connection stays, a second
// request on it is answered normally; where it closes, nothing after the
// answer (a smuggled request, say) is answered too.
void ExpectTheRowsVerdict(RawConnection& client, const StrictnessRow& row) {
  const std::optional<HttpReply> reply = client.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, row.status);
  EXPECT_EQ(reply->Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(reply->Header("Server"), std::nullopt);
  if (row.closes) {
    EXPECT_TRUE(client.ClosedByServer(10000));
    EXPECT_FALSE(client.Receive(0)) << "answered after the refusal";
  } else {
    ASSERT_TRUE(client.Send(Get("?echo&again")));
    const std::optional<HttpReply> again = client.Receive(10000);
    ASSERT_TRUE(again);
    EXPECT_EQ(Field(again->body, "query"), "echo&again");
  }
}

TEST_F(HostTest, RefusesRequestsThatCouldBeReadTwoWays) {
  StartHost(TableOptions());
  for (const StrictnessRow& row : StrictnessRows()) {
    SCOPED_TRACE(row.name);
    RawConnection client(host_.Port());
    ASSERT_TRUE(client.Send(row.request));
    ExpectTheRowsVerdict(client, row);
  }
}

// The same verdicts with each request split on the wire: every row in two
// pieces, cut after its first byte, in its middle and before its last byte,
// and a few rows a byte at a time; each piece reaches the host on its own.
// (The request reader takes every split of every row in its own test.)
TEST_F(HostTest, TheVerdictOnARequestDoesNotDependOnHowItIsSplit) {
  StartHost(TableOptions());
  const auto sendApart = [&](const StrictnessRow& row, const std::vector<std::string>& pieces) {
    RawConnection client(host_.Port());
    // A piece after the host has refused the request may find the connection gone.
    if (!client.SendApart(pieces)) {
      EXPECT_TRUE(row.closes) << "the host closed a connection it should have kept";
    }
    ExpectTheRowsVerdict(client, row);
  };
  const std::set<std::string> bytewise = {"a plain request", "a folded field", "a bare LF in a quoted extension",
                                          "a trailer Host", "HTTP/1.2", "an empty line before the request line"};
  for (const StrictnessRow& row : StrictnessRows()) {
    SCOPED_TRACE(row.name);
    const std::string& bytes = row.request;
    for (const std::size_t at : {std::size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE("split at " + std::to_string(at));
      sendApart(row, {bytes.substr(0, at), bytes.substr(at)});
    }
    if (bytewise.count(row.name) != 0) {
      SCOPED_TRACE("a byte at a time");
      std::vector<std::string> pieces;
      for (const char c : bytes) pieces.emplace_back(1, c);
      sendApart(row, pieces);
    }
  }
}

// A chunked body's trailer fields are dropped: none reaches the module, in
// any variable, whatever it would have said there.
TEST_F(HostTest, TrailerFieldsNeverReachTheModule) {
  StartHost();
  const std::string trailers =
      "Host: evil.example\r\nAuthorization: Basic ZXZpbDpldmls\r\nContent-Type: text/evil\r\n"
      "X-Trailer: t\r\nCookie: a=b\r\n";
  const auto request = [&](const std::string& query) {
    return "POST /scripts/tarvex.dll?" + query +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
           "4\r\nbody\r\n0\r\n" + trailers + "\r\n";
  };
  struct Case {
    std::string query;
    std::string body;
  };
  const Case cases[] = {
      {"var&HTTP_HOST", "value=127.0.0.1"},
      {"var&SERVER_NAME", "value=127.0.0.1"},
      {"var&CONTENT_TYPE", "value=text/plain"},
      {"var&HTTP_AUTHORIZATION", "missing errno=1413"},
      {"var&HTTP_X_TRAILER", "missing errno=1413"},
      {"var&HTTP_COOKIE", "missing errno=1413"},
      {"var&ALL_RAW", "value=Host: 127.0.0.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"},
      {"var&ALL_HTTP", "value=HTTP_HOST:127.0.0.1\nHTTP_CONTENT_TYPE:text/plain\nHTTP_TRANSFER_ENCODING:chunked\n"},
  };
  // One connection for them all: the connection goes on after each.
  RawConnection client(host_.Port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    ASSERT_TRUE(client.Send(request(c.query)));
    const std::optional<HttpReply> reply = client.Receive(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, c.body);
  }
  ASSERT_TRUE(client.Send(request("echo")));
  const std::optional<HttpReply> echo = client.Receive(10000);
  ASSERT_TRUE(echo);
  EXPECT_EQ(Field(echo->body, "body"), "body");
  EXPECT_EQ(Field(echo->body, "content_type"), "text/plain");
}

// An absolute target's authority stands for Host (which HTTP/1.1 still
// needs, and valid); a later HTTP/1 is served as HTTP/1.1.
TEST_F(HostTest, ReadsAbsoluteTargetsAndLaterVersionsAsHttp11Asks) {
  StartHost();
  struct Case {
    std::string request;
    std::string body;
  };
  const std::string absolute = "GET http://Example.org:81/scripts/tarvex.dll/more?var&";
  const Case cases[] = {
      {absolute + "HTTP_HOST HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "value=Example.org:81"},
      {absolute + "SERVER_NAME HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "value=Example.org"},
      {absolute + "ALL_RAW HTTP/1.1\r\nX-A: 1\r\nHost: 127.0.0.1\r\n\r\n", "value=X-A: 1\r\nHost: Example.org:81\r\n"},
      {absolute + "PATH_INFO HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "value=/more"},
      {absolute + "QUERY_STRING HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "value=var&QUERY_STRING"},
      {"GET http://example.org/scripts/tarvex.dll?var&ALL_RAW HTTP/1.0\r\n\r\n", "value=Host: example.org\r\n"},
      {"GET /scripts/tarvex.dll?var&SERVER_PROTOCOL HTTP/1.2\r\nHost: x\r\n\r\n", "value=HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    RawConnection client(host_.Port());
    ASSERT_TRUE(client.Send(c.request));
    const std::optional<HttpReply> reply = client.Receive(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, c.body);
  }
}

// One connection for each way of sending without end: each is answered at
// its limit and closed, and all of them together leave the host's memory
// within the limits for each connection and a few MiB. (Before these limits
// such a flood took the host past 9 GiB.)
TEST_F(HostTest, AFloodOfEndlessFramingStopsAtItsLimit) {
  constexpr std::size_t kMaxHeader = 8 * 1024;
  constexpr std::size_t kMaxBody = 64 * 1024;
  constexpr std::size_t kMaxChunkLine = 4 * 1024;
  constexpr std::size_t kMaxTrailer = 8 * 1024;
  StartHost({"--max-header", std::to_string(kMaxHeader), "--max-body", std::to_string(kMaxBody), "--max-chunk-line",
             std::to_string(kMaxChunkLine), "--max-trailer", std::to_string(kMaxTrailer)});
  const pid_t host = host_.ProgramPid();
  ASSERT_GT(host, 0) << "the host program's process is not found";
  const long residentBefore = ProcessMemoryKiB(host, "VmRSS");
  const long peakBefore = ProcessMemoryKiB(host, "VmHWM");
  ASSERT_GT(residentBefore, 0);

  const std::string chunked = "POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Flood {
    std::string name;
    std::string start;
    std::string repeated;
    int status;
  };
  const Flood floods[] = {
      {"an endless chunk-size line", chunked, "0", 413},
      {"an endless extension", chunked + "1;", "e", 413},
      {"an endless quoted extension", chunked + "1;a=\"", "q", 413},
      {"an endless trailer section", chunked + "0\r\n", "X-Trailer: t\r\n", 431},
      {"a quoted extension across lines", chunked + "1;a=\"", "q\r\n", 400},
      {"an endless head", "GET /scripts/tarvex.dll?echo HTTP/1.1\r\nX-Endless: ", "h", 431},
  };
  // Far more than any limit, and than what the sockets between can hold.
  constexpr std::size_t kFloodLimit = 256 * 1024 * 1024;
  struct Outcome {
    std::size_t sent = 0;
    std::optional<HttpReply> reply;
  };
  std::vector<Outcome> outcomes(std::size(floods));
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < std::size(floods); ++i) {
    senders.emplace_back([&, i] {
      RawConnection client(host_.Port());
      std::string block;
      while (block.size() < 16 * 1024) block += floods[i].repeated;
      if (!client.Send(floods[i].start)) return;
      outcomes[i].sent = client.Flood(block, kFloodLimit);
      outcomes[i].reply = client.Receive(10000);
    });
  }
  for (std::thread& sender : senders) sender.join();
  for (std::size_t i = 0; i < std::size(floods); ++i) {
    SCOPED_TRACE(floods[i].name);
    EXPECT_LT(outcomes[i].sent, kFloodLimit) << "never refused";
    ASSERT_TRUE(outcomes[i].reply) << "no answer";
    EXPECT_EQ(outcomes[i].reply->status, floods[i].status);
  }
  const long peakAfter = ProcessMemoryKiB(host, "VmHWM");
  const long perConnection = static_cast<long>(kMaxHeader + kMaxBody + kMaxChunkLine + kMaxTrailer) / 1024 + 16;
  const long allowed = residentBefore + perConnection * static_cast<long>(std::size(floods)) + 8 * 1024;
  std::printf("host resident memory: %ld KiB before the flood, peak %ld KiB before and %ld KiB after; bound %ld KiB\n",
              residentBefore, peakBefore, peakAfter, std::max(peakBefore, allowed));
  EXPECT_LE(peakAfter, std::max(peakBefore, allowed));
  EXPECT_EQ(Curl({Url("?echo")}).status, 200);
}

TEST_F(HostTest, OversizedHeadersAreRefused) {
  StartHost();
  const HttpReply reply = Curl({"-H", "X-Large: " + std::string(64 * 1024, 'h'), Url("?echo")});
  EXPECT_EQ(reply.status, 431);
  EXPECT_EQ(Curl({"-H", "X-Fits: " + std::string(8 * 1024, 'h'), Url("?echo")}).status, 200);
}

TEST_F(HostTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  StartHost();
  // curl says per transfer how many connections it had to open.
  const Finished curl =
      RunProgram({"curl", "-sS", "--max-time", "20", "-o", "/dev/null", "-o", "/dev/null", "-o", "/dev/null", "-o",
                  "/dev/null", "-w", "%{http_code}:%{num_connects}\n", Url("?echo"), Url("?statusonly&400+Bad+Request"),
                  host_.Origin() + "/elsewhere", Url("?Default&program=menu.htm")});
  EXPECT_EQ(curl.exitCode, 0) << curl.err;
  EXPECT_EQ(curl.out, "200:1\n400:0\n404:0\n200:0\n");

  RawConnection client(host_.Port());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(client.Send(Get("?echo&n=" + std::to_string(i))));
    const std::optional<HttpReply> reply = client.Receive(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Field(reply->body, "query"), "echo&n=" + std::to_string(i));
  }
  // Requests sent together are answered in order.
  ASSERT_TRUE(client.Send(Get("?echo&first") + Get("?echo&second")));
  for (const char* query : {"echo&first", "echo&second"}) {
    const std::optional<HttpReply> reply = client.Receive(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Field(reply->body, "query"), query);
  }
  // A client that asks for the connection to close gets that.
  ASSERT_TRUE(client.Send(Get("?echo", "Connection: close\r\n")));
  const std::optional<HttpReply> last = client.Receive(10000);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Header("Connection"), "close");
  EXPECT_TRUE(client.ClosedByServer(10000));
}

TEST_F(HostTest, AClientThatStopsSendingTimesOut) {
  StartHost({"--timeout", "1", "--head-timeout", "1", "--min-body-rate", "0"});
  RawConnection partial(host_.Port());
  ASSERT_TRUE(partial.Send("GET /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  RawConnection shortBody(host_.Port());
  ASSERT_TRUE(shortBody.Send("POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"));
  RawConnection silent(host_.Port());
  RawConnection idle(host_.Port());
  ASSERT_TRUE(idle.Send(Get("?echo")));
  ASSERT_TRUE(idle.Receive(10000));
  EXPECT_TRUE(partial.ClosedByServer(15000));
  EXPECT_TRUE(shortBody.ClosedByServer(15000));
  EXPECT_TRUE(silent.ClosedByServer(15000));
  EXPECT_TRUE(idle.ClosedByServer(15000));
  EXPECT_EQ(Curl({Url("?echo")}).status, 200);
}

// The head is due within --head-timeout of its first byte, however steadily
// its bytes come; a body must keep up --min-body-rate.
TEST_F(HostTest, ATricklingClientIsClosedAtItsDeadline) {
  StartHost({"--head-timeout", "1", "--timeout", "30", "--min-body-rate", "100"});
  RawConnection head(host_.Port());
  RawConnection body(host_.Port());
  ASSERT_TRUE(body.Send("POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n"));
  const std::string request = Get("?echo", "X-Pad: " + std::string(1000, 'p') + "\r\n");
  bool headClosed = false;
  bool bodyClosed = false;
  // A byte of each every 20 to 30 ms: the head would take 20 s, the body over 2000 s.
  for (std::size_t sent = 0; sent < request.size() && !(headClosed && bodyClosed); ++sent) {
    if (!headClosed) headClosed = !head.Send(request.substr(sent, 1)) || head.ClosedByServer(10);
    if (!bodyClosed) bodyClosed = !body.Send("x") || body.ClosedByServer(20);
  }
  EXPECT_TRUE(headClosed);
  EXPECT_TRUE(bodyClosed);
  EXPECT_EQ(Curl({Url("?echo")}).status, 200);
}

// A client that takes none of an answer larger than the sockets' buffers is
// closed when --timeout runs out, and its place within the limits is free
// again: a connection from its address is then served.
TEST_F(HostTest, AClientThatTakesNoneOfItsAnswerGivesUpItsPlaceAtTheTimeout) {
  StartHost({"--timeout", "1", "--max-per-client", "1"});
  RawConnection taking(host_.Port(), "127.0.0.2");
  ASSERT_TRUE(taking.Send(Get("?large&" + std::to_string(32 << 20))));
  ASSERT_TRUE(taking.Readable(10000));
  bool admitted = false;
  for (int i = 0; i < 1000 && !admitted; ++i) {
    RawConnection again(host_.Port(), "127.0.0.2");
    admitted = again.Send(Get("?echo")) && again.Receive(10000).value_or(HttpReply{}).status == 200;
    if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(admitted);
}

// At small limits: the connections past them get 503 and are closed at once,
// clients at other addresses are served meanwhile, and a place freed by a
// closed connection is taken again.
TEST_F(HostTest, ConnectionLimitsRefuseTheSurplusAtOnce) {
  StartHost({"--max-per-client", "2", "--max-connections", "3"});
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<RawConnection>(host_.Port(), "127.0.0.2"));
    ASSERT_TRUE(held.back()->Send(Get("?echo")));
    ASSERT_TRUE(held.back()->Receive(10000));
  }
  const auto refused = [&](const char* from) {
    RawConnection extra(host_.Port(), from);
    const std::optional<HttpReply> reply = extra.Receive(10000);
    return reply && reply->status == 503 && extra.ClosedByServer(10000);
  };
  EXPECT_TRUE(refused("127.0.0.2")) << "past the limit for one address";
  RawConnection other(host_.Port(), "127.0.0.3");
  ASSERT_TRUE(other.Send(Get("?echo")));
  const std::optional<HttpReply> served = other.Receive(10000);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_TRUE(refused("127.0.0.4")) << "past the limit in all";
  held.front()->Close();
  bool admitted = false;
  for (int i = 0; i < 500 && !admitted; ++i) {
    RawConnection again(host_.Port(), "127.0.0.2");
    admitted = again.Send(Get("?echo")) && again.Receive(10000).value_or(HttpReply{}).status == 200;
  }
  EXPECT_TRUE(admitted);
}

// With one I/O thread, a module call that blocks until told otherwise: the
// other connections are answered meanwhile, the call that releases it among them.
TEST_F(HostTest, AModuleCallThatBlocksHoldsUpNoOtherConnection) {
  StartHost({"--threads", "1"});
  RawConnection holding(host_.Port());
  ASSERT_TRUE(holding.Send(Get("?hold")));
  ASSERT_TRUE(AwaitHeld(1));
  for (int i = 0; i < 5; ++i) {
    const HttpReply reply = Curl({Url("?echo")});
    EXPECT_EQ(reply.status, 200);
  }
  EXPECT_EQ(Stat(Stats(), "held"), 1);
  EXPECT_EQ(Curl({Url("?release")}).status, 200);
  const std::optional<HttpReply> released = holding.Receive(10000);
  ASSERT_TRUE(released);
  EXPECT_EQ(released->body, "released\n");
}

TEST_F(HostTest, AClientLeavingMidResponseDoesNotDisturbOthers) {
  StartHost({"--threads", "4"});
  {
    RawConnection leaving(host_.Port());
    ASSERT_TRUE(leaving.Send(Get("?slow&400")));
  }
  RawConnection staying(host_.Port());
  ASSERT_TRUE(staying.Send(Get("?slow&400")));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Curl({Url("?echo")}).status, 200);
  const std::optional<HttpReply> stayed = staying.Receive(10000);
  ASSERT_TRUE(stayed);
  EXPECT_EQ(stayed->body, "slept\n");
  // The module was told of the client that left.
  int resets = 0;
  for (int i = 0; i < 100 && resets < 1; ++i) {
    resets = Stat(Stats(), "resets");
    if (resets < 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(resets, 1);
}

TEST_F(HostTest, CallsTheModuleOnSeveralThreadsAtOnce) {
  StartHost({"--threads", "4"});
  std::vector<std::string> arguments = {"--parallel", "--parallel-immediate", "--parallel-max", "4"};
  for (int i = 0; i < 4; ++i) {
    arguments.insert(arguments.end(), {"-o", "/dev/null", Url("?slow&400")});
  }
  arguments.insert(arguments.end(), {"-w", "%{http_code}\n"});
  arguments.insert(arguments.begin(), {"curl", "-sS", "--max-time", "20"});
  const Finished curl = RunProgram(arguments);
  EXPECT_EQ(curl.out, "200\n200\n200\n200\n") << curl.err;
  EXPECT_GE(Stat(Stats(), "peak"), 2);
}

TEST_F(HostTest, LogsEachRequestInTheCombinedLogFormat) {
  TempDir dir;
  const std::string log = (dir / "host.log").string();
  StartHost({}, {}, log);
  RawConnection client(host_.Port());
  std::vector<std::size_t> sizes;
  for (const std::string& request :
       {std::string("GET /scripts/tarvex.dll?echo&\"quote\"\xff HTTP/1.1\r\nHost: x\r\n"
                    "Referer: http://example.org/\r\nUser-Agent: agent \"7\"\\\tx\r\n\r\n"),
        std::string("GET /elsewhere HTTP/1.1\r\nHost: x\r\n\r\n"),
        std::string("GET /scripts/tarvex.dll HTTP/1.1\r\n\r\n")}) {
    ASSERT_TRUE(client.Send(request));
    const std::optional<HttpReply> reply = client.Receive(10000);
    ASSERT_TRUE(reply);
    sizes.push_back(reply->body.size());
  }
  EXPECT_TRUE(client.ClosedByServer(10000));
  client.Close();
  ASSERT_EQ(host_.Stop(SIGINT), 0);

  std::vector<std::string> requests;
  for (const std::string& line : Lines(ReadFile(log)))
    if (line.rfind("127.0.0.1 ", 0) == 0) requests.push_back(line);
  ASSERT_EQ(requests.size(), 3u) << ReadFile(log);
  const std::regex time(R"(\[[0-9]{2}/[A-Z][a-z]{2}/[0-9]{4}:[0-9]{2}:[0-9]{2}:[0-9]{2} \+0000\])");
  for (std::string& line : requests) {
    EXPECT_TRUE(std::regex_search(line, time)) << line;
    line = std::regex_replace(line, time, "[TIME]");
  }
  EXPECT_EQ(requests[0], "127.0.0.1 - - [TIME] \"GET /scripts/tarvex.dll?echo&\\\"quote\\\"\\xff HTTP/1.1\" 200 " +
                             std::to_string(sizes[0]) + " \"http://example.org/\" \"agent \\\"7\\\"\\\\\\x09x\"");
  EXPECT_EQ(requests[1],
            "127.0.0.1 - - [TIME] \"GET /elsewhere HTTP/1.1\" 404 " + std::to_string(sizes[1]) + " \"-\" \"-\"");
  EXPECT_EQ(requests[2], "127.0.0.1 - - [TIME] \"GET /scripts/tarvex.dll HTTP/1.1\" 400 " + std::to_string(sizes[2]) +
                             " \"-\" \"-\"");
}

TEST_F(HostTest, AnAccessLogFileNamesTheProxysClientAndIsReopenedForARotation) {
  TempDir dir;
  const std::string errors = (dir / "host.err").string();
  const std::filesystem::path log = dir / "access.log";
  // Wine's programs see this machine's root as drive Z:.
  std::string logArgument = log.string();
  if (WindowsHost()) {
    std::replace(logArgument.begin(), logArgument.end(), '/', '\\');
    logArgument = "Z:" + logArgument;
  }
  StartHost({"--access-log", logArgument, "--trusted-proxy", "127.0.0.1"}, {}, errors);
  // What a client claims comes first; the address nginx adds comes last.
  const std::string forwarded = "X-Forwarded-For: 192.0.2.1, 198.51.100.7\r\n";
  {
    RawConnection client(host_.Port());
    ASSERT_TRUE(client.Send(Get("?echo", forwarded)));
    ASSERT_TRUE(client.Receive(10000));
  }
  const auto requestLines = [](const std::filesystem::path& file) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(ReadFile(file.string())))
      if (line.find("\"GET /scripts/tarvex.dll") != std::string::npos) lines.push_back(line);
    return lines;
  };
  // The line is written once the answer has gone, so it may follow the
  // client's reading of the answer by a moment.
  const auto awaitLines = [&](const std::filesystem::path& file, std::size_t count) {
    for (int i = 0; i < 2000 && requestLines(file).size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return requestLines(file);
  };
  ASSERT_EQ(awaitLines(log, 1).size(), 1u) << ReadFile(log.string());
  EXPECT_EQ(requestLines(log)[0].rfind("198.51.100.7 - - [", 0), 0u) << requestLines(log)[0];

  if (!WindowsHost()) {
    // As logrotate does it: move the file away, then ask for a new one.
    const std::filesystem::path rotated = dir / "access.log.1";
    std::filesystem::rename(log, rotated);
    ASSERT_EQ(kill(host_.ProgramPid(), SIGUSR1), 0);
    for (int i = 0; i < 2000 && !std::filesystem::exists(log); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(log)) << "no new log after SIGUSR1";
    RawConnection client(host_.Port());
    ASSERT_TRUE(client.Send(Get("?echo")));
    ASSERT_TRUE(client.Receive(10000));
    client.Close();
    ASSERT_EQ(awaitLines(log, 1).size(), 1u) << ReadFile(log.string());
    EXPECT_EQ(requestLines(rotated).size(), 1u);
    // Without the header the peer is named, trusted or not.
    EXPECT_EQ(requestLines(log)[0].rfind("127.0.0.1 - - [", 0), 0u) << requestLines(log)[0];
  }
  // Wine passes SIGINT on to the Windows program as Ctrl-C.
  ASSERT_EQ(host_.Stop(SIGINT), 0);
  for (const std::string& line : Lines(ReadFile(errors)))
    EXPECT_EQ(line.find("\"GET "), std::string::npos) << "a request logged on standard error: " << line;
}

TEST_F(HostTest, ShutdownLetsARunningRequestFinishAndTakesNoNewConnections) {
  StartHost();
  RawConnection running(host_.Port());
  ASSERT_TRUE(running.Send(Get("?hold")));
  ASSERT_TRUE(AwaitHeld(1));
  // A request whose head is in is running too: it will release the other once its body is complete.
  RawConnection releasing(host_.Port());
  ASSERT_TRUE(releasing.SendApart({"POST /scripts/tarvex.dll?release HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n"}));
  RawConnection idle(host_.Port());
  ASSERT_TRUE(idle.Send(Get("?echo")));
  ASSERT_TRUE(idle.Receive(10000));
  ASSERT_EQ(kill(host_.Pid(), SIGINT), 0);
  // Idle connections go at once, and new ones are refused.
  EXPECT_TRUE(idle.ClosedByServer(10000));
  idle.Close();
  bool refused = false;
  for (int i = 0; i < 500 && !refused; ++i) refused = !RawConnection(host_.Port()).Connected();
  EXPECT_TRUE(refused);
  ASSERT_TRUE(releasing.Send("ok"));
  const std::optional<HttpReply> released = releasing.Receive(10000);
  ASSERT_TRUE(released);
  EXPECT_EQ(released->Header("Connection"), "close");
  const std::optional<HttpReply> reply = running.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "released\n");
  EXPECT_EQ(reply->Header("Connection"), "close");
  running.Close();
  releasing.Close();
  EXPECT_EQ(host_.Wait(), 0);
}

TEST_F(HostTest, ADrainThatRunsOutOrASecondSignalStopsAtOnceNamingTheCalls) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "a second signal" : "the drain runs out");
    TempDir dir;
    const std::string log = (dir / "host.log").string();
    HostProcess host;
    ASSERT_TRUE(host.Start({"--module", FixtureModule(), "--web-root", FixtureWebRoot(), "--quiet", "--drain",
                            second ? "600" : "1"},
                           {}, log));
    RawConnection running(host.Port());
    ASSERT_TRUE(running.Send(Get("?hold&x=1")));
    for (int i = 0; i < 2000 && Stat(Curl({host.Url() + "?stats"}).body, "held") != 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(kill(host.Pid(), SIGINT), 0);
    if (second) {
      // The second signal must come after the first has been taken.
      for (int i = 0; i < 2000 && RawConnection(host.Port()).Connected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(kill(host.Pid(), SIGINT), 0);
    }
    EXPECT_EQ(host.Wait(), 1);
    const std::string errors = ReadFile(log);
    EXPECT_NE(errors.find("stopping at once with these calls still running: GET /scripts/tarvex.dll?hold&x=1"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(second ? "a second stop signal" : "the drain time ran out"), std::string::npos) << errors;
  }
}

// Once new connections are refused, the host has begun to stop.
bool AwaitRefused(unsigned short port) {
  for (int i = 0; i < 2000; ++i) {
    if (!RawConnection(port).Connected()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Keep-alive clients that send their next request as soon as they have an
// answer: when the stop comes, many have a request on its way that the
// host has not read. Each connection ends with the end of the stream, after
// the answer being written if there is one; a reset would tell a client
// nothing of whether its request was served, and could destroy an answer.
TEST_F(HostTest, AStopUnderKeepAliveLoadResetsNoClient) {
  // Two threads for all of them, so that requests wait to be read.
  StartHost({"--threads", "2"});
  constexpr int kClients = 64;
  struct Outcome {
    int answers = 0;
    int wrong = 0;  // answers other than 200
    bool reset = false;
  };
  std::vector<Outcome> outcomes(kClients);
  std::mutex mutex;
  std::condition_variable changed;
  int answered = 0;  // clients with an answer
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      RawConnection client(host_.Port());
      Outcome& outcome = outcomes[i];
      while (client.Send(Get("?echo"))) {
        const std::optional<HttpReply> reply = client.Receive(20000);
        if (!reply) break;
        if (reply->status != 200) ++outcome.wrong;
        if (++outcome.answers == 1) {
          std::lock_guard<std::mutex> lock(mutex);
          ++answered;
          changed.notify_all();
        }
      }
      outcome.reset = client.WasReset();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return answered == kClients; }));
  }
  EXPECT_EQ(kill(host_.Pid(), SIGINT), 0);
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(host_.Wait(), 0);
  int resets = 0;
  for (const Outcome& outcome : outcomes) {
    resets += outcome.reset ? 1 : 0;
    EXPECT_EQ(outcome.wrong, 0);
  }
  EXPECT_EQ(resets, 0) << "of " << kClients << " clients";
}

// A connection the host took before the stop began, whose client has not
// yet sent its request, is no idle connection: its client connected to send
// one, and would not send it again, since it got nothing on a connection it
// never reused. The stop serves that request, then ends the connection.
TEST_F(HostTest, AStopServesTheFirstRequestOfAConnectionTakenBeforeIt) {
  // One connection per client: the 503 for a second one shows that the host
  // has taken the first. One thread accepts them in the order they came, and
  // the client has an address that nothing else of the test uses.
  StartHost({"--max-per-client", "1", "--threads", "1"});
  RawConnection taken(host_.Port(), "127.0.0.2");
  {
    RawConnection second(host_.Port(), "127.0.0.2");
    const std::optional<HttpReply> busy = second.Receive(10000);
    ASSERT_TRUE(busy);
    ASSERT_EQ(busy->status, 503);
  }
  ASSERT_EQ(kill(host_.Pid(), SIGINT), 0);
  ASSERT_TRUE(AwaitRefused(host_.Port()));
  ASSERT_TRUE(taken.Send(Get("?echo")));
  const std::optional<HttpReply> reply = taken.Receive(10000);
  ASSERT_TRUE(reply) << "the connection ended without an answer";
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->Header("Connection"), "close");
  EXPECT_TRUE(taken.ClosedByServer(10000));
  EXPECT_FALSE(taken.WasReset());
  taken.Close();
  EXPECT_EQ(host_.Wait(), 0);
}

// An answer larger than the sockets' buffers is still being written when
// the stop comes. A client that takes it gets the whole answer and then the
// end of the connection, though the answer was sent for a kept-alive one;
// from a client that takes none of it, the host closes the connection when
// the drain time runs out, long before --timeout would. Either way it exits
// 0, for no module call was left running.
TEST_F(HostTest, AnAnswerBeingWrittenAtAStopEndsWithinTheDrain) {
  constexpr std::size_t kSize = 32 << 20;
  for (const bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "the client takes the answer" : "the client takes none of it");
    TempDir dir;
    const std::string log = (dir / "host.log").string();
    HostProcess host;
    ASSERT_TRUE(host.Start({"--module", FixtureModule(), "--web-root", FixtureWebRoot(), "--quiet", "--drain", "2",
                            "--timeout", "60"},
                           {}, log));
    RawConnection client(host.Port());
    ASSERT_TRUE(client.Send(Get("?large&" + std::to_string(kSize))));
    // The answer has begun to come; the rest waits for room.
    ASSERT_TRUE(client.Readable(10000));
    ASSERT_EQ(kill(host.Pid(), SIGINT), 0);
    ASSERT_TRUE(AwaitRefused(host.Port()));
    if (takes) {
      const std::optional<HttpReply> reply = client.Receive(20000);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(reply->body.size(), kSize);
      EXPECT_TRUE(client.ClosedByServer(10000));
      EXPECT_FALSE(client.WasReset());
      client.Close();
    }
    EXPECT_EQ(host.Wait(), 0) << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("the drain time ran out; closing the connections still open") != std::string::npos,
              !takes)
        << ReadFile(log);
  }
}

// Once the thread of a connection's share and the stand-ins that
// --max-stand-ins allows are all inside calls, the connection waits for
// one of those calls to return. Here only the slow call could have freed
// a thread, so the fresh client's answer comes after the slow call's; had
// another thread stood in, it would have come at once.
TEST_F(HostTest, WithEveryThreadInACallARequestWaitsForOneToReturn) {
  struct Case {
    const char* standIns;
    bool holdFirst;  // a call that blocks takes the one stand-in first
  };
  const Case cases[] = {{"0", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standIns);
    HostProcess host;
    ASSERT_TRUE(host.Start({"--module", FixtureModule(), "--web-root", FixtureWebRoot(), "--quiet", "--threads", "1",
                            "--max-stand-ins", c.standIns}));
    std::optional<RawConnection> holding;
    if (c.holdFirst) {
      holding.emplace(host.Port());
      ASSERT_TRUE(holding->Send(Get("?hold")));
      bool held = false;
      for (int i = 0; i < 2000 && !held; ++i) {
        held = Stat(Curl({host.Url() + "?stats"}).body, "held") == 1;
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_TRUE(held);
    }
    RawConnection slow(host.Port());
    // Once the host has read the request, its call runs.
    ASSERT_TRUE(slow.SendApart({Get("?slow&300")}));
    RawConnection fresh(host.Port());
    ASSERT_TRUE(fresh.Send(Get(c.holdFirst ? "?release" : "?echo")));
    const std::optional<HttpReply> reply = fresh.Receive(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    const std::optional<HttpReply> slept = slow.Receive(0);
    ASSERT_TRUE(slept) << "the fresh client was answered while the slow call ran";
    EXPECT_EQ(slept->body, "slept\n");
    if (holding) {
      const std::optional<HttpReply> released = holding->Receive(10000);
      ASSERT_TRUE(released);
      EXPECT_EQ(released->body, "released\n");
    }
  }
}

// Many clients from one address hold no place a fresh client needs: a
// client at another address is answered within a second.
class HostLoadTest : public HostTest {
 protected:
  static void SetUpTestSuite() {
    // Each connection is a descriptor here too.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
    }
  }
  void OpenMany(std::size_t count, std::vector<std::unique_ptr<RawConnection>>* connections) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < count + 64) GTEST_SKIP() << "this process may open only " << files.rlim_cur << " files";
    for (std::size_t i = 0; i < count; ++i) {
      connections->push_back(std::make_unique<RawConnection>(host_.Port()));
      ASSERT_TRUE(connections->back()->Connected()) << i;
    }
  }
  void ExpectAFreshClientIsAnswered() {
    RawConnection fresh(host_.Port(), "127.0.0.2");
    ASSERT_TRUE(fresh.Send(Get("?echo")));
    const auto start = std::chrono::steady_clock::now();
    const std::optional<HttpReply> reply = fresh.Receive(1000);
    ASSERT_TRUE(reply) << "no answer within a second";
    EXPECT_EQ(reply->status, 200);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("a fresh client was answered in %lld ms\n", static_cast<long long>(waited.count()));
  }
};

TEST_F(HostLoadTest, ASlowlorisFromOneAddressLeavesRoomForOthers) {
  StartHost();
  std::vector<std::unique_ptr<RawConnection>> trickling;
  OpenMany(1100, &trickling);
  for (int round = 0; round < 2; ++round) {
    for (const auto& connection : trickling) connection->Send(round == 0 ? "GET /scripts/tarvex.dll?echo HTTP/1.1\r\n" : "X");
  }
  ExpectAFreshClientIsAnswered();
}

TEST_F(HostLoadTest, FiveThousandIdleConnectionsLeaveRoomForOthers) {
  StartHost();
  std::vector<std::unique_ptr<RawConnection>> idle;
  OpenMany(5000, &idle);
  ExpectAFreshClientIsAnswered();
}

TEST(HostStart, AWrongCommandLineIsStatus2) {
  std::vector<std::string> argv = HostCommand();
  argv.insert(argv.end(), {"--threads", "0"});
  const Finished run = RunProgram(argv);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--threads"), std::string::npos);
}

TEST(HostStart, HelpExplainsTheOptions) {
  std::vector<std::string> argv = HostCommand();
  argv.push_back("--help");
  const Finished run = RunProgram(argv);
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--listen", "--web-root", "--module", "--url", "--threads", "--max-stand-ins",
                             "--max-body", "--max-header", "--max-chunk-line", "--max-trailer",
                             "--timeout", "--head-timeout", "--min-body-rate", "--max-connections",
                             "--max-per-client", "--drain", "--quiet"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(run.out.find(option), std::string::npos);
  }
}

// --- The Linux host alone --------------------------------------------------

class PosixHostTest : public HostTest {};

TEST_F(PosixHostTest, AModuleThatThrowsGets500) {
  StartHost();
  const HttpReply reply = Curl({Url("?throw")});
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find("500 Internal Server Error"), std::string::npos);
  EXPECT_EQ(Curl({Url("?echo")}).status, 200);
}

// The .reg file is there while the module loads and gone once it has.
TEST_F(PosixHostTest, RemovesTheRegistryFileOnceTheModuleHasLoaded) {
  TempDir dir;
  StartHost({}, {"TMPDIR=" + dir.Path().string()});
  const HttpReply reply = Curl({Url("?registry")});
  ASSERT_EQ(reply.status, 200);
  const std::filesystem::path file = Field(reply.body, "file");
  EXPECT_EQ(file.parent_path(), dir.Path());
  EXPECT_EQ(file.extension(), ".reg");
  EXPECT_EQ(Field(reply.body, "value"), ServedWebRoot() + ",,201");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "the host removes the file it wrote";
}

TEST_F(PosixHostTest, KeepsARegistryFileTheUserNamed) {
  TempDir dir;
  const std::string own = (dir / "own.reg").string();
  const std::string text =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots]\n"
      "\"/\"=\"/srv/own,,201\"\n";
  std::ofstream(own) << text;
  StartHost({}, {"TARVEX_REGISTRY=" + own});
  const HttpReply reply = Curl({Url("?registry")});
  EXPECT_EQ(Field(reply.body, "file"), own);
  EXPECT_EQ(Field(reply.body, "value"), "/srv/own,,201");
  EXPECT_EQ(host_.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(own), text);
}

TEST_F(PosixHostTest, StopsCleanlyOnSigtermSigintAndSighupLeavingNoFileBehind) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const std::string log = (dir / "terminate.log").string();
    HostProcess host;
    ASSERT_TRUE(host.Start({"--module", FixtureModule(), "--web-root", FixtureWebRoot(), "--quiet"},
                           {"FIXTURE_TERMINATE_LOG=" + log, "TMPDIR=" + dir.Path().string()}));
    EXPECT_EQ(Curl({host.Url() + "?echo"}).status, 200);
    EXPECT_EQ(host.Stop(signal), 0);
    // TerminateExtension ran once, told that the module must go.
    EXPECT_EQ(ReadFile(log), "2\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{log});
  }
}

TEST(PosixHostStart, FailsWithOneLineAndStatus1) {
  const std::string module = FromEnvironment("TARVEX_FIXTURE_MODULE");
  const std::string webRoot = FromEnvironment("TARVEX_FIXTURE_WEB_ROOT");
  TempDir dir;
  for (const std::string& name : {std::string("a,b"), std::string("line\nbreak"), std::string(240, 'l')})
    std::filesystem::create_directories(dir / name);
  // A port that is taken for as long as the test runs.
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string takenPort = std::to_string(ntohs(address.sin_port));

  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string mention;
  };
  const Case cases[] = {
      {{"--module", "/nonexistent/tarvex.so"}, {}, "cannot load the module /nonexistent/tarvex.so"},
      {{"--module", FromEnvironment("TARVEX_INCOMPLETE_MODULE")}, {}, "lacks HttpExtensionProc TerminateExtension"},
      {{"--module", module}, {"FIXTURE_REFUSE_LOAD=1"}, "GetExtensionVersion failed"},
      {{"--module", module, "--web-root", module}, {}, "is not a directory"},
      {{"--module", module, "--web-root", "/nonexistent/www"}, {}, "the web root /nonexistent/www is not a directory"},
      {{"--module", module, "--web-root", (dir / "a,b").string()}, {}, "contains a ','"},
      {{"--module", module, "--web-root", (dir / "line\nbreak").string()}, {}, "contains a control character"},
      {{"--module", module, "--web-root", (dir / std::string(240, 'l')).string()}, {}, "longer than the module can read"},
      {{"--module", module, "--listen", "127.0.0.1:" + takenPort}, {}, takenPort + ": the port is in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mention);
    std::vector<std::string> argv = HostCommand();
    argv.insert(argv.end(), {"--listen", "127.0.0.1:0", "--web-root", webRoot});
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Finished run = RunProgram(argv, "", c.environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  close(taken);
}

}  // namespace
}  // namespace tarvex::host::test
