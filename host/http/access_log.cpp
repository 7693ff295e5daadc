/*
 * Builds one log line from an entry's views and picks the client that such a line names. The
 * client field is escaped bare, while the request line, referer and user agent go through a helper
 * that adds the quotes.
 */
#include "host/http/access_log.h"

#include "host/http/utc_time.h"

namespace tarvex::host {
namespace {

void AppendEscaped(std::string& line, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    // A plain char may be negative past 0x7f, which would spoil both the range test and the table
    // index. A line feed, 0x0a, comes out as \x0a.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xf];
    } else {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
  }
}

// A quoted field, "-" when empty.
void AppendQuoted(std::string& line, std::string_view text) {
  line += '"';
  if (text.empty()) {
    line += '-';
  } else {
    AppendEscaped(line, text);
  }
  line += '"';
}

}  // namespace

std::string_view LoggedClient(std::string_view peer, std::string_view forwardedFor, std::string_view trustedProxy) {
  if (trustedProxy.empty() || peer != trustedProxy) return peer;
  const std::size_t comma = forwardedFor.rfind(',');
  // From "a, b" this leaves " b", which the trimming below cuts to "b".
  std::string_view last = comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
  const std::size_t begin = last.find_first_not_of(" \t");
  // An absent header or a blank last element, as in "a, ", falls back to the peer.
  if (begin == std::string_view::npos) return peer;
  last = last.substr(begin, last.find_last_not_of(" \t") - begin + 1);
  return last;
}

std::string AccessLogLine(const AccessLogEntry& entry) {
  std::string line;
  AppendEscaped(line, entry.client);
  line += " - - [";
  line += LogTimeNow();
  line += "] ";
  AppendQuoted(line, entry.requestLine);
  line += ' ';
  line += std::to_string(entry.status);
  line += ' ';
  line += entry.bodyBytes == 0 ? std::string("-") : std::to_string(entry.bodyBytes);
  line += ' ';
  AppendQuoted(line, entry.referer);
  line += ' ';
  AppendQuoted(line, entry.userAgent);
  return line;
}

}  // namespace tarvex::host
