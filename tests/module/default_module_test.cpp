// These tests run the Default service end to end, through the exports of the
// real module.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/program_record.h"
#include "service/tarvex_extension.h"
#include "tests/module/loaded_module.h"
#include "tests/support/host_double.h"
#include "platform/code_page.h"
#include "tests/platform/ansi_files.h"
#include "tests/platform/registry_fixture.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::testing {
namespace {

const char* const kModulePath = TARVEX_MODULE_PATH;
const std::string kLiveHeader = "Content-Type: application/live\r\n\r\n";
const std::string kSeparator(1, static_cast<char>(std::filesystem::path::preferred_separator));

// A web root with the scripts the table reads, published in the registry
// before the module is loaded.
class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() : registry(kVirtualRootsKey, {{"/", root.Path() + ",,201"}}) {
    root.Write("scripts/menu.htm", "<object program=\"abc\"></object>");
    root.Write("scripts/sub/page.htm", "<p program=\"in a subfolder\">");
    root.Write("scripts/nomarker.htm", "<p>nothing</p>");
    root.Write("scripts/unclosed.htm", "<p program=\"open");
    root.Write("scripts/failure.htm", "program=\"x\" Open File Error!!!");
    root.Write("scripts/empty.htm", "program=\"\"");
    root.Write("secret.htm", "program=\"outside\"");
    root.Write("rootonly.htm", "program=\"at the root\"");
    // 0x82 leads a double-byte character in code page 932: the first marker
    // then begins at a trail byte and does not count.
    root.Write("scripts/dbcs.htm", "\x82program=\"hidden\" program=\"seen\"");
    for (int n : {3, 4, 12, 16, 1015, 2000}) {
      root.Write("scripts/len" + std::to_string(n) + ".htm", "program=\"" + Text(n) + "\"");
    }
  }

  static std::string Text(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  }

  std::unique_ptr<LoadedModule> Load() { return std::make_unique<LoadedModule>(kModulePath); }

  TempDir root;
  RegistryFixture registry;
};

HostRequest Get(const std::string& query, const std::string& scriptName = "/scripts/tarvex.dll") {
  HostRequest request;
  request.query = query;
  request.serverVariables["SCRIPT_NAME"] = scriptName;
  return request;
}

// What the client got: the program text of a live answer, or nullopt for the
// empty answer; fails the test on anything else.
std::optional<std::string> Answer(HostDouble& host) {
  EXPECT_EQ(host.result, HSE_STATUS_SUCCESS) << host.Response();
  EXPECT_EQ(host.StatusCode(), 200u);
  if (host.headerText == kLiveHeader) {
    EXPECT_EQ(host.statusLine, std::nullopt);
    EXPECT_EQ(host.writes.size(), 1u) << host.Response();
    if (host.writes.size() != 1) return std::nullopt;
    const std::string& record = host.writes[0];
    const RestoredProgram restored =
        RestoreProgram(reinterpret_cast<const unsigned char*>(record.data()), record.size());
    EXPECT_TRUE(restored.ok()) << restored.error;
    EXPECT_EQ(record.size(), ProgramRecordLength(restored.text.size()));
    return restored.text;
  }
  // The empty answer: the frame's status line, an empty header block, no body.
  EXPECT_EQ(host.statusLine, std::string("200 OK")) << host.Response();
  EXPECT_EQ(host.headerText, std::string("\r\n"));
  EXPECT_TRUE(host.writes.empty());
  return std::nullopt;
}

// The module's pages, byte for byte, as every host must deliver them.
const std::string kBadRequestPage =
    "<HEAD><TITLE>HTTP Error 400</TITLE></HEAD><BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this "
    "server didn't understand.<br>Request: Default\r\n</body></html>";
const std::string kNotImplementedPage =
    "<HEAD><TITLE>HTTP Error 501</TITLE></HEAD><BODY><H1>NOT IMPLEMENTED</H1>The server is unable to perform the "
    "method <b>Other</b> at this time.</BODY>\r\n</body></html>";

TEST_F(ModuleTest, WhatTheClientReceives) {
  const std::string notFound1 = "Not Found!!! ==> Pattern1: program=\"";
  const std::string notFound2 = "Not Found!!! (after pattern1) ==> Pattern2: \"";
  struct Case {
    std::string query;
    std::optional<std::string> program;
    std::size_t recordSize;  // 0: not checked
  };
  const Case cases[] = {
      {"Default&program=menu.htm", "abc", 9},
      {"program=menu.htm", "abc", 9},
      {"menu.htm", "abc", 9},
      {"Default&program=sub/page.htm", "in a subfolder", 0},
      {"Default&program=sub%5Cpage.htm", "in a subfolder", 0},
      {"Default&program=nomarker.htm", notFound1, 0},
      {"Default&program=unclosed.htm", notFound2, 0},
      {"Default&program=empty.htm", "", 9},
      {"Default&program=failure.htm", std::nullopt, 0},
      {"Default&program=missing.htm", std::nullopt, 0},
      {"Default&program=", std::nullopt, 0},
      {"Default&program=sub", std::nullopt, 0},
      {"Default&program=../secret.htm", std::nullopt, 0},
      {"Default&program=..%5Csecret.htm", std::nullopt, 0},
      {"Default&program=sub/../../secret.htm", std::nullopt, 0},
      {"Default&program=NUL", std::nullopt, 0},
      {"Default&program=con.htm", std::nullopt, 0},
      {"Default&program=len3.htm", Text(3), 9},
      {"Default&program=len4.htm", Text(4), 13},
      {"Default&program=len12.htm", Text(12), 21},
      {"Default&program=len16.htm", Text(16), 25},
      {"Default&program=len1015.htm", Text(1015), 1021},
      {"Default&program=len2000.htm", Text(2000), 2009},
  };
  auto module = Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    HostDouble host(Get(c.query));
    host.Call(module->httpExtensionProc);
    EXPECT_EQ(Answer(host), c.program);
    if (c.recordSize != 0 && host.writes.size() == 1) {
      EXPECT_EQ(host.writes[0].size(), c.recordSize);
    }
  }
}

// Run once as it comes and once with the module in code page 932
// (TARVEX_TEST_CODEPAGE tells which).
TEST_F(ModuleTest, ScriptsAreReadByCharactersOfTheCodePage) {
  const char* codePage = std::getenv("TARVEX_TEST_CODEPAGE");
  const bool doubleByte = codePage != nullptr && std::string(codePage) == "932";
  auto module = Load();
  HostDouble host(Get("Default&program=dbcs.htm"));
  host.Call(module->httpExtensionProc);
  EXPECT_EQ(Answer(host), std::string(doubleByte ? "seen" : "hidden"));

  // A '\\' that trails a lead byte is part of a character, never a
  // separator that could hide a climb out of the scripts directory. The folder
  // named by the lead byte alone is what such a climb would go through; the
  // Windows file system cannot name it in 932, and the climb fails there anyway.
  try {
    root.Write("scripts/\x81/placeholder.htm", "");
  } catch (const std::exception&) {
  }
  HostDouble climb(Get("Default&program=%81%5C..%5C..%5Csecret.htm"));
  climb.Call(module->httpExtensionProc);
  EXPECT_EQ(Answer(climb), std::nullopt);
}

// Names as Windows reads them, on both builds: any case, trailing dots and
// spaces, ".." as text, the length of the full path; and whole characters of
// the code page only. Rows marked with a code page run only in it.
TEST_F(ModuleTest, NamesAreReadAsWindowsReadsThem) {
  const std::uint32_t codePage = platform::AnsiCodePage().id;
  WriteAnsiFile(root.Path(), "scripts/\xE9t\xE9.htm", "program=\"accents\"");
  WriteAnsiFile(root.Path(), "scripts/\x82\x60.htm", "program=\"full width\"");
  WriteAnsiFile(root.Path(), "scripts/\x95\x5C.htm", "program=\"trail backslash\"");
  WriteAnsiFile(root.Path(), "elsewhere/inner/inside.htm", "program=\"through a link\"");
  WriteAnsiFile(root.Path(), "elsewhere/secret.htm", "program=\"beside the link\"");
  const bool linked = LinkAnsiDirectory(root.Path(), "scripts/link-dir", root.Path() + kSeparator + "elsewhere" +
                                                                             kSeparator + "inner");
  // The full path: the web root, "\scripts\" and the name.
  const std::size_t nameRoom = 260 - root.Path().size() - 9;
  const std::string longest(nameRoom, 'n');
  root.Write("scripts/" + longest, "program=\"260 characters\"");
  root.Write("scripts/" + longest.substr(1) + "nn", "program=\"261 characters\"");
  // A name Windows cannot hold; a POSIX file system can, and must not serve it.
  try {
    root.Write("scripts/what?.htm", "program=\"wildcard\"");
  } catch (const std::exception&) {
  }

  struct Case {
    std::uint32_t codePage;  // 0: every code page
    std::string query;
    std::optional<std::string> program;
  };
  const Case cases[] = {
      // Above the scripts directory and back into it; not out of it.
      {0, "Default&program=..%5Cscripts%5Cmenu.htm", "abc"},
      {0, "Default&program=../SCRIPTS/sub/page.htm", "in a subfolder"},
      {0, "Default&program=sub%5C..%5C..%5Cmenu.htm", std::nullopt},
      // Any case.
      {0, "Default&program=MENU.HTM", "abc"},
      {0, "Default&program=SUB/Page.htm", "in a subfolder"},
      {1252, "Default&program=%C9T%C9.htm", "accents"},
      {932, "Default&program=%82%81.htm", "full width"},
      // Trailing dots and spaces.
      {0, "Default&program=menu.htm.", "abc"},
      {0, "Default&program=menu.htm+", "abc"},
      {0, "Default&program=sub.%5Cpage.htm", "in a subfolder"},
      {0, "Default&program=...%5Cmenu.htm", std::nullopt},
      // Characters Windows refuses in names.
      {0, "Default&program=what%3F.htm", std::nullopt},
      // ".." as text: through a missing directory, through a file.
      {0, "Default&program=nonexist%5C..%5Cmenu.htm", "abc"},
      {0, "Default&program=menu.htm%5C..%5Cmenu.htm", "abc"},
      // The full path counts at most 260 characters.
      {0, "Default&program=" + longest, "260 characters"},
      {0, "Default&program=" + longest.substr(1) + "nn", std::nullopt},
      // Whole characters only: a lead byte ends no name and never pairs with '/'.
      {932, "Default&program=%95%5C.htm", "trail backslash"},
      {932, "Default&program=menu.htm%81", std::nullopt},
      {932, "Default&program=%81/../../secret.htm", std::nullopt},
      {932, "Default&program=sub%81/../../secret.htm", std::nullopt},
  };
  auto module = Load();
  for (const Case& c : cases) {
    if (c.codePage != 0 && c.codePage != codePage) continue;
    SCOPED_TRACE(c.query);
    HostDouble host(Get(c.query));
    host.Call(module->httpExtensionProc);
    EXPECT_EQ(Answer(host), c.program);
  }

  // ".." after a link is resolved as text, never from the link's target;
  // the link itself is followed.
  if (linked) {
    HostDouble through(Get("Default&program=link-dir/inside.htm"));
    through.Call(module->httpExtensionProc);
    EXPECT_EQ(Answer(through), std::string("through a link"));
    HostDouble beside(Get("Default&program=link-dir/../secret.htm"));
    beside.Call(module->httpExtensionProc);
    EXPECT_EQ(Answer(beside), std::nullopt);
  }

  // Names of commands and methods compare as Windows compares them: the
  // soft hyphen of 1252 drops out.
  if (codePage == 1252) {
    HostRequest request = Get("Def\xAD" "ault&program=menu.htm");
    request.method = "G\xAD" "ET";
    HostDouble host(request);
    host.Call(module->httpExtensionProc);
    EXPECT_EQ(Answer(host), std::string("abc"));
  }
}

HostRequest Post(const std::string& query, const std::string& body) {
  HostRequest request = Get(query);
  request.method = "POST";
  request.body = body;
  request.contentType = "application/x-www-form-urlencoded";
  return request;
}

TEST_F(ModuleTest, RequestsThatCannotBeDispatchedGetTheirPage) {
  auto module = Load();
  HostDouble bad(Get("Default&x=1"));
  EXPECT_EQ(bad.Call(module->httpExtensionProc), HSE_STATUS_ERROR);
  EXPECT_EQ(bad.StatusCode(), 400u);
  EXPECT_EQ(bad.statusLine, std::string("400 Bad Request"));
  EXPECT_EQ(bad.headerText, std::string("Content-Type: text/html\r\n\r\n"));
  EXPECT_EQ(bad.writes, std::vector<std::string>{kBadRequestPage});

  HostDouble other(Post("Other", "program=menu.htm"));
  EXPECT_EQ(other.Call(module->httpExtensionProc), HSE_STATUS_ERROR);
  EXPECT_EQ(other.StatusCode(), 501u);
  EXPECT_EQ(other.statusLine, std::string("501 Not Implemented"));
  EXPECT_EQ(other.headerText, std::string("Content-Type: text/html\r\n\r\n"));
  EXPECT_EQ(other.writes, std::vector<std::string>{kNotImplementedPage});
}

// Apache's mod_isapi fills the block otherwise than IIS and tarvex-host:
// absent texts (path info, translated path, content type) are null pointers,
// a request without a body has no data pointer either, and the status is 0
// on entry. Every answer is the one the other hosts get.
TEST_F(ModuleTest, ABlockAsModIsapiFillsIt) {
  struct Case {
    const char* name;
    HostRequest request;
    DWORD result;
    DWORD status;
    std::optional<std::string> statusLine;
    std::optional<std::string> headerText;
    std::string body;  // a record's program text, or the page
  };
  HostRequest head = Get("Default&program=menu.htm");
  head.method = "HEAD";
  HostRequest emptyPost = Post("Default", "");
  emptyPost.contentType.reset();
  HostRequest withPathInfo = Get("Default&program=menu.htm");
  withPathInfo.pathInfo = "/more";
  withPathInfo.pathTranslated = "C:\\web\\more";
  const Case cases[] = {
      {"record", Get("Default&program=menu.htm"), HSE_STATUS_SUCCESS, 200, std::nullopt, kLiveHeader, "abc"},
      {"record, path info given", withPathInfo, HSE_STATUS_SUCCESS, 200, std::nullopt, kLiveHeader, "abc"},
      {"record by POST", Post("Default", "program=menu.htm"), HSE_STATUS_SUCCESS, 200, std::nullopt, kLiveHeader,
       "abc"},
      {"missing script", Get("Default&program=missing.htm"), HSE_STATUS_SUCCESS, 200, "200 OK", "\r\n", ""},
      {"refused path", Get("Default&program=..%5Csecret.htm"), HSE_STATUS_SUCCESS, 200, "200 OK", "\r\n", ""},
      {"bad argument", Get("Default&x=1"), HSE_STATUS_ERROR, 400, "400 Bad Request",
       "Content-Type: text/html\r\n\r\n", kBadRequestPage},
      {"unknown command by POST", Post("Other", "program=menu.htm"), HSE_STATUS_ERROR, 501, "501 Not Implemented",
       "Content-Type: text/html\r\n\r\n", kNotImplementedPage},
      // No arguments at all: the Default command misses its one.
      {"POST without a body", emptyPost, HSE_STATUS_ERROR, 400, "400 Bad Request",
       "Content-Type: text/html\r\n\r\n", kBadRequestPage},
      {"HEAD", head, HSE_STATUS_ERROR, 0, "200 OK", "\r\n", ""},
  };
  auto module = Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRequest request = c.request;
    HostDouble host(request.AsModIsapi());
    ASSERT_EQ(host.Ecb()->dwHttpStatusCode, 0u);
    EXPECT_EQ(host.Call(module->httpExtensionProc), c.result) << host.Response();
    EXPECT_EQ(host.StatusCode(), c.status);
    EXPECT_EQ(host.statusLine, c.statusLine);
    EXPECT_EQ(host.headerText, c.headerText);
    EXPECT_EQ(host.headerCalls, 1);
    if (c.headerText == kLiveHeader) {
      ASSERT_EQ(host.writes.size(), 1u);
      const std::string& record = host.writes[0];
      EXPECT_EQ(RestoreProgram(reinterpret_cast<const unsigned char*>(record.data()), record.size()).text, c.body);
    } else {
      EXPECT_EQ(host.Written(), c.body);
    }
  }
}

TEST_F(ModuleTest, VersionAndTermination) {
  auto module = Load();
  HSE_VERSION_INFO version{};
  EXPECT_EQ(module->getExtensionVersion(&version), 1);
  EXPECT_EQ(version.dwExtensionVersion, 0x40000u);
  EXPECT_STREQ(version.lpszExtensionDesc, "tarvex Extension");
  EXPECT_EQ(module->terminateExtension(HSE_TERM_ADVISORY_UNLOAD), 1);
  EXPECT_EQ(module->terminateExtension(HSE_TERM_MUST_UNLOAD), 1);
  // Still answering until it is unloaded.
  HostDouble host(Get("Default&program=menu.htm"));
  host.Call(module->httpExtensionProc);
  EXPECT_EQ(Answer(host), std::string("abc"));
}

TEST_F(ModuleTest, FirstScriptNameFixesTheScriptsDirectory) {
  // Without a directory part the scripts directory is the web root itself.
  for (const char* scriptName : {"/tarvex.dll", "tarvex.dll"}) {
    SCOPED_TRACE(scriptName);
    auto module = Load();
    HostDouble first(Get("Default&program=rootonly.htm", scriptName));
    first.Call(module->httpExtensionProc);
    EXPECT_EQ(Answer(first), std::string("at the root"));
    HostDouble later(Get("Default&program=menu.htm", "/scripts/tarvex.dll"));
    later.Call(module->httpExtensionProc);
    EXPECT_EQ(Answer(later), std::nullopt) << "still reading from the web root";
    EXPECT_EQ(later.CallCount(HostEvent::GetServerVariable), 0);
  }
}

TEST_F(ModuleTest, UnknownScriptNameLeavesTheFirstCallStepForLater) {
  auto module = Load();
  HostFaults faults;
  faults.failGetServerVariable = true;
  faults.getServerVariableError = 122;
  HostDouble failing(Get("Default&program=menu.htm"), faults);
  failing.Call(module->httpExtensionProc);
  EXPECT_EQ(Answer(failing), std::nullopt);
  HostDouble tooLong(Get("Default&program=menu.htm", "/" + std::string(1100, 's') + "/tarvex.dll"));
  tooLong.Call(module->httpExtensionProc);
  EXPECT_EQ(Answer(tooLong), std::nullopt);
  HostDouble next(Get("Default&program=menu.htm"));
  next.Call(module->httpExtensionProc);
  EXPECT_EQ(Answer(next), std::string("abc"));
}

// Many requests at once, right after load: every answer right, and the
// scripts directory worked out by exactly one of them.
TEST_F(ModuleTest, ConcurrentRequestsRightAfterLoad) {
  auto module = Load();
  const std::vector<std::pair<std::string, std::string>> work = {
      {"Default&program=menu.htm", "abc"},
      {"Default&program=sub/page.htm", "in a subfolder"},
      {"program=len16.htm", Text(16)},
  };
  std::atomic<int> wrong{0};
  std::atomic<int> scriptNameAsked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const auto& [query, expected] = work[static_cast<std::size_t>(t + i) % work.size()];
        HostDouble host(Get(query));
        host.Call(module->httpExtensionProc);
        scriptNameAsked += host.CallCount(HostEvent::GetServerVariable);
        std::string body = host.Written();
        const RestoredProgram restored =
            RestoreProgram(reinterpret_cast<const unsigned char*>(body.data()), body.size());
        if (host.headerText != kLiveHeader || !restored.ok() || restored.text != expected) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(scriptNameAsked.load(), 1);
}

}  // namespace
}  // namespace tarvex::testing
