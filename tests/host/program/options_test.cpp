#include "host/program/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::host {
namespace {

ParsedOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tarvex-host");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, EachDefaultIsAValueItsOptionTakes) {
  for (const OptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.name);
    const std::string fallback = FallbackOf(row);
    if (*row.argument == '\0') {
      EXPECT_EQ(fallback, "") << "a flag is off unless given";
      continue;
    }
    if (fallback.empty()) continue;
    const ParsedOptions parsed = Parse({row.name, fallback});
    EXPECT_TRUE(parsed.options) << parsed.error;
  }
}

TEST(Options, TheComputedDefaultsNameTheMachinesCoresAndTheModuleBesideTheProgram) {
  const ParsedOptions parsed = Parse({});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const Options& options = *parsed.options;
  EXPECT_GE(options.threads, 1u);
  EXPECT_LE(options.threads, std::max(1u, std::thread::hardware_concurrency()));
  // Beside the running program: here, the test program.
  const std::string moduleEnd = "/tarvex.so";
  ASSERT_GT(options.modulePath.size(), moduleEnd.size());
  EXPECT_EQ(options.modulePath.substr(options.modulePath.size() - moduleEnd.size()), moduleEnd);
  EXPECT_EQ(options.modulePath.front(), '/');
  EXPECT_FALSE(options.quiet);
  EXPECT_FALSE(options.help);
}

TEST(Options, NumberOptionsKeepToTheirBounds) {
  for (const OptionRow& row : OptionTable()) {
    if (row.range.unit == nullptr) continue;
    SCOPED_TRACE(row.name);
    const auto refusal = [&](const std::string& value) {
      return std::string(row.name) + " wants " + row.range.unit + " from " + std::to_string(row.range.low) +
             " to " + std::to_string(row.range.high) + ", not '" + value + "'";
    };
    for (const std::uint64_t good : {row.range.low, row.range.high}) {
      const ParsedOptions parsed = Parse({std::string(row.name) + "=" + std::to_string(good)});
      EXPECT_TRUE(parsed.options) << parsed.error;
    }
    std::vector<std::string> bad = {std::to_string(row.range.high + 1), "", "-1", "12x", "0x10", " 1"};
    if (row.range.low > 0) bad.push_back(std::to_string(row.range.low - 1));
    for (const std::string& value : bad) {
      SCOPED_TRACE("'" + value + "'");
      const ParsedOptions parsed = Parse({row.name, value});
      EXPECT_FALSE(parsed.options);
      EXPECT_EQ(parsed.error, refusal(value));
    }
  }
}

TEST(Options, EachOptionTakesAValueOrNoneAsItsRowSays) {
  for (const OptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.name);
    const bool takesValue = *row.argument != '\0';
    const ParsedOptions alone = Parse({row.name});
    const ParsedOptions withValue = Parse({std::string(row.name) + "=yes"});
    if (takesValue) {
      EXPECT_FALSE(alone.options);
      EXPECT_EQ(alone.error, std::string(row.name) + " needs a value");
    } else {
      EXPECT_TRUE(alone.options) << alone.error;
      EXPECT_FALSE(withValue.options);
      EXPECT_EQ(withValue.error, std::string(row.name) + " takes no value");
    }
  }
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
      {{"--access-log", "/var/log/tarvex/access.log"},
       [](const Options& o) { EXPECT_EQ(o.accessLog, "/var/log/tarvex/access.log"); }},
      {{"--trusted-proxy", "127.0.0.1"}, [](const Options& o) { EXPECT_EQ(o.trustedProxy, "127.0.0.1"); }},
      // In the form a peer address is printed, which is what it is compared with.
      {{"--trusted-proxy=0:0:0:0:0:0:0:1"}, [](const Options& o) { EXPECT_EQ(o.trustedProxy, "::1"); }},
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
      {{"--threads", "two"}, "--threads"},
      {{"--max-body", "-5"}, "--max-body"},
      {{"--max-body", ""}, "--max-body"},
      {{"--min-body-rate", "fast"}, "--min-body-rate"},
      {{"--url", "scripts/tarvex.dll"}, "--url"},
      {{"--url", "/"}, "--url"},
      {{"--url", "/scripts/"}, "--url"},
      {{"--web-root="}, "--web-root"},
      {{"--module", ""}, "--module"},
      {{"--access-log"}, "--access-log needs a value"},
      {{"--access-log="}, "--access-log needs a file"},
      {{"--trusted-proxy", "localhost"}, "--trusted-proxy wants a numeric address, not 'localhost'"},
      {{"--trusted-proxy", "[::1]"}, "--trusted-proxy"},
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

TEST(Options, HelpListsEachOptionWithItsDefault) {
  const std::string help = HelpText();
  for (const OptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.name);
    const std::string label = std::string("\n  ") + row.name + (*row.argument != '\0' ? " " : "") + row.argument;
    const std::size_t at = help.find(label);
    ASSERT_NE(at, std::string::npos);
    const char after = help[at + label.size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << "the label goes on past the argument";
    if (*row.fallback != '\0') {
      const std::size_t end = help.find("\n  --", at + 1);
      EXPECT_NE(help.substr(at, end - at).find(std::string("(default ") + row.fallback + ")"), std::string::npos);
    }
  }
  std::istringstream lines(help);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    if (count < 3 || line.rfind("  ", 0) != 0) continue;
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 80u);
  }
  for (const char* topic : {"SIGTERM", "SIGHUP", "TARVEX_REGISTRY", "dropped", "SIGUSR1", "X-Forwarded-For", "LISTEN_FDS"}) {
    SCOPED_TRACE(topic);
    EXPECT_NE(help.find(topic), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvex::host
