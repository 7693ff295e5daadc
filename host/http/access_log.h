// The request log: one line per answered request in the Combined Log Format,
//   client - - [time] "request line" status bytes "referer" "user agent"
// with what came from the client escaped, so that no request can forge or
// break a line: control bytes and bytes past ASCII as \xHH, '"' and '\'
// behind a backslash.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvex::host {

struct AccessLogEntry {
  std::string_view client;
  std::string_view requestLine;  // "GET /x HTTP/1.1"; empty when none could be read
  unsigned status = 0;
  std::size_t bodyBytes = 0;
  std::string_view referer;    // empty when absent
  std::string_view userAgent;  // empty when absent
};

// The line for the current time, without its line break.
std::string AccessLogLine(const AccessLogEntry& entry);

// The client a line names: the peer, or for a connection from the trusted
// proxy the last address of its X-Forwarded-For, the one the proxy itself
// added. Those before it came from the client and prove nothing.
std::string_view LoggedClient(std::string_view peer, std::string_view forwardedFor, std::string_view trustedProxy);

}  // namespace tarvex::host
