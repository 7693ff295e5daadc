// These tests check what the page helpers and the error pages write into a
// request's stream.
#include <gtest/gtest.h>

#include <string>

#include "frame/server_extension.h"
#include "tests/frame/scripted_extension.h"

namespace tarvex::testing {
namespace {

std::string StreamText(const CRequestContext& context) {
  return std::string(reinterpret_cast<const char*>(context.stream->block), context.stream->contentSize);
}

// Gives each test a request with an empty stream. The context is declared after the block it
// points to and the extension that made its stream, so it is built last and destroyed first.
class PageHelpers : public ::testing::Test {
 protected:
  PageHelpers() : context(&block) { context.stream = extension.CreateResponseStream(); }
  EXTENSION_CONTROL_BLOCK block{};
  ScriptedExtension extension;
  CRequestContext context;
};

TEST_F(PageHelpers, HtmlContentHeaderEndsTheHeaderBlock) {
  EXPECT_EQ(extension.BeginHtmlContent(context), 25u);
  EXPECT_EQ(context.endOfHeaders, 25u);
  EXPECT_EQ(StreamText(context), "Content-Type: text/html\r\n");
}

// The end of the headers is set to the whole content size, not to the length of the text added: 6
// bytes of "early " and 6 of header text give 12. Null text adds nothing and returns the same
// offset.
TEST_F(PageHelpers, HeaderTextAfterBodyTakesTheBodyIntoTheHeader) {
  context.stream->AppendText("early ");
  EXPECT_EQ(extension.AddHeaderText(context, "X: 1\r\n"), 12u);
  EXPECT_EQ(extension.AddHeaderText(context, nullptr), 12u);
  EXPECT_EQ(context.endOfHeaders, 12u);
}

TEST_F(PageHelpers, PageHeadAndClose) {
  extension.WritePageHead(context);
  EXPECT_EQ(StreamText(context), "<html><head><title>Default MFC Web Server Extension</title></head><body>");
  // 19 bytes up to the title, 32 for the title and 21 after it; the next check cuts at this offset
  // to see what ClosePage added.
  EXPECT_EQ(context.stream->contentSize, 72u);
  extension.ClosePage(context);
  EXPECT_EQ(StreamText(context).substr(72), "</body></html>");
}

// Lets a test choose the title, null by default, and counts how often it is asked for.
class TitledExtension : public ScriptedExtension {
 public:
  const char* GetPageTitle() override {
    ++titleCalls;
    return title;
  }
  const char* title = nullptr;
  int titleCalls = 0;
};

TEST(PageHelpersWithoutStream, WriteNothingButStillAskForTheTitle) {
  EXTENSION_CONTROL_BLOCK block{};
  TitledExtension extension;
  CRequestContext context(&block);
  extension.WritePageHead(context);
  extension.ClosePage(context);
  // WritePageHead fetches the title before the missing stream stops it from writing, so an
  // override of GetPageTitle runs even then.
  EXPECT_EQ(extension.titleCalls, 1);
  EXPECT_EQ(extension.AddHeaderText(context, "X: 1\r\n"), 0u);
  EXPECT_FALSE(context.stream);
}

// A null title yields an empty title element, not the default title. The stream is made here
// because the fixture holds an extension without a title override.
TEST(PageHelpersWithoutStream, NullTitleIsLeftOut) {
  EXTENSION_CONTROL_BLOCK block{};
  TitledExtension extension;
  CRequestContext context(&block);
  context.stream = extension.CreateResponseStream();
  extension.WritePageHead(context);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(context.stream->block), context.stream->contentSize),
            "<html><head><title></title></head><body>");
}

}  // namespace
}  // namespace tarvex::testing
