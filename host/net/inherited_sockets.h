// The service manager may open listening sockets and hand them to the host
// when it starts it (systemd's socket activation), so that the socket, and the
// connections waiting on it, outlive a restart of the host.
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

// Returns the sockets handed over, an empty list when the host was started
// without any, and nullopt with *error set (one line) when they are there but
// not listening TCP sockets. The hand-over is taken from the environment, so
// that the module and anything it starts never see it.
std::optional<std::vector<InheritedSocket>> InheritedSockets(std::string* error);

}  // namespace tarvex::host
