// The standard pieces of an HTML page, written into a request's stream.
#include "frame/server_extension.h"

namespace tarvex {

std::unique_ptr<CResponseStream> CServerExtension::CreateResponseStream() {
  return std::make_unique<CResponseStream>(CResponseStream::kDefaultGrowStep);
}

std::uint32_t CServerExtension::AddHeaderText(CRequestContext& context, const char* text) {
  // Without a stream there is nowhere to write: the end of the headers stays.
  if (!context.stream) return context.endOfHeaders;
  if (text != nullptr) context.stream->AppendText(text);
  context.endOfHeaders = context.stream->contentSize;
  return context.endOfHeaders;
}

std::uint32_t CServerExtension::BeginHtmlContent(CRequestContext& context) {
  return AddHeaderText(context, "Content-Type: text/html\r\n");
}

const char* CServerExtension::GetPageTitle() { return "Default MFC Web Server Extension"; }

void CServerExtension::WritePageHead(CRequestContext& context) {
  if (context.stream) context.stream->AppendText("<html><head><title>");
  const char* title = GetPageTitle();
  if (context.stream && title != nullptr) context.stream->AppendText(title);
  if (context.stream) context.stream->AppendText("</title></head><body>");
}

void CServerExtension::ClosePage(CRequestContext& context) {
  if (context.stream) context.stream->AppendText("</body></html>");
}

}  // namespace tarvex
