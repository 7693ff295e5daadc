// These tests check the error pages byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "frame/server_extension.h"
#include "tests/frame/scripted_extension.h"

namespace tarvex::testing {
namespace {

const std::string kHeader = "Content-Type: text/html\r\n";
const std::string kClose = "</body></html>";

// The title carries the number even for status 0, where the body text keeps its placeholder
// instead.
std::string Title(int status) { return "<HEAD><TITLE>HTTP Error " + std::to_string(status) + "</TITLE></HEAD>"; }

struct Page {
  bool written;
  std::string content;
  // Offset in content at which the header text stops and the page itself begins.
  std::uint32_t endOfHeaders;
};

// Runs HandleDispatchError on a fresh extension and request and returns what landed in the stream.
// A missing query or path reaches the control block as a null pointer, an empty string as a
// pointer to an empty text; the 400 page treats the two differently, so callers must choose
// between std::nullopt and "".
Page WritePage(DWORD status, std::optional<std::string> query, std::optional<std::string> pathInfo,
               const char* handlerOutput = nullptr) {
  EXTENSION_CONTROL_BLOCK block{};
  block.dwHttpStatusCode = status;
  // The control block takes writable pointers, so the texts are copied into locals that live until
  // the page has been written.
  std::string queryBuffer = query.value_or("");
  std::string pathBuffer = pathInfo.value_or("");
  block.lpszQueryString = query ? queryBuffer.data() : nullptr;
  block.lpszPathInfo = pathInfo ? pathBuffer.data() : nullptr;
  ScriptedExtension extension;
  CRequestContext context(&block);
  context.stream = extension.CreateResponseStream();
  // Puts header text and body text into the stream before the error is handled, so a test can see
  // whether either survives.
  if (handlerOutput != nullptr) {
    extension.AddHeaderText(context, "X-Handler: 1\r\n");
    context.stream->AppendText(handlerOutput);
  }
  const bool written = extension.HandleDispatchError(context, dispatchBadArgument) != 0;
  // The length comes from contentSize, because the stream does not end its content with a zero
  // byte at this point.
  return {written, std::string(reinterpret_cast<char*>(context.stream->block), context.stream->contentSize),
          context.endOfHeaders};
}

TEST(ErrorPages, EachStatusGetsItsPage) {
  struct Case {
    DWORD status;
    std::optional<std::string> query;
    std::optional<std::string> pathInfo;
    std::string body;
  };
  // For 400 the request text is the query, and the path stands in when the query is null: with
  // "/info" as path, a null query shows "/info" but an empty query shows nothing. For 501 a null
  // query does not fall back to the path. Text from the request is escaped in both pages, so
  // "a<b>" becomes "a&lt;b&gt;". Statuses without a text of their own, such as 302 and 204, get
  // the "No message available" body.
  const Case cases[] = {
      {400, "Default", "/p",
       "<BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this server didn't understand.<br>Request: "
       "Default\r\n"},
      {400, std::nullopt, "/info",
       "<BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this server didn't understand.<br>Request: "
       "/info\r\n"},
      {400, "", "/info",
       "<BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this server didn't understand.<br>Request: "
       "\r\n"},
      {400, "a<b>&\"c\"", "",
       "<BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this server didn't understand.<br>Request: "
       "a&lt;b&gt;&amp;&quot;c&quot;\r\n"},
      {401, "q", "",
       "<BODY><H1>AUTH REQUIRED</H1><P>Browser not authentication-capable or authentication failed.</BODY>\r\n"},
      {403, "q", "",
       "<BODY><H1>FORBIDDEN</H1><P>Your client does not have permission to get this URL from the server.</BODY>\r\n"},
      {404, "q", "", "<BODY><H1>NOT FOUND</H1><P>The requested URL was not found on this server.</BODY>\r\n"},
      {500, "q", "",
       "<BODY><H1>SERVER ERROR</H1>The server encountered an internal error or misconfiguration and was unable to "
       "complete your request.</BODY>\r\n"},
      {501, "Other&x", "",
       "<BODY><H1>NOT IMPLEMENTED</H1>The server is unable to perform the method <b>Other&amp;x</b> at this "
       "time.</BODY>\r\n"},
      {501, std::nullopt, "/p",
       "<BODY><H1>NOT IMPLEMENTED</H1>The server is unable to perform the method <b>%s</b> at this time.</BODY>\r\n"},
      {302, "q", "", "<BODY><H1>HTTP Error 302: No message available</H1></BODY>\r\n"},
      {204, "q", "", "<BODY><H1>HTTP Error 204: No message available</H1></BODY>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " query " + c.query.value_or("(null)"));
    const Page page = WritePage(c.status, c.query, c.pathInfo);
    EXPECT_TRUE(page.written);
    EXPECT_EQ(page.content, kHeader + Title(static_cast<int>(c.status)) + c.body + kClose);
    // 25 is the length of kHeader: 23 characters and the line end.
    EXPECT_EQ(page.endOfHeaders, 25u);
  }
}

TEST(ErrorPages, StatusZeroHasNoNumberToInsert) {
  const Page page = WritePage(0, "q", "");
  EXPECT_EQ(page.content, kHeader + Title(0) + "<BODY><H1>HTTP Error %d: No message available</H1></BODY>\r\n" + kClose);
}

TEST(ErrorPages, HandlerOutputIsReplaced) {
  const Page page = WritePage(404, "q", "", "half a page");
  EXPECT_EQ(page.content.find("half a page"), std::string::npos);
  EXPECT_EQ(page.content.find("X-Handler"), std::string::npos);
  // rfind with position 0 can match at the very start alone, so this means "begins with kHeader".
  EXPECT_EQ(page.content.rfind(kHeader, 0), 0u);
  EXPECT_EQ(page.endOfHeaders, 25u);
}

// The body text stops at 1023 bytes, line end included. The header, the title and the closing tags
// do not count towards that limit.
TEST(ErrorPages, LongQueryIsCutAtTheBodyTextLimit) {
  const std::string prefix =
      "<BODY><H1>BAD REQUEST</H1><P>Your client sent a request that this server didn't understand.<br>Request: ";
  // The prefix has 104 bytes, so the lengths are 917, 918 and 919. With 917 the line end just fits
  // (104 + 917 + 2 = 1023), with 918 the line feed is lost, and with 919 the whole line end. 5000
  // cuts into the query itself.
  for (std::size_t length : {1023 - prefix.size() - 2, 1023 - prefix.size() - 1, 1023 - prefix.size(),
                             std::size_t{5000}}) {
    SCOPED_TRACE(length);
    const std::string query(length, 'q');
    const Page page = WritePage(400, query, "");
    const std::string body = (prefix + query + "\r\n").substr(0, 1023);
    EXPECT_EQ(page.content, kHeader + Title(400) + body + kClose);
  }
  // Escaping counts against the limit too.
  const Page escaped = WritePage(400, std::string(2000, '<'), "");
  // 919 bytes remain after the prefix, room for 229 whole references and three bytes of the next,
  // so the expected text ends in "&lt" without its semicolon.
  std::string references;
  while (prefix.size() + references.size() < 1023) references += "&lt;";
  EXPECT_EQ(escaped.content, kHeader + Title(400) + (prefix + references).substr(0, 1023) + kClose);
}

TEST(ErrorPages, NoStreamNoPage) {
  EXTENSION_CONTROL_BLOCK block{};
  block.dwHttpStatusCode = 400;
  ScriptedExtension extension;
  CRequestContext context(&block);
  // A request without a stream gives 0, and the call does not create a stream to write into.
  EXPECT_EQ(extension.HandleDispatchError(context, dispatchBadArgument), 0);
  EXPECT_FALSE(context.stream);
}

// A derived class that replaces the page pieces does not change the error page.
TEST(ErrorPages, FramePiecesAreUsedWhateverTheClassReplaces) {
  class Odd : public ScriptedExtension {
   public:
    std::uint32_t BeginHtmlContent(CRequestContext& context) override { return AddHeaderText(context, "Odd\r\n"); }
    void ClosePage(CRequestContext& context) override { context.stream->AppendText("odd"); }
  };
  EXTENSION_CONTROL_BLOCK block{};
  block.dwHttpStatusCode = 404;
  // WritePage builds a plain ScriptedExtension, so this test has to set up the request by itself
  // to get the overrides in.
  Odd extension;
  CRequestContext context(&block);
  context.stream = extension.CreateResponseStream();
  ASSERT_TRUE(extension.HandleDispatchError(context, dispatchBadArgument));
  const std::string content(reinterpret_cast<char*>(context.stream->block), context.stream->contentSize);
  EXPECT_EQ(content.rfind(kHeader, 0), 0u);
  EXPECT_EQ(content.substr(content.size() - kClose.size()), kClose);
}

}  // namespace
}  // namespace tarvex::testing
