// What the host knows of one request when it calls the module. The texts
// point into the connection and the parsed request, which outlive the call.
#pragma once
#include <boost/container/small_vector.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace tarvex::host {

struct RequestFacts {
  std::string_view method;
  std::string_view rawQuery;    // undecoded, without the '?'
  std::string_view scriptName;  // the module's URL as configured, whatever the client's spelling
  std::string pathInfo;         // what follows the module's URL, decoded
  std::string pathTranslated;
  std::string_view protocol;  // e.g. HTTP/1.1
  std::string_view serverName;
  std::string_view serverPort;
  std::string_view remoteAddr;
  std::string_view remotePort;
  // In the order received; as many as a request usually has are held without the heap.
  boost::container::small_vector<std::pair<std::string_view, std::string_view>, 16> headers;
  std::string body;
};

}  // namespace tarvex::host
