/*
 * Turns a status number into its reason phrase, and into a small HTML page that shows both as
 * title and heading, such as "404 Not Found".
 */
#include "host/http/answer.h"

// Boost's string_view writes itself to streams, and needs the whole of <ostream> for it.
#include <ostream>

#include <boost/beast/http/status.hpp>

namespace tarvex::host {

std::string_view ReasonPhrase(unsigned status) {
  namespace http = boost::beast::http;
  const http::status known = http::int_to_status(status);
  if (known == http::status::unknown) return "Unknown";
  // Boost may return its own string_view type, so a standard view is made over the same
  // characters.
  const auto phrase = http::obsolete_reason(known);
  return std::string_view(phrase.data(), phrase.size());
}

HttpAnswer StatusPage(unsigned status) {
  const std::string title = std::to_string(status) + " " + std::string(ReasonPhrase(status));
  HttpAnswer answer;
  answer.status = status;
  answer.headers.emplace_back("Content-Type", "text/html; charset=us-ascii");
  answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n";
  return answer;
}

}  // namespace tarvex::host
