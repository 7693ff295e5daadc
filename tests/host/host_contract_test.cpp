// One host contract holds for three hosts: the same requests, sent with
// curl, must get the same answers from tarvex-host serving tarvex.so, from
// tarvex-host.exe serving TARVEX.dll under Wine, and from Apache httpd's
// mod_isapi serving TARVEX.dll under Wine as the Apache guide configures it.
// A row says where a host answers otherwise by design, and what it does.
// Which host runs is told by the environment (see CMakeLists.txt); the run
// of mod_isapi is skipped, and says so, where httpd's tree is absent.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/apache_process.h"
#include "tests/host/host_process.h"
#include "tests/host/http_client.h"

namespace tarvex::host::test {
namespace {

namespace fs = std::filesystem;

// The exit status that tells CTest the run was skipped.
constexpr int kSkipped = 77;

enum class HostKind { kTarvexHost, kTarvexHostExe, kModIsapi };

const char* HostName(HostKind kind) {
  switch (kind) {
    case HostKind::kTarvexHost: return "tarvex-host";
    case HostKind::kTarvexHostExe: return "tarvex-host.exe";
    case HostKind::kModIsapi: return "mod_isapi";
  }
  return "?";
}

// How the end of the body is shown on the wire.
enum class Framing {
  kLength,   // Content-Length
  kChunked,  // Transfer-Encoding: chunked
  kClose,    // neither: the body ends with the connection
};

struct Body {
  enum class Kind {
    kBytes,       // exactly these bytes
    kRecord,      // a program record that decodes to this text
    kServerPage,  // the server's own page, which shows nothing of the script
  } kind;
  std::string text;
};
Body Bytes(std::string text) { return {Body::Kind::kBytes, std::move(text)}; }
Body Record(std::string text) { return {Body::Kind::kRecord, std::move(text)}; }
Body ServerPage() { return {Body::Kind::kServerPage, ""}; }

struct Answer {
  int status;
  std::optional<std::string> contentType;  // none: no Content-Type field
  Body body;
  Framing framing;
  bool closes = false;  // "Connection: close": the server ends the connection after it
};

// A host's answer where it differs from the row's by design.
struct Difference {
  HostKind host;
  Answer answer;
  const char* why;
};

struct Request {
  std::string method;
  std::string target;                // path and query below the server's origin
  std::string body = std::string();  // sent for a POST, as a form
  bool http10 = false;
};

struct Row {
  const char* name;
  Request request;
  Answer answer;
  std::vector<Difference> differences;
};

// What a failing row is shown as.
void PrintTo(const Row& row, std::ostream* out) { *out << "the row \"" << row.name << "\""; }

const std::string kModule = "/scripts/tarvex.dll";
const std::string kBadRequestPage =
    "<HEAD><TITLE>HTTP Error 400</TITLE></HEAD><BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this "
    "server didn't understand.<br>Request: Default\r\n</body></html>";
const std::string kNoQueryPage =
    "<HEAD><TITLE>HTTP Error 400</TITLE></HEAD><BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this "
    "server didn't understand.<br>Request: \r\n</body></html>";
const std::string kNotImplementedPage =
    "<HEAD><TITLE>HTTP Error 501</TITLE></HEAD><BODY><H1>NOT IMPLEMENTED</H1>The server is unable to perform the "
    "method <b>Other</b> at this time.</BODY>\r\n</body></html>";
// A form of 64 KiB: more than either host hands over in lpbData (48 KiB), so
// the rest comes through ReadClient. The blanks at its end are trimmed.
const std::string kLongForm = "program=menu.htm" + std::string(64 * 1024 - 16, ' ');

Difference Chunked(const Answer& answer) {
  Answer chunked = answer;
  chunked.framing = Framing::kChunked;
  return {HostKind::kModIsapi, chunked, "Apache sends an answer that has no Content-Length in chunks"};
}

Difference ChunkedThenClosed(const Answer& answer) {
  Answer chunked = answer;
  chunked.framing = Framing::kChunked;
  chunked.closes = true;
  return {HostKind::kModIsapi, chunked,
          "Apache sends an answer that has no Content-Length in chunks, and closes the connection after a 400 or "
          "501"};
}

std::vector<Row> Rows() {
  const Answer menu{200, "application/live", Record("Menu/Main"), Framing::kLength};
  const Answer level{200, "application/live", Record("Levels/Second Floor"), Framing::kLength};
  const Answer noAttribute{200, "application/live", Record("Not Found!!! ==> Pattern1: program=\""), Framing::kLength};
  const Answer empty{200, std::nullopt, Bytes(""), Framing::kLength};
  const Answer badRequest{400, "text/html", Bytes(kBadRequestPage), Framing::kLength};
  const Answer noQuery{400, "text/html", Bytes(kNoQueryPage), Framing::kLength};
  const Answer notImplemented{501, "text/html", Bytes(kNotImplementedPage), Framing::kLength};
  const Answer refusedByApache{500, std::nullopt, Bytes(""), Framing::kLength, true};
  return {
      {"a script's record", {"GET", kModule + "?Default&program=menu.htm"}, menu, {Chunked(menu)}},
      {"a script in a subfolder, named with /",
       {"GET", kModule + "?Default&program=sub/level.htm"},
       level,
       {Chunked(level)}},
      {"a script in a subfolder, named with \\",
       {"GET", kModule + "?Default&program=sub%5Clevel.htm"},
       level,
       {Chunked(level)}},
      {"a script without the attribute",
       {"GET", kModule + "?Default&program=plain.htm"},
       noAttribute,
       {Chunked(noAttribute)}},
      {"the URL in upper case", {"GET", "/SCRIPTS/TARVEX.DLL?Default&program=MENU.HTM"}, menu, {Chunked(menu)}},
      {"a form by POST", {"POST", kModule + "?Default", "program=menu.htm"}, menu, {Chunked(menu)}},
      {"a form of 64 KiB by POST, its end through ReadClient",
       {"POST", kModule + "?Default", kLongForm},
       menu,
       {Chunked(menu)}},
      {"by HTTP/1.0",
       {"GET", kModule + "?Default&program=menu.htm", "", true},
       menu,
       {{HostKind::kModIsapi,
         {200, "application/live", Record("Menu/Main"), Framing::kClose, true},
         "HTTP/1.0 has no chunks: Apache ends the body by closing the connection"}}},
      {"a missing script", {"GET", kModule + "?Default&program=missing.htm"}, empty, {}},
      {"a path that climbs out of the scripts folder",
       {"GET", kModule + "?Default&program=..%5Csecret.htm"},
       empty,
       {}},
      {"an argument the command does not declare", {"GET", kModule + "?Default&x=1"}, badRequest,
       {ChunkedThenClosed(badRequest)}},
      {"no query", {"GET", kModule}, noQuery, {ChunkedThenClosed(noQuery)}},
      {"an unknown command, by POST",
       {"POST", kModule + "?Other", "program=menu.htm"},
       notImplemented,
       {ChunkedThenClosed(notImplemented)}},
      {"HEAD",
       {"HEAD", kModule + "?Default&program=menu.htm"},
       empty,
       {{HostKind::kModIsapi,
         {500, std::nullopt, Bytes(""), Framing::kClose, true},
         "TARVEX.dll answers GET and POST and reports any other method to the server as failed "
         "(HSE_STATUS_ERROR), which Apache turns into its 500; tarvex-host sends the empty answer"}}},
      {"another method: PUT",
       {"PUT", kModule + "?Default&program=menu.htm"},
       empty,
       {{HostKind::kModIsapi, refusedByApache,
         "as for HEAD: the request reported as failed becomes Apache's 500"}}},
      {"a script fetched as a file",
       {"GET", "/scripts/menu.htm"},
       {404, "text/html; charset=us-ascii", ServerPage(), Framing::kLength},
       {{HostKind::kModIsapi,
         {403, "text/html; charset=iso-8859-1", ServerPage(), Framing::kLength},
         "Apache would send the file; the guide's configuration lets nothing but TARVEX.dll be reached in "
         "the scripts folder"}}},
  };
}

// ------------------------------------------------------------ the host

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

HostKind HostUnderTest() {
  if (Environment("TARVEX_CONTRACT_HOST") == "mod_isapi") return HostKind::kModIsapi;
  return WindowsHost() ? HostKind::kTarvexHostExe : HostKind::kTarvexHost;
}

fs::path Work() { return FromEnvironment("TARVEX_CONTRACT_WORK"); }

// The web root every host serves: the fixture's scripts, and beside the
// scripts folder a script that a path climbing out of it would reach.
fs::path LayOutWebRoot() {
  const fs::path root = Work() / "www";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(root);
  fs::copy(FromEnvironment("TARVEX_CONTRACT_SCRIPTS"), root / "scripts", fs::copy_options::recursive);
  std::ofstream(root / "secret.htm") << "<p program=\"outside the scripts folder\">\n";
  return root;
}

// The one host of this run, started before the first row and stopped after
// the last. Its origin is what the rows are sent to.
class ContractHost : public ::testing::Environment {
 public:
  static std::string origin;

  void SetUp() override {
    const HostKind kind = HostUnderTest();
    // What the run lays out is removed first: never anywhere but where it was told.
    ASSERT_TRUE(Work().is_absolute()) << "TARVEX_CONTRACT_WORK names no absolute directory";
    const fs::path webRoot = LayOutWebRoot();
    if (kind == HostKind::kModIsapi) {
      ApacheSetup setup;
      setup.tree = FromEnvironment("TARVEX_APACHE_TREE");
      setup.work = Work();
      setup.guide = FromEnvironment("TARVEX_APACHE_GUIDE");
      setup.baseConf = FromEnvironment("TARVEX_APACHE_BASE_CONF");
      setup.module = FromEnvironment("TARVEX_APACHE_MODULE");
      setup.webRoot = webRoot;
      setup.wine = FromEnvironment("TARVEX_WINE");
      setup.wineserver = FromEnvironment("TARVEX_WINESERVER");
      apache_ = std::make_unique<ApacheProcess>();
      std::string error;
      ASSERT_TRUE(apache_->Start(setup, &error)) << error;
      origin = apache_->Origin();
    } else {
      const std::string served = kind == HostKind::kTarvexHostExe ? WindowsPath(webRoot) : webRoot.string();
      tarvexHost_ = std::make_unique<HostProcess>();
      ASSERT_TRUE(tarvexHost_->Start({"--module", FromEnvironment("TARVEX_MODULE"), "--web-root", served, "--quiet"}))
          << tarvexHost_->Output();
      origin = tarvexHost_->Origin();
    }
  }

  void TearDown() override {
    if (tarvexHost_) {
      EXPECT_EQ(tarvexHost_->Stop(SIGINT), 0);
    }
    if (apache_) {
      apache_->Stop();
      CheckErrorLog(apache_->ErrorLog());
      CheckAccessLog(apache_->AccessLog());
    }
  }

 private:
  // mod_isapi logs every ServerSupportFunction request it does not support
  // (ISAPILogNotSupported On), and the parser of the header block its
  // complaints about one that is not whole. A request the module reports as
  // failed gets a warning line, as the Apache guide says.
  static void CheckErrorLog(const std::string& log) {
    static const std::regex kUnsupported("AH0(2112|2114|267[1-9]|268[01]|2986)");
    std::smatch match;
    EXPECT_FALSE(std::regex_search(log, match, kUnsupported)) << "mod_isapi logged " << match.str() << ":\n" << log;
    for (const char* complaint : {"Premature end of script headers", "End of script output before headers",
                                  "malformed header"})
      EXPECT_EQ(log.find(complaint), std::string::npos) << log;
    EXPECT_NE(log.find("AH02115: HSE_STATUS_ERROR result from HttpExtensionProc()"), std::string::npos) << log;
  }

  // What the Apache guide says of the access log: an error page of the
  // module's is logged with the status 500 the module reported, the empty
  // answer as 200 without bytes.
  static void CheckAccessLog(const std::string& log) {
    EXPECT_NE(log.find("\"GET " + kModule + "?Default&x=1 HTTP/1.1\" 500 "), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET " + kModule + "?Default&program=missing.htm HTTP/1.1\" 200 -"), std::string::npos)
        << log;
  }

  std::unique_ptr<HostProcess> tarvexHost_;
  std::unique_ptr<ApacheProcess> apache_;
};
std::string ContractHost::origin;

// ------------------------------------------------------------ the rows

HttpReply Send(const Request& request) {
  std::vector<std::string> arguments;
  if (request.http10) arguments.push_back("--http1.0");
  if (request.method == "HEAD") {
    arguments.push_back("--head");
  } else if (request.method != "GET" && request.method != "POST") {
    arguments.insert(arguments.end(), {"--request", request.method});
  }
  if (request.method == "POST") {
    const fs::path form = Work() / "form";
    std::ofstream(form, std::ios::binary | std::ios::trunc) << request.body;
    arguments.insert(arguments.end(), {"--data-binary", "@" + form.string()});
  }
  // curl would read the target's path as a pattern: [ ] { } are literal here.
  arguments.insert(arguments.end(), {"--globoff", ContractHost::origin + request.target});
  return Curl(arguments);
}

Framing FramingOf(const HttpReply& reply) {
  if (reply.Header("Transfer-Encoding") == std::string("chunked")) return Framing::kChunked;
  if (reply.Header("Content-Length")) return Framing::kLength;
  return Framing::kClose;
}

const char* FramingName(Framing framing) {
  switch (framing) {
    case Framing::kLength: return "Content-Length";
    case Framing::kChunked: return "chunked";
    case Framing::kClose: return "ended by closing";
  }
  return "?";
}

std::string Decoded(const std::string& record) {
  const Finished decoded = RunProgram({FromEnvironment("TARVEX_RECORD_PROGRAM"), "decode"}, record);
  if (decoded.exitCode != 0) return "<not a record: " + decoded.err + ">";
  std::string text = decoded.out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class HostContract : public ::testing::TestWithParam<Row> {};

TEST_P(HostContract, AnswersAsTheRowSays) {
  const Row& row = GetParam();
  const HostKind host = HostUnderTest();
  Answer expected = row.answer;
  for (const Difference& difference : row.differences) {
    if (difference.host != host) continue;
    expected = difference.answer;
    std::printf("%s differs by design: %s\n", HostName(host), difference.why);
  }
  const HttpReply reply = Send(row.request);
  SCOPED_TRACE(std::string(HostName(host)) + ", " + row.request.method + " " + row.request.target);
  EXPECT_EQ(reply.status, expected.status);
  EXPECT_EQ(reply.Header("Content-Type"), expected.contentType);
  EXPECT_STREQ(FramingName(FramingOf(reply)), FramingName(expected.framing));
  EXPECT_EQ(reply.Header("Connection") == std::string("close"), expected.closes);
  if (expected.framing == Framing::kLength) {
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.body.size()));
  }
  switch (expected.body.kind) {
    case Body::Kind::kBytes:
      EXPECT_EQ(reply.body, expected.body.text);
      break;
    case Body::Kind::kRecord:
      EXPECT_EQ(Decoded(reply.body), expected.body.text);
      break;
    case Body::Kind::kServerPage:
      EXPECT_NE(reply.body, "");
      EXPECT_EQ(reply.body.find("program="), std::string::npos) << reply.body;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostContract, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                           std::string name;
                           for (const char c : std::string(row.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return std::to_string(row.index) + "_" + name;
                         });

}  // namespace
}  // namespace tarvex::host::test

int main(int argc, char** argv) {
  using namespace tarvex::host::test;
  ::testing::InitGoogleTest(&argc, argv);
  if (HostUnderTest() == HostKind::kModIsapi) {
    const std::filesystem::path tree = Environment("TARVEX_APACHE_TREE");
    if (tree.empty() || !std::filesystem::is_directory(tree)) {
      std::printf("No Apache httpd tree at %s (../shared/hosts beside the source tree): the run through mod_isapi "
                  "is skipped.\n",
                  tree.empty() ? "(none named)" : tree.c_str());
      return kSkipped;
    }
  }
  ::testing::AddGlobalTestEnvironment(new ContractHost);
  return RUN_ALL_TESTS();
}
