// Listening sockets that the service manager opened and handed to the host
// when it started it (systemd's socket activation), so that the socket, and
// the connections waiting on it, outlive a restart of the host.
#pragma once
#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tarvex::host {

struct InheritedSocket {
  boost::asio::ip::tcp::acceptor::native_handle_type handle;
  bool ipv6 = false;
};

// The sockets handed over, none when the host was started without any; empty
// with *error set (one line) when they are there but not listening TCP
// sockets. The hand-over is taken from the environment, so that the module
// and anything it starts never see it.
std::optional<std::vector<InheritedSocket>> InheritedSockets(std::string* error);

}  // namespace tarvex::host
