#include "frame/error_pages.h"

#include <cstdio>
#include <cstring>

#include "frame/server_extension.h"
#include "platform/string_resources.h"
#include "resources/string_ids.h"

namespace tarvex {

namespace {

constexpr std::size_t kPageTextLimit = 1023;  // characters of a formatted body text
constexpr int kResourceBufferSize = 256;

struct PageChoice {
  unsigned bodyText;
  const char* textArgument;   // inserted escaped for "%s"
  std::uint32_t number;       // inserted for "%d"; 0 means none
};

PageChoice ChoosePage(const EXTENSION_CONTROL_BLOCK& block) {
  switch (block.dwHttpStatusCode) {
    case 400:
      return {resources::kErrorBadRequest,
              block.lpszQueryString != nullptr ? block.lpszQueryString : block.lpszPathInfo, 0};
    case 401: return {resources::kErrorAuthRequired, nullptr, 0};
    case 403: return {resources::kErrorForbidden, nullptr, 0};
    case 404: return {resources::kErrorNotFound, nullptr, 0};
    case 500: return {resources::kErrorServerError, nullptr, 0};
    case 501: return {resources::kErrorNotImplemented, block.lpszQueryString, 0};
    default: return {resources::kErrorGeneric, nullptr, block.dwHttpStatusCode};
  }
}

// HTML-escapes text into out (room for kPageTextLimit + 1 + the longest
// reference), stopping once more than the page can show has been written.
void EscapeHtml(const char* text, char* out) {
  std::size_t used = 0;
  for (; *text != '\0' && used <= kPageTextLimit; ++text) {
    const char* reference = nullptr;
    switch (*text) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = "&quot;"; break;
      default: out[used++] = *text; continue;
    }
    const std::size_t length = std::strlen(reference);
    std::memcpy(out + used, reference, length);
    used += length;
  }
  out[used] = '\0';
}

}  // namespace

BOOL WriteErrorPage(CServerExtension& extension, CRequestContext& context) {
  if (!context.stream) return 0;
  const EXTENSION_CONTROL_BLOCK& block = *context.controlBlock;
  const PageChoice page = ChoosePage(block);

  char bodyText[kResourceBufferSize];
  if (platform::LoadResourceString(page.bodyText, bodyText, sizeof bodyText) == 0) return 0;

  context.ResetStream();
  extension.CServerExtension::BeginHtmlContent(context);

  char titleText[kResourceBufferSize];
  if (platform::LoadResourceString(resources::kErrorTitle, titleText, sizeof titleText) > 0) {
    char title[64];
    std::snprintf(title, sizeof title, titleText, static_cast<int>(block.dwHttpStatusCode));
    context.stream->AppendText(title);
  }

  if (page.textArgument != nullptr || page.number != 0) {
    char formatted[kPageTextLimit + 1];
    if (page.textArgument != nullptr) {
      char escaped[kPageTextLimit + 8];
      EscapeHtml(page.textArgument, escaped);
      std::snprintf(formatted, sizeof formatted, bodyText, escaped);
    } else {
      std::snprintf(formatted, sizeof formatted, bodyText, static_cast<int>(page.number));
    }
    context.stream->AppendText(formatted);
  } else {
    context.stream->AppendText(bodyText);
  }

  extension.CServerExtension::ClosePage(context);
  return 1;
}

}  // namespace tarvex
