/*
 * Turns an answer into two strings, the head with its closing empty line and the body, which stay
 * in the object until the next answer or a release. The module's fields go in first, because
 * whether a Date was among them decides if the host writes its own.
 */
#include "host/http/answer_serializer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/http/text.h"
#include "host/http/utc_time.h"

namespace tarvex::host {
namespace {

// A CR or LF let through here would end the field early and let its value start another one.
bool IsFieldValue(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; });
}

void AppendField(std::string& head, std::string_view name, std::string_view value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

void AppendNumber(std::string& head, std::size_t number) {
  // The largest 64-bit size has 20 digits, so the room suffices; to_chars writes no terminator,
  // hence the append up to its end pointer.
  char digits[24];
  head.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

}  // namespace

void AnswerSerializer::Serialize(HttpAnswer answer, const AnswerFraming& framing) {
  head_.clear();
  head_.append(framing.version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ");
  AppendNumber(head_, answer.status);
  head_.append(" ").append(ReasonPhrase(answer.status)).append("\r\n");
  bool dated = false;
  for (const auto& [name, value] : answer.headers) {
    // The host says this itself, once.
    if (!IsToken(name) || !IsFieldValue(value) || SameText(name, "X-Content-Type-Options")) continue;
    // Set only after the filter, so a Date field that was dropped does not keep the host's from
    // being written.
    dated = dated || SameText(name, "Date");
    AppendField(head_, name, value);
  }
  if (!dated) head_.append("Date: ").append(HttpDateNow()).append("\r\n");
  head_.append("X-Content-Type-Options: nosniff\r\n");
  if (answer.status != 204 && answer.status != 304) {
    head_.append("Content-Length: ");
    // The size is taken before the body is moved or dropped below, so a HEAD answer still
    // announces it.
    AppendNumber(head_, answer.body.size());
    head_.append("\r\n");
  }
  // HTTP/1.1 keeps a connection open by default and 1.0 closes it, so only a departure from that
  // is written.
  if (framing.version >= 11 && !framing.keepAlive) head_.append("Connection: close\r\n");
  if (framing.version < 11 && framing.keepAlive) head_.append("Connection: keep-alive\r\n");
  head_.append("\r\n");
  if (framing.head) {
    body_.clear();
  } else {
    body_ = std::move(answer.body);
  }
}

void AnswerSerializer::Release(std::size_t keptHead) {
  // Assigning an empty string would keep the storage: the library copies a
  // short string into the room it has. A swap hands the storage over.
  if (head_.capacity() > keptHead) std::string().swap(head_);
  std::string().swap(body_);
}

}  // namespace tarvex::host
