#include "host/net/listen_options.h"

#include <winsock2.h>

namespace tarvex::host {

// Windows spreads no connections over sockets that share a port.
unsigned ListenerCount(unsigned) { return 1; }

void SetListenOptions(boost::asio::ip::tcp::acceptor& acceptor, bool, boost::system::error_code& ec) {
  // Without it another program could bind the same port and take the connections.
  acceptor.set_option(boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
}

}  // namespace tarvex::host
