#include "host/net/listen_options.h"

#include <sys/socket.h>

namespace tarvex::host {

unsigned ListenerCount(unsigned loops) { return loops; }

void SetListenOptions(boost::asio::ip::tcp::acceptor& acceptor, bool shared, boost::system::error_code& ec) {
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
  // Each loop accepts on a socket of its own, and the kernel spreads the connections.
  if (!ec && shared) acceptor.set_option(boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
}

}  // namespace tarvex::host
