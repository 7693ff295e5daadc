// The host opens the sockets it listens on before the server starts, so that
// a port in use is reported as such and port 0 yields the port it got.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <string>
#include <vector>

#include "host/net/inherited_sockets.h"

namespace tarvex::host {

struct ListenAddress {
  std::string address;  // holds the address as bound, in numeric form
  unsigned short port = 0;
  bool ipv6 = false;

  // Returns host:port for a URL, with the address in brackets for IPv6.
  std::string Authority() const;
};

struct Listeners {
  ListenAddress address;
  // The acceptors all listen on one port; acceptors[i] belongs to
  // contexts[i] of the call. Listen opens as many as ListenerCount gives for
  // the contexts.
  std::vector<boost::asio::ip::tcp::acceptor> acceptors;
};

// *error holds one line when the port cannot be had.
std::optional<Listeners> Listen(const std::string& host, unsigned short port,
                                const std::vector<boost::asio::io_context*>& contexts, std::string* error);

// Adopt takes over a socket that listens already, as it is: one socket, whose
// connections are dealt out to the contexts.
std::optional<Listeners> Adopt(const InheritedSocket& inherited, const std::vector<boost::asio::io_context*>& contexts,
                               std::string* error);

}  // namespace tarvex::host
