#include "host/http/request_checks.h"

#include <vector>

#include "host/http/host_header.h"
#include "host/http/text.h"

namespace tarvex::host {
namespace {

namespace http = boost::beast::http;

constexpr unsigned kBadRequest = 400;
constexpr unsigned kNotImplemented = 501;

// A header line that goes on onto the next (obs-fold).
bool HasFoldedLine(std::string_view rawHead) {
  for (std::size_t lineFeed = rawHead.find('\n'); lineFeed != std::string_view::npos && lineFeed + 1 < rawHead.size();
       lineFeed = rawHead.find('\n', lineFeed + 1)) {
    if (rawHead[lineFeed + 1] == ' ' || rawHead[lineFeed + 1] == '\t') return true;
  }
  return false;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// chunked alone is what the host reads. A well-formed list that ends in
// chunked names codings it does not know; anything else leaves the body's
// end unclear.
unsigned TransferCodingRefusal(const http::request_header<>& head) {
  std::vector<std::string_view> codings;
  for (auto [field, end] = head.equal_range(http::field::transfer_encoding); field != end; ++field) {
    std::string_view list = field->value();
    while (true) {
      const std::size_t comma = list.find(',');
      codings.push_back(Trim(list.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  if (codings.empty() || (codings.size() == 1 && SameText(codings.front(), "chunked"))) return 0;
  for (std::size_t i = 0; i < codings.size(); ++i) {
    const bool last = i + 1 == codings.size();
    if (!IsToken(codings[i]) || SameText(codings[i], "chunked") != last) return kBadRequest;
  }
  return kNotImplemented;
}

unsigned HostRefusal(const http::request_header<>& head) {
  const auto hosts = head.equal_range(http::field::host);
  const auto count = std::distance(hosts.first, hosts.second);
  if (count > 1 || (count == 0 && head.version() >= 11)) return kBadRequest;
  if (count == 1 && !ValidHost(hosts.first->value())) return kBadRequest;
  return 0;
}

}  // namespace

unsigned RefusalFor(const http::request_header<>& head, std::string_view rawHead) {
  if (HasFoldedLine(rawHead)) return kBadRequest;
  for (auto [field, end] = head.equal_range(http::field::content_length); field != end; ++field)
    if (!AllDigits(field->value())) return kBadRequest;
  if (const unsigned refusal = TransferCodingRefusal(head)) return refusal;
  return HostRefusal(head);
}

}  // namespace tarvex::host
