// tarvex-host started for real, with the fixture module, and driven over HTTP.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/host/http_client.h"

namespace tarvex::host::test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

class HostTest : public ::testing::Test {
 protected:
  static std::string Module() { return FromEnvironment("TARVEX_FIXTURE_MODULE"); }
  static std::string WebRoot() { return FromEnvironment("TARVEX_FIXTURE_WEB_ROOT"); }

  void StartHost(const std::vector<std::string>& extra = {}, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> arguments = {"--module", Module(), "--web-root", WebRoot(), "--quiet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ASSERT_TRUE(host_.Start(arguments, environment)) << "printed: " << host_.Output();
  }
  std::string Url(const std::string& rest = "") const { return host_.Url() + rest; }
  std::string Stats() { return Curl({Url("?stats")}).body; }

  HostProcess host_;
};

TEST_F(HostTest, PrintsTheUrlItServes) {
  StartHost();
  EXPECT_EQ(host_.Output(), "tarvex-host serving " + host_.Url() + "\n");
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
  }
  const HttpReply headers = Curl({Url("?headers")});
  EXPECT_EQ(headers.Header("X-Kept"), "1");
  EXPECT_EQ(headers.Header("X-Fixture"), std::nullopt);
  const HttpReply live = Curl({Url("?live")});
  EXPECT_EQ(live.Header("X-Fixture"), "yes");
}

TEST_F(HostTest, AModuleThatFailsWithoutAnsweringGets500) {
  StartHost();
  for (const std::string query : {"nothing", "throw", "badstatus"}) {
    SCOPED_TRACE(query);
    const HttpReply reply = Curl({Url("?" + query)});
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("500 Internal Server Error"), std::string::npos);
  }
  // The host is still there for the next request.
  EXPECT_EQ(Curl({Url("?echo")}).status, 200);
}

TEST_F(HostTest, PublishesTheWebRootInTheRegistryFile) {
  StartHost();
  const HttpReply reply = Curl({Url("?registry")});
  ASSERT_EQ(reply.status, 200);
  const std::string path = Field(reply.body, "path");
  EXPECT_EQ(std::filesystem::path(path).extension(), ".reg");
  const std::string root = std::filesystem::canonical(WebRoot()).string();
  EXPECT_NE(reply.body.find("\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\"
                            "Virtual Roots]\n\"/\"=\"" +
                            root + ",,201\"\n"),
            std::string::npos)
      << reply.body;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(host_.Stop(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the host removes the file it wrote";
}

TEST_F(HostTest, KeepsARegistryFileTheUserNamed) {
  TempDir dir;
  const std::string own = (dir / "own.reg").string();
  std::ofstream(own) << "REGEDIT4\n";
  StartHost({}, {"TARVEX_REGISTRY=" + own});
  const HttpReply reply = Curl({Url("?registry")});
  EXPECT_EQ(Field(reply.body, "path"), own);
  EXPECT_EQ(host_.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(own), "REGEDIT4\n");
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

TEST_F(HostTest, APostBodySplitOverSeveralWritesArrivesWhole) {
  StartHost();
  RawConnection client(host_.Port());
  ASSERT_TRUE(client.Connected());
  const std::string body = "Default&program=menu.htm&padding=" + std::string(150, 'p');
  const std::vector<std::string> pieces = {
      "POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n",
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
      body.substr(0, 10),
      body.substr(10, 1),
      body.substr(11, 100),
      body.substr(111)};
  for (const std::string& piece : pieces) {
    ASSERT_TRUE(client.Send(piece));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  const std::optional<HttpReply> reply = client.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(Field(reply->body, "total"), std::to_string(body.size()));
  EXPECT_EQ(Field(reply->body, "body"), body);
}

TEST_F(HostTest, AChunkedBodyIsCountedWhole) {
  StartHost();
  RawConnection client(host_.Port());
  ASSERT_TRUE(
      client.Send("POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n"));
  ASSERT_TRUE(client.Send("5\r\nhello\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(client.Send("7\r\n, world\r\n0\r\n\r\n"));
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
  }
  EXPECT_EQ(Curl({"-d", "x=1", host_.Origin() + "/other"}).status, 404);
  EXPECT_EQ(Stat(Stats(), "calls"), before + 1);
  // The module's URL is matched without regard to case, as on Windows.
  EXPECT_EQ(Curl({host_.Origin() + "/SCRIPTS/Tarvex.DLL?echo"}).status, 200);
}

TEST_F(HostTest, OversizedHeadersAreRefused) {
  StartHost();
  const HttpReply reply = Curl({"-H", "X-Large: " + std::string(64 * 1024, 'h'), Url("?echo")});
  EXPECT_TRUE(reply.status == 431 || reply.status == 400) << reply.status;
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
    ASSERT_TRUE(
        client.Send("GET /scripts/tarvex.dll?echo&n=" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::optional<HttpReply> reply = client.Receive(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Field(reply->body, "query"), "echo&n=" + std::to_string(i));
  }
  // A client that asks for the connection to close gets that.
  ASSERT_TRUE(client.Send("GET /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  ASSERT_TRUE(client.Receive(10000));
  EXPECT_TRUE(client.ClosedByServer(10000));
}

TEST_F(HostTest, AClientThatStopsSendingTimesOut) {
  StartHost({"--timeout", "1"});
  RawConnection partial(host_.Port());
  ASSERT_TRUE(partial.Send("GET /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  RawConnection shortBody(host_.Port());
  ASSERT_TRUE(shortBody.Send("POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"));
  RawConnection silent(host_.Port());
  EXPECT_TRUE(partial.ClosedByServer(15000));
  EXPECT_TRUE(shortBody.ClosedByServer(15000));
  EXPECT_TRUE(silent.ClosedByServer(15000));
  EXPECT_EQ(Curl({Url("?echo")}).status, 200);
}

TEST_F(HostTest, AClientLeavingMidResponseDoesNotDisturbOthers) {
  StartHost({"--threads", "4"});
  {
    RawConnection leaving(host_.Port());
    ASSERT_TRUE(leaving.Send("GET /scripts/tarvex.dll?slow&400 HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  RawConnection staying(host_.Port());
  ASSERT_TRUE(staying.Send("GET /scripts/tarvex.dll?slow&400 HTTP/1.1\r\nHost: x\r\n\r\n"));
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

TEST_F(HostTest, StopsCleanlyOnSigtermAndSigint) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const std::string log = (dir / "terminate.log").string();
    HostProcess host;
    ASSERT_TRUE(
        host.Start({"--module", Module(), "--web-root", WebRoot(), "--quiet"}, {"FIXTURE_TERMINATE_LOG=" + log}));
    EXPECT_EQ(Curl({host.Url() + "?echo"}).status, 200);
    EXPECT_EQ(host.Stop(signal), 0);
    // TerminateExtension ran once, told that the module must go.
    EXPECT_EQ(ReadFile(log), "2\n");
  }
}

TEST_F(HostTest, ShutdownLetsARunningRequestFinishAndTakesNoNewConnections) {
  StartHost();
  RawConnection running(host_.Port());
  ASSERT_TRUE(running.Send("GET /scripts/tarvex.dll?slow&1500 HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(host_.Pid(), SIGTERM), 0);
  // Refused while the slow request still runs.
  bool refused = false;
  for (int i = 0; i < 50 && !refused; ++i) {
    refused = !RawConnection(host_.Port()).Connected();
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(refused);
  const std::optional<HttpReply> reply = running.Receive(10000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "slept\n");
  EXPECT_EQ(reply->Header("Connection"), "close");
  EXPECT_EQ(host_.Wait(), 0);
}

TEST(HostStart, FailsWithOneLineAndStatus1) {
  const std::string module = FromEnvironment("TARVEX_FIXTURE_MODULE");
  const std::string webRoot = FromEnvironment("TARVEX_FIXTURE_WEB_ROOT");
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
      {{"--module", module, "--listen", "127.0.0.1:" + takenPort}, {}, takenPort + ": the port is in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mention);
    std::vector<std::string> argv = {HostProgram(), "--listen", "127.0.0.1:0", "--web-root", webRoot};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Finished run = RunProgram(argv, "", c.environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  close(taken);
}

TEST(HostStart, AWrongCommandLineIsStatus2) {
  const Finished run = RunProgram({HostProgram(), "--threads", "0"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--threads"), std::string::npos);
}

TEST(HostStart, HelpExplainsTheOptions) {
  const Finished run = RunProgram({HostProgram(), "--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--listen", "--web-root", "--module", "--url", "--threads", "--max-body", "--quiet"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(run.out.find(option), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvex::host::test
