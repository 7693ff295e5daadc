#include "host/wire_answer.h"

#include <algorithm>
#include <string_view>

#include "host/utc_time.h"

namespace tarvex::host {
namespace {

namespace http = boost::beast::http;

bool IsToken(std::string_view text) {
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSpecials.find(c) != std::string_view::npos;
  });
}

bool IsFieldValue(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; });
}

}  // namespace

WireResponse WireAnswer(HttpAnswer answer, const WireOptions& options) {
  WireResponse response;
  response.version(options.version);
  response.result(answer.status);
  const std::string_view reason = ReasonPhrase(answer.status);
  response.reason(boost::beast::string_view(reason.data(), reason.size()));
  for (const auto& [name, value] : answer.headers)
    if (IsToken(name) && IsFieldValue(value)) response.insert(name, value);
  if (response.find(http::field::date) == response.end()) response.set(http::field::date, HttpDateNow());
  response.set("X-Content-Type-Options", "nosniff");
  if (answer.status != 204 && answer.status != 304) response.content_length(answer.body.size());
  if (!options.head) response.body() = std::move(answer.body);
  response.keep_alive(options.keepAlive);
  return response;
}

}  // namespace tarvex::host
