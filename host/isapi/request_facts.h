// RequestFacts holds what the host knows of one request when it calls the
// module. Its texts point into the connection and the parsed request, which
// outlive the call.
#pragma once
#include <boost/beast/http/message.hpp>
#include <boost/container/small_vector.hpp>

#include <string>
#include <string_view>
#include <utility>

#include "host/http/request_target.h"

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

// What the host knows of a request beside the request itself: where the
// module is mounted and published, and the two ends of the connection.
struct RequestOrigin {
  std::string_view mountUrl;
  std::string_view webRoot;
  std::string_view localAddress;  // numeric; the server name when the request names no host
  std::string_view localPort;
  std::string_view remoteAddr;
  std::string_view remotePort;
};

// The facts of a request that is mounted at origin.mountUrl. The texts of
// head, target and origin must outlive the facts. An absolute target's
// authority takes the place of the Host field, or is added as one. Header
// fields whose name holds a '_' are left out, since HTTP_X_A could not tell
// X_A from X-A.
RequestFacts MakeRequestFacts(const boost::beast::http::request_header<>& head, const RequestTarget& target,
                              const RequestOrigin& origin, std::string body);

}  // namespace tarvex::host
