#include "host/http/request_target.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::host {
namespace {

TEST(RequestTarget, DecodesThePathAndKeepsTheQueryAsSent) {
  struct Case {
    std::string target;
    std::string path;
    std::string query;
  };
  const Case cases[] = {
      {"/scripts/tarvex.dll?Default&program=a%20b", "/scripts/tarvex.dll", "Default&program=a%20b"},
      {"/a%20b/c%2e", "/a b/c.", ""},
      {"/a?", "/a", ""},
      {"/a?b?c", "/a", "b?c"},
      {"/a+b", "/a+b", ""},
      {"/%3f%3F", "/??", ""},
      {"/%41%42c%20", "/ABc ", ""},
      // What is not an escape stays as it is.
      {"/100%", "/100%", ""},
      {"/%4", "/%4", ""},
      {"/%zz%4g", "/%zz%4g", ""},
      {"/%%41", "/%A", ""},
      {"/a%2?b", "/a%2", "b"},
      {"/\xe9t\xe9", "/\xe9t\xe9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RequestTarget parsed;
    ASSERT_TRUE(ParseTarget(c.target, &parsed));
    EXPECT_EQ(parsed.path, c.path);
    EXPECT_EQ(parsed.query, c.query);
    // Parsed again into what held a longer target, nothing of that is left.
    RequestTarget reused;
    ASSERT_TRUE(ParseTarget("/an/earlier/and/longer/path%20with%20escapes?and=a&query", &reused));
    ASSERT_TRUE(ParseTarget(c.target, &reused));
    EXPECT_EQ(reused.path, c.path);
    EXPECT_EQ(reused.query, c.query);
  }
}

TEST(RequestTarget, RefusesOtherFormsAndEncodedSlashesOrNuls) {
  for (const char* target : {"", "*", "scripts/tarvex.dll", "x:80", "/a%2Fb", "/a%2fb", "/a%00b",
                             "/..%2f..%2fetc%2fpasswd", "http://x/a%2fb", "ftp://x/a", "http:/x/a", "http:x/a",
                             "http://u@x/a", "http://u:p@x/a", "http:///a", "http://x:y/a", "http://x y/a",
                             "http://x#f/a"}) {
    SCOPED_TRACE(target);
    RequestTarget parsed;
    EXPECT_FALSE(ParseTarget(target, &parsed));
  }
  // In the query they are the module's business.
  RequestTarget parsed;
  EXPECT_TRUE(ParseTarget("/a?x=%2F%00", &parsed));
}

// The absolute form: its authority stands for Host, its path and query are the target's.
TEST(RequestTarget, TakesAnAbsoluteTargetsAuthorityPathAndQuery) {
  struct Case {
    std::string target;
    std::string authority;
    std::string path;
    std::string query;
  };
  const Case cases[] = {
      {"http://x/scripts/tarvex.dll?a=1", "x", "/scripts/tarvex.dll", "a=1"},
      {"HTTPS://Example.ORG:8080/a%20b", "Example.ORG:8080", "/a b", ""},
      {"http://[::1]:81/a?", "[::1]:81", "/a", ""},
      {"http://x", "x", "/", ""},
      {"http://x?q", "x", "/", "q"},
      {"http://x/?q://y", "x", "/", "q://y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RequestTarget parsed;
    ASSERT_TRUE(ParseTarget(c.target, &parsed));
    EXPECT_EQ(parsed.authority, c.authority);
    EXPECT_EQ(parsed.path, c.path);
    EXPECT_EQ(parsed.query, c.query);
    // An origin-form target parsed after it has no authority.
    ASSERT_TRUE(ParseTarget("/a", &parsed));
    EXPECT_EQ(parsed.authority, "");
  }
}

TEST(RequestTarget, MatchesTheMountInAnyCaseAndOnlyWhole) {
  struct Case {
    const char* path;
    bool mounted;
  };
  const Case cases[] = {
      {"/scripts/tarvex.dll", true},  {"/SCRIPTS/Tarvex.DLL", true}, {"/scripts/tarvex.dll/", true},
      {"/scripts/tarvex.dll/a", true}, {"/scripts/tarvex.dllx", false}, {"/scripts/tarvex", false},
      {"/scripts", false},             {"/x/scripts/tarvex.dll", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MountedAt(c.path, "/scripts/tarvex.dll"), c.mounted);
  }
}

TEST(RequestTarget, TranslatesThePathInfoInsideTheWebRootOnly) {
  struct Case {
    std::string root;
    std::string pathInfo;
    char separator;
    std::string translated;
  };
  const Case cases[] = {
      {"/srv/www", "", '/', "/srv/www"},
      {"/srv/www", "/a/b", '/', "/srv/www/a/b"},
      {"/srv/www", "//a///b/", '/', "/srv/www/a/b"},
      {"/srv/www", "/a/./b/../c", '/', "/srv/www/a/c"},
      {"/srv/www", "/a/..", '/', "/srv/www"},
      {"/", "/a", '/', "/a"},
      {"C:\\web", "/a/b", '\\', "C:\\web\\a\\b"},
      {"C:\\", "/a", '\\', "C:\\a"},
      {"/srv/www", "/a\\b", '/', "/srv/www/a/b"},
      // Out of the web root.
      {"/srv/www", "/..", '/', ""},
      {"/srv/www", "/a/../../etc/passwd", '/', ""},
      {"C:\\web", "/a\\..\\..\\windows", '\\', ""},
      // Steps Windows reads as "." or "..".
      {"C:\\web", "/a/.. /x", '\\', ""},
      {"C:\\web", "/.../x", '\\', ""},
      {"C:\\web", "/a. /x", '\\', "C:\\web\\a. \\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " " + c.pathInfo);
    EXPECT_EQ(TranslatePath(c.root, c.pathInfo, c.separator), c.translated);
  }
}

}  // namespace
}  // namespace tarvex::host
