/*
 * Turns a host and port, or a socket that already listens, into acceptors tied to the I/O
 * contexts, along with the address actually bound. Listen resolves the host and tries each
 * candidate through OpenGroup until one yields a full group, while Adopt wraps the inherited
 * handle without binding. Both need at least one context, as they use the first without checking.
 */
#include "host/net/listener.h"

#include "host/net/listen_options.h"

namespace tarvex::host {
namespace {

using boost::asio::ip::tcp;

bool OpenOne(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, bool shared, boost::system::error_code* ec) {
  acceptor.open(endpoint.protocol(), *ec);
  if (*ec) return false;
  SetListenOptions(acceptor, shared, *ec);
  if (!*ec) acceptor.bind(endpoint, *ec);
  if (!*ec) acceptor.listen(tcp::acceptor::max_listen_connections, *ec);
  if (!*ec) return true;
  // The close reports into its own code, so *ec still tells the caller why opening failed.
  boost::system::error_code ignored;
  acceptor.close(ignored);
  return false;
}

// Opens every socket of the group on the endpoint, or none.
std::vector<tcp::acceptor> OpenGroup(const tcp::endpoint& wanted, const std::vector<boost::asio::io_context*>& contexts,
                                     boost::system::error_code* ec) {
  // A socket that shares nothing goes first: it fails if anything at all
  // listens on the port, even a socket that would share it.
  tcp::acceptor probe(*contexts.front());
  if (!OpenOne(probe, wanted, false, ec)) return {};
  std::vector<tcp::acceptor> group;
  const unsigned count = ListenerCount(static_cast<unsigned>(contexts.size()));
  // The probe is already bound and listening, so it serves as the single listener.
  if (count == 1) {
    group.push_back(std::move(probe));
    return group;
  }
  tcp::endpoint endpoint = wanted;
  // With port 0 the system picks the probe's port, say 50000, and the whole group then binds to
  // 50000 rather than each socket getting its own.
  endpoint.port(probe.local_endpoint(*ec).port());
  if (*ec) return {};
  // The probe shares its port with no one, so it has to close before the group can bind there.
  probe.close(*ec);
  for (unsigned i = 0; i < count; ++i) {
    tcp::acceptor acceptor(*contexts[i]);
    // Returning drops the group, whose destructor closes the sockets opened so far.
    if (!OpenOne(acceptor, endpoint, true, ec)) return {};
    group.push_back(std::move(acceptor));
  }
  return group;
}

}  // namespace

std::string ListenAddress::Authority() const {
  return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::optional<Listeners> Listen(const std::string& host, unsigned short port,
                                const std::vector<boost::asio::io_context*>& contexts, std::string* error) {
  // A colon marks an IPv6 literal: "::1" with port 8080 reads "[::1]:8080" in the error.
  const std::string wanted =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  boost::asio::io_context resolving;
  tcp::resolver resolver(resolving);
  boost::system::error_code ec;
  const tcp::resolver::results_type found =
      resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec) {
    *error = "cannot listen on " + wanted + ": " + ec.message();
    return std::nullopt;
  }
  // This is the error reported if the loop has no candidate to try; otherwise ec holds the last
  // failure.
  ec = make_error_code(boost::system::errc::address_not_available);
  for (const auto& candidate : found) {
    std::vector<tcp::acceptor> group = OpenGroup(candidate.endpoint(), contexts, &ec);
    if (group.empty()) continue;
    // The address is read back from the socket, so a requested port 0 is reported as the real one.
    const tcp::endpoint bound = group.front().local_endpoint(ec);
    if (ec) continue;
    Listeners listeners;
    listeners.address = {bound.address().to_string(), bound.port(), bound.address().is_v6()};
    listeners.acceptors = std::move(group);
    return listeners;
  }
  *error = "cannot listen on " + wanted + ": " +
           (ec == boost::asio::error::address_in_use ? std::string("the port is in use") : ec.message());
  return std::nullopt;
}

std::optional<Listeners> Adopt(const InheritedSocket& inherited, const std::vector<boost::asio::io_context*>& contexts,
                               std::string* error) {
  boost::system::error_code ec;
  tcp::acceptor acceptor(*contexts.front());
  acceptor.assign(inherited.ipv6 ? tcp::v6() : tcp::v4(), inherited.handle, ec);
  tcp::endpoint bound;
  // Asked only after a successful assign, so that the first error is the one reported.
  if (!ec) bound = acceptor.local_endpoint(ec);
  if (ec) {
    *error = "cannot take over the socket systemd passed: " + ec.message();
    return std::nullopt;
  }
  Listeners listeners;
  listeners.address = {bound.address().to_string(), bound.port(), bound.address().is_v6()};
  listeners.acceptors.push_back(std::move(acceptor));
  return listeners;
}

}  // namespace tarvex::host
