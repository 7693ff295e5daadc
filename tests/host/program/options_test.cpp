#include "host/program/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvex::host {
namespace {

ParsedOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tarvex-host");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, DefaultsServeTheExampleWebRootWithTheModuleBesideTheProgram) {
  const ParsedOptions parsed = Parse({});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const Options& options = *parsed.options;
  EXPECT_EQ(options.listenHost, "127.0.0.1");
  EXPECT_EQ(options.listenPort, 8080);
  EXPECT_EQ(options.mountUrl, "/scripts/tarvex.dll");
  EXPECT_EQ(options.maxBody, 1024u * 1024u);
  EXPECT_EQ(options.timeoutSeconds, 30u);
  EXPECT_EQ(options.maxHeader, 32u * 1024u);
  EXPECT_EQ(options.maxChunkLine, 4u * 1024u);
  EXPECT_EQ(options.maxTrailer, 8u * 1024u);
  EXPECT_EQ(options.headTimeoutSeconds, 10u);
  EXPECT_EQ(options.minBodyRate, 1024u);
  EXPECT_EQ(options.maxConnections, 4096u);
  EXPECT_EQ(options.maxPerClient, 256u);
  EXPECT_EQ(options.drainSeconds, 10u);
  EXPECT_GE(options.threads, 1u);
  EXPECT_EQ(options.maxStandIns, 256u);
  EXPECT_FALSE(options.quiet);
  EXPECT_FALSE(options.help);
  const std::string webRootEnd = "examples/www";
  ASSERT_GE(options.webRoot.size(), webRootEnd.size());
  EXPECT_EQ(options.webRoot.substr(options.webRoot.size() - webRootEnd.size()), webRootEnd);
  // Beside the running program: here, the test program.
  const std::string moduleEnd = "/tarvex.so";
  ASSERT_GT(options.modulePath.size(), moduleEnd.size());
  EXPECT_EQ(options.modulePath.substr(options.modulePath.size() - moduleEnd.size()), moduleEnd);
  EXPECT_EQ(options.modulePath.front(), '/');
}

TEST(Options, AcceptsEachOption) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
  };
  const Case cases[] = {
      {{"--listen", "0.0.0.0:9000"},
       [](const Options& o) {
         EXPECT_EQ(o.listenHost, "0.0.0.0");
         EXPECT_EQ(o.listenPort, 9000);
       }},
      {{"--listen=127.0.0.1:0"}, [](const Options& o) { EXPECT_EQ(o.listenPort, 0); }},
      {{"--listen", "[::1]:65535"},
       [](const Options& o) {
         EXPECT_EQ(o.listenHost, "::1");
         EXPECT_EQ(o.listenPort, 65535);
       }},
      {{"--listen", "localhost:80"}, [](const Options& o) { EXPECT_EQ(o.listenHost, "localhost"); }},
      {{"--web-root", "/srv/www"}, [](const Options& o) { EXPECT_EQ(o.webRoot, "/srv/www"); }},
      {{"--module=/opt/x.so"}, [](const Options& o) { EXPECT_EQ(o.modulePath, "/opt/x.so"); }},
      {{"--url", "/cgi/ext.dll"}, [](const Options& o) { EXPECT_EQ(o.mountUrl, "/cgi/ext.dll"); }},
      {{"--threads", "3"}, [](const Options& o) { EXPECT_EQ(o.threads, 3u); }},
      {{"--max-stand-ins", "0"}, [](const Options& o) { EXPECT_EQ(o.maxStandIns, 0u); }},
      {{"--max-stand-ins=4096"}, [](const Options& o) { EXPECT_EQ(o.maxStandIns, 4096u); }},
      {{"--max-body", "0"}, [](const Options& o) { EXPECT_EQ(o.maxBody, 0u); }},
      {{"--max-body", "4294967295"}, [](const Options& o) { EXPECT_EQ(o.maxBody, 4294967295u); }},
      {{"--timeout", "2"}, [](const Options& o) { EXPECT_EQ(o.timeoutSeconds, 2u); }},
      {{"--max-header", "1024"}, [](const Options& o) { EXPECT_EQ(o.maxHeader, 1024u); }},
      {{"--max-chunk-line", "64"}, [](const Options& o) { EXPECT_EQ(o.maxChunkLine, 64u); }},
      {{"--max-trailer=0"}, [](const Options& o) { EXPECT_EQ(o.maxTrailer, 0u); }},
      {{"--head-timeout=3"}, [](const Options& o) { EXPECT_EQ(o.headTimeoutSeconds, 3u); }},
      {{"--min-body-rate", "0"}, [](const Options& o) { EXPECT_EQ(o.minBodyRate, 0u); }},
      {{"--max-connections", "5"}, [](const Options& o) { EXPECT_EQ(o.maxConnections, 5u); }},
      {{"--max-per-client", "1"}, [](const Options& o) { EXPECT_EQ(o.maxPerClient, 1u); }},
      {{"--drain", "0"}, [](const Options& o) { EXPECT_EQ(o.drainSeconds, 0u); }},
      {{"--quiet"}, [](const Options& o) { EXPECT_TRUE(o.quiet); }},
      {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"-h"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      // The last of a repeated option counts.
      {{"--threads", "2", "--threads", "5"}, [](const Options& o) { EXPECT_EQ(o.threads, 5u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedOptions parsed = Parse(c.args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_TRUE(parsed.error.empty());
    c.check(*parsed.options);
  }
}

TEST(Options, RefusesWrongCommandLinesWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string mention;
  };
  const Case cases[] = {
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "8080"}, "ADDR:PORT"},
      {{"--listen", ":8080"}, "ADDR:PORT"},
      {{"--listen", "127.0.0.1:"}, "ADDR:PORT"},
      {{"--listen", "127.0.0.1:65536"}, "ADDR:PORT"},
      {{"--listen", "127.0.0.1:-1"}, "ADDR:PORT"},
      {{"--listen", "127.0.0.1:80x"}, "ADDR:PORT"},
      {{"--threads", "0"}, "--threads"},
      {{"--threads", "1025"}, "--threads"},
      {{"--threads", "two"}, "--threads"},
      {{"--max-stand-ins", "4097"}, "--max-stand-ins wants a number from 0 to 4096, not '4097'"},
      {{"--max-body", "4294967296"}, "--max-body"},
      {{"--max-body", "-5"}, "--max-body"},
      {{"--max-body", ""}, "--max-body"},
      {{"--timeout", "0"}, "--timeout"},
      {{"--max-header", "1023"}, "--max-header wants a byte count from 1024 to 1048576, not '1023'"},
      {{"--max-chunk-line", "63"}, "--max-chunk-line wants a byte count from 64 to 1048576, not '63'"},
      {{"--max-trailer", "1048577"}, "--max-trailer"},
      {{"--head-timeout", "0"}, "--head-timeout"},
      {{"--min-body-rate", "fast"}, "--min-body-rate"},
      {{"--max-connections", "0"}, "--max-connections"},
      {{"--max-per-client", "0"}, "--max-per-client"},
      {{"--drain"}, "--drain needs a value"},
      {{"--url", "scripts/tarvex.dll"}, "--url"},
      {{"--url", "/"}, "--url"},
      {{"--url", "/scripts/"}, "--url"},
      {{"--web-root="}, "--web-root"},
      {{"--module", ""}, "--module"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--verbose"}, "unknown argument '--verbose'"},
      {{"extra"}, "unknown argument 'extra'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_FALSE(parsed.options);
    EXPECT_NE(parsed.error.find(c.mention), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

TEST(Options, HelpExplainsEveryOption) {
  const std::string help = HelpText();
  for (const char* option :
       {"--listen ADDR:PORT", "--web-root DIR", "--module PATH", "--url PATH", "--threads N", "--max-stand-ins N",
        "--max-body BYTES", "--max-header BYTES", "--max-chunk-line BYTES", "--max-trailer BYTES", "dropped",
        "--timeout SECONDS", "--head-timeout SECONDS", "--min-body-rate BYTES",
        "--max-connections N", "--max-per-client N", "--drain SECONDS", "--quiet", "--help", "SIGTERM", "SIGHUP",
        "TARVEX_REGISTRY"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(help.find(option), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvex::host
