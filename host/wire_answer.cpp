#include "host/wire_answer.h"

#include <algorithm>
#include <string_view>

#include "host/text.h"
#include "host/utc_time.h"

namespace tarvex::host {
namespace {

bool IsFieldValue(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; });
}

void AppendField(std::string& head, std::string_view name, std::string_view value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

WireAnswer ToWire(HttpAnswer answer, const WireOptions& options) {
  WireAnswer wire;
  std::string& head = wire.head;
  head.reserve(256);
  head.append(options.version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ")
      .append(std::to_string(answer.status))
      .append(" ")
      .append(ReasonPhrase(answer.status))
      .append("\r\n");
  bool dated = false;
  for (const auto& [name, value] : answer.headers) {
    // The host says this itself, once.
    if (!IsToken(name) || !IsFieldValue(value) || SameText(name, "X-Content-Type-Options")) continue;
    dated = dated || SameText(name, "Date");
    AppendField(head, name, value);
  }
  if (!dated) AppendField(head, "Date", HttpDateNow());
  AppendField(head, "X-Content-Type-Options", "nosniff");
  if (answer.status != 204 && answer.status != 304) AppendField(head, "Content-Length", std::to_string(answer.body.size()));
  if (options.version >= 11 && !options.keepAlive) AppendField(head, "Connection", "close");
  if (options.version < 11 && options.keepAlive) AppendField(head, "Connection", "keep-alive");
  head.append("\r\n");
  if (!options.head) wire.body = std::move(answer.body);
  return wire;
}

}  // namespace tarvex::host
