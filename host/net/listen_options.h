// These functions set up the host's listening sockets the way this system
// needs them.
#pragma once
#include <boost/asio/ip/tcp.hpp>

namespace tarvex::host {

// How many sockets listen on the one port for `loops` I/O loops: one each
// where the kernel spreads connections over sockets sharing a port, else one
// whose connections are dealt out to the loops.
unsigned ListenerCount(unsigned loops);

// Sets options on an open socket before it binds: a port that another socket
// still listens on stays refused, and a restarted host can bind while old
// connections linger. shared says that the socket is one of a group on the
// port.
void SetListenOptions(boost::asio::ip::tcp::acceptor& acceptor, bool shared, boost::system::error_code& ec);

}  // namespace tarvex::host
