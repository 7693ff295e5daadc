#include "host/http/answer_serializer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/http/text.h"
#include "host/http/utc_time.h"

namespace tarvex::host {
namespace {

bool IsFieldValue(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; });
}

void AppendField(std::string& head, std::string_view name, std::string_view value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

void AppendNumber(std::string& head, std::size_t number) {
  char digits[24];
  head.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

}  // namespace

WireAnswer ToWire(HttpAnswer answer, const WireOptions& options) {
  WireAnswer wire;
  ToWire(std::move(answer), options, &wire);
  return wire;
}

void ToWire(HttpAnswer answer, const WireOptions& options, WireAnswer* wire) {
  std::string& head = wire->head;
  head.clear();
  head.append(options.version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ");
  AppendNumber(head, answer.status);
  head.append(" ").append(ReasonPhrase(answer.status)).append("\r\n");
  bool dated = false;
  for (const auto& [name, value] : answer.headers) {
    // The host says this itself, once.
    if (!IsToken(name) || !IsFieldValue(value) || SameText(name, "X-Content-Type-Options")) continue;
    dated = dated || SameText(name, "Date");
    AppendField(head, name, value);
  }
  if (!dated) head.append("Date: ").append(HttpDateNow()).append("\r\n");
  head.append("X-Content-Type-Options: nosniff\r\n");
  if (answer.status != 204 && answer.status != 304) {
    head.append("Content-Length: ");
    AppendNumber(head, answer.body.size());
    head.append("\r\n");
  }
  if (options.version >= 11 && !options.keepAlive) head.append("Connection: close\r\n");
  if (options.version < 11 && options.keepAlive) head.append("Connection: keep-alive\r\n");
  head.append("\r\n");
  if (options.head) {
    wire->body.clear();
  } else {
    wire->body = std::move(answer.body);
  }
}

}  // namespace tarvex::host
