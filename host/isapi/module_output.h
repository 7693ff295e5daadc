// ModuleOutput holds what a module sent for one request, as it sent it.
#pragma once
#include <string>

namespace tarvex::host {

struct ModuleOutput {
  // Set by HSE_REQ_SEND_RESPONSE_HEADER; statusLine is what the module passed
  // (empty when it passed none).
  bool headerSent = false;
  std::string statusLine;
  // After a header request: its header text followed by every WriteClient.
  // Without one: the WriteClient data alone.
  std::string stream;
  bool wroteAnything = false;  // a header request or a WriteClient
};

}  // namespace tarvex::host
