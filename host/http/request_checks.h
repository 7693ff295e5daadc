// The host refuses some request heads that the HTTP parser lets through:
// shapes that let a request be read two ways (a folded line, a list for its
// length, a transfer coding other than chunked alone) and a missing, repeated
// or malformed Host.
#pragma once
#include <boost/beast/http/message.hpp>
#include <string_view>

namespace tarvex::host {

// The status to refuse the head with (400, or 501 for a transfer coding the
// host does not know), or 0 when it is acceptable. rawHead is the head as it
// arrived, request line to the empty line.
unsigned RefusalFor(const boost::beast::http::request_header<>& head, std::string_view rawHead);

}  // namespace tarvex::host
