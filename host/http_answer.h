// The HTTP answer the host sends: status, header fields and body. The
// transport adds Content-Length, Date and Connection itself.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tarvex::host {

struct HttpAnswer {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Why the host answered in the module's place, for the log; empty otherwise.
  std::string fault;
};

// The host's own short HTML page for a status such as 404 or 413.
HttpAnswer StatusPage(unsigned status);

}  // namespace tarvex::host
