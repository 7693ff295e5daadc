// ClientSocket is a client connection's socket. Its executor is a strand of
// the connection's loop: while a module call blocks, other threads may run
// the loop, and the strand keeps each connection's handlers one at a time.
#pragma once
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

namespace tarvex::host {

using ClientStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
using ClientSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, ClientStrand>;

}  // namespace tarvex::host
