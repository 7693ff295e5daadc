// HttpAnswer is the answer the host sends: its status, header fields and
// body. The serializer adds Content-Length, Date, Connection and the host's
// own fields.
#pragma once
#include <string>
#include <string_view>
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

// The standard reason phrase of a status code; "Unknown" for a code without one.
std::string_view ReasonPhrase(unsigned status);

// The host's own short HTML page for a status such as 404 or 413.
HttpAnswer StatusPage(unsigned status);

}  // namespace tarvex::host
