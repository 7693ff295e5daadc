// These functions check a request's Host field and take the server name from
// it.
#pragma once
#include <string_view>

namespace tarvex::host {

// uri-host [":" port]: a bracketed IP literal, or a name of letters, digits,
// "-._~!$&'()*+,;=" and %XX escapes (which covers IPv4 addresses), then
// optionally ':' and up to five digits. Never empty.
bool ValidHost(std::string_view host);

// The host part of a valid Host value: "example.org:8080" and "[::1]:8080"
// lose their port.
std::string_view HostName(std::string_view host);

}  // namespace tarvex::host
