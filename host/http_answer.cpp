#include "host/http_answer.h"

#include <microhttpd.h>

namespace tarvex::host {

HttpAnswer StatusPage(unsigned status) {
  const std::string title = std::to_string(status) + " " + MHD_get_reason_phrase_for(status);
  HttpAnswer answer;
  answer.status = status;
  answer.headers.emplace_back("Content-Type", "text/html; charset=us-ascii");
  answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n";
  return answer;
}

}  // namespace tarvex::host
