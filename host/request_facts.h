// What the host knows of one request when it calls the module.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tarvex::host {

struct RequestFacts {
  std::string method;
  std::string rawQuery;    // undecoded, without the '?'
  std::string scriptName;  // the module's URL as the client wrote it
  std::string pathInfo;    // what follows the module's URL, decoded
  std::string pathTranslated;
  std::string protocol;  // e.g. HTTP/1.1
  std::string serverName;
  std::string serverPort;
  std::string remoteAddr;
  std::string remotePort;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
};

}  // namespace tarvex::host
