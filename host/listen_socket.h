// The socket the host listens on, opened before the server starts so that a
// port in use is reported as such and port 0 yields the port it got.
#pragma once
#include <optional>
#include <string>

namespace tarvex::host {

struct ListenSocket {
  int fd = -1;
  bool ipv6 = false;
  std::string address;  // numeric, as bound
  unsigned short port = 0;

  // host:port for a URL, the address in brackets for IPv6.
  std::string Authority() const;
};

// *error holds one line when no socket could be opened.
std::optional<ListenSocket> OpenListenSocket(const std::string& host, unsigned short port, std::string* error);

}  // namespace tarvex::host
