// These tests drive tarvex-host with curl while it serves the real module:
// tarvex.so, or TARVEX.dll through tarvex-host.exe under Wine.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex/scrambler_key.h"
#include "tests/host/host_process.h"
#include "tests/host/http_client.h"

namespace tarvex::host::test {
namespace {

std::uint32_t Word(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  return value;
}

// Restores the text of a program record: the length at offset 2, the moved
// half back at offset 20, each word less its key word.
std::string DecodeRecord(std::string record) {
  if (record.size() < 9) return "<record of " + std::to_string(record.size()) + " bytes>";
  const std::size_t length = static_cast<unsigned char>(record[2]) | static_cast<unsigned char>(record[3]) << 8;
  const std::size_t words = length / 4 + 1;
  if (record.size() != 4 * words + 5 || record.back() != '\x0a') return "<malformed record>";
  if (words >= 5) {
    record[20] = record[0];
    record[21] = record[1];
  }
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint32_t plain = Word(record, 4 + 4 * i) - kScramblerKey[i % 12];
    for (std::size_t b = 0; b < 4; ++b) text += static_cast<char>(plain >> (8 * b));
  }
  return text.substr(0, length);
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Start({"--module", FromEnvironment("TARVEX_MODULE"), "--web-root",
                             FromEnvironment("TARVEX_FIXTURE_WEB_ROOT"), "--quiet"}))
        << host_.Output();
  }
  void TearDown() override {
    if (!HasFatalFailure()) {
      EXPECT_EQ(host_.Stop(SIGINT), 0);
    }
  }
  std::string Url(const std::string& rest) const { return host_.Url() + rest; }

  HostProcess host_;
};

TEST_F(ModuleTest, AnswersAScriptWithTheRecordOfItsProgramAttribute) {
  struct Case {
    std::string program;
    std::string text;
  };
  const Case cases[] = {
      {"menu.htm", "Menu/Main"},
      {"sub/level.htm", "Levels/Second Floor"},
      {"plain.htm", "Not Found!!! ==> Pattern1: program=\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const HttpReply reply = Curl({Url("?Default&program=" + c.program)});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "application/live");
    EXPECT_EQ(reply.body.size(), 4 * (c.text.size() / 4) + 9);
    EXPECT_EQ(DecodeRecord(reply.body), c.text);
  }
}

// The module fixes its scripts directory from the first request's
// SCRIPT_NAME: whatever the first client's spelling, that is the configured URL.
TEST_F(ModuleTest, AFirstRequestInOtherCaseLeavesEveryLaterOneServed) {
  for (const std::string path : {"/Scripts/TARVEX.dll", "/scripts/tarvex.dll", "/SCRIPTS/tarvex.DLL"}) {
    SCOPED_TRACE(path);
    const HttpReply reply = Curl({host_.Origin() + path + "?Default&program=menu.htm"});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(DecodeRecord(reply.body), "Menu/Main");
  }
}

TEST_F(ModuleTest, TheRecordDecoderRestoresTheAttribute) {
  const HttpReply reply = Curl({Url("?Default&program=menu.htm")});
  ASSERT_EQ(reply.status, 200);
  const Finished decoded = RunProgram({FromEnvironment("TARVEX_RECORD_PROGRAM"), "decode"}, reply.body);
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
  std::string text = decoded.out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  EXPECT_EQ(text, "Menu/Main");
}

TEST_F(ModuleTest, AMissingScriptIsAnEmptyAnswer) {
  const HttpReply reply = Curl({Url("?Default&program=missing.htm")});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.Header("Content-Type"), std::nullopt);
}

TEST_F(ModuleTest, AnUndeclaredArgumentGetsTheBadRequestPage) {
  const HttpReply reply = Curl({Url("?Default&x=1")});
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html");
  EXPECT_NE(reply.body.find("<TITLE>HTTP Error 400</TITLE>"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find("<H1>BAD REQUEST</H1>"), std::string::npos) << reply.body;
  EXPECT_EQ(reply.body.substr(reply.body.size() - 14), "</body></html>");
}

TEST_F(ModuleTest, APostForAnUnknownCommandGetsTheNotImplementedPage) {
  const HttpReply reply = Curl({"--data-binary", "program=menu.htm", Url("?Other")});
  EXPECT_EQ(reply.status, 501);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html");
  EXPECT_NE(reply.body.find("<H1>NOT IMPLEMENTED</H1>"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find("<b>Other</b>"), std::string::npos) << reply.body;
}

TEST_F(ModuleTest, KeepAliveCarriesRecordsAndPagesOverOneConnection) {
  const Finished curl =
      RunProgram({"curl", "-sS", "--max-time", "20", "-o", "/dev/null", "-o", "/dev/null", "-o", "/dev/null", "-w",
                  "%{http_code}:%{num_connects}\n", Url("?Default&program=menu.htm"), Url("?Default&x=1"),
                  Url("?Default&program=sub/level.htm")});
  EXPECT_EQ(curl.out, "200:1\n400:0\n200:0\n") << curl.err;
}

}  // namespace
}  // namespace tarvex::host::test
