#include "host/net/server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>

#include "host/http/access_log.h"
#include "host/http/answer_serializer.h"
#include "host/log.h"
#include "host/net/connection.h"

namespace tarvex::host {

namespace asio = boost::asio;
using boost::asio::ip::tcp;

// An AcceptPoint is one listening socket, with the loops its connections go
// to in turn.
struct Server::AcceptPoint {
  AcceptPoint(tcp::acceptor listening, std::vector<IoLoop*> loops)
      : acceptor(std::move(listening)),
        strand(asio::make_strand(acceptor.get_executor())),
        targets(std::move(loops)),
        retry(strand) {}

  tcp::acceptor acceptor;
  asio::strand<asio::any_io_executor> strand;
  std::vector<IoLoop*> targets;
  std::size_t next = 0;
  asio::steady_timer retry;  // retries when the process has run out of descriptors
};

// Each loop has one deadline timer; its handler re-arms it, so only one runs at a time.
struct Server::Sweeper {
  explicit Sweeper(IoLoop& loop) : timer(loop.Context()) {}
  asio::steady_timer timer;
};

namespace {

std::vector<std::unique_ptr<IoLoop>> MakeLoops(unsigned count) {
  std::vector<std::unique_ptr<IoLoop>> loops;
  for (unsigned i = 0; i < count; ++i) loops.push_back(std::make_unique<IoLoop>());
  return loops;
}

std::vector<IoLoop*> Pointers(const std::vector<std::unique_ptr<IoLoop>>& loops) {
  std::vector<IoLoop*> pointers;
  for (const auto& loop : loops) pointers.push_back(loop.get());
  return pointers;
}

// After these errors, accepting again at once would fail the same way.
bool OutOfResources(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

}  // namespace

Server::Server(ServerSettings settings)
    : settings_(std::move(settings)),
      limits_(settings_.maxConnections, settings_.maxPerClient),
      loops_(MakeLoops(settings_.threads)),
      runners_(Pointers(loops_), {settings_.maxStandIns, LoopRunners::kIdleTime}) {}

Server::~Server() { Stop(); }

std::optional<ListenAddress> Server::Listen(const std::string& host, unsigned short port, std::string* error) {
  std::optional<Listeners> listeners = host::Listen(host, port, Contexts(), error);
  if (!listeners) return std::nullopt;
  return Take(std::move(*listeners));
}

std::optional<ListenAddress> Server::Listen(const InheritedSocket& inherited, std::string* error) {
  std::optional<Listeners> listeners = host::Adopt(inherited, Contexts(), error);
  if (!listeners) return std::nullopt;
  return Take(std::move(*listeners));
}

std::vector<asio::io_context*> Server::Contexts() const {
  std::vector<asio::io_context*> contexts;
  for (const auto& loop : loops_) contexts.push_back(&loop->Context());
  return contexts;
}

ListenAddress Server::Take(Listeners listeners) {
  address_ = listeners.address;
  portText_ = std::to_string(address_.port);
  // Of K sockets, socket k hands its connections to loops k, k + K, k + 2K, ...
  const std::size_t count = listeners.acceptors.size();
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<IoLoop*> targets;
    for (std::size_t i = k; i < loops_.size(); i += count) targets.push_back(loops_[i].get());
    acceptPoints_.push_back(std::make_unique<AcceptPoint>(std::move(listeners.acceptors[k]), std::move(targets)));
  }
  return address_;
}

void Server::Start(const Module& module) {
  module_ = &module;
  for (const auto& point : acceptPoints_) asio::dispatch(point->strand, [this, p = point.get()] { Accept(*p); });
  for (std::size_t i = 0; i < loops_.size(); ++i) {
    sweepers_.push_back(std::make_unique<Sweeper>(*loops_[i]));
    Sweep(i);
  }
  runners_.Start();
}

void Server::BeginStop() {
  stopping_ = true;
  for (const auto& point : acceptPoints_) {
    asio::post(point->strand, [p = point.get()] {
      boost::system::error_code ignored;
      p->acceptor.close(ignored);
      p->retry.cancel();
    });
  }
  for (const auto& loop : loops_) loop->VisitConnections([](Connection& connection) { connection.StopIfWaiting(); });
}

void Server::CloseConnections() {
  for (const auto& loop : loops_) loop->VisitConnections([](Connection& connection) { connection.CloseSoon(); });
}

void Server::Stop() { runners_.Stop(); }

void Server::Accept(AcceptPoint& point) {
  IoLoop& loop = *point.targets[point.next++ % point.targets.size()];
  point.acceptor.async_accept(
      asio::make_strand(loop.Context()),
      asio::bind_executor(point.strand, [this, &point, &loop](const boost::system::error_code& ec, ClientSocket socket) {
        OnAccept(point, loop, ec, std::move(socket));
      }));
}

void Server::OnAccept(AcceptPoint& point, IoLoop& loop, const boost::system::error_code& ec, ClientSocket socket) {
  // A stop closes the acceptor. A connection accepted just before that is
  // still served: its client may have sent a request, which closing it here
  // would reset.
  const bool open = point.acceptor.is_open();
  if (!open && (ec || !socket.is_open())) return;
  if (open && OutOfResources(ec)) {
    // Connections wait in the backlog until a descriptor comes free.
    point.retry.expires_after(std::chrono::milliseconds(50));
    point.retry.async_wait([this, &point](const boost::system::error_code& waited) {
      if (!waited) Accept(point);
    });
    return;
  }
  boost::system::error_code peerError;
  const tcp::endpoint peer = socket.remote_endpoint(peerError);
  if (!ec && !peerError) {
    std::optional<ClientLimits::Admission> admission = limits_.Admit(peer.address());
    if (admission) {
      std::make_shared<Connection>(*this, loop, std::move(socket), std::move(*admission), peer)->Start();
    } else {
      RefuseBusy(socket, peer.address().to_string());
    }
  }
  if (open) Accept(point);
}

// RefuseBusy answers 503 at once, without waiting on the client, and then
// closes the connection.
void Server::RefuseBusy(ClientSocket& socket, const std::string& client) {
  AnswerSerializer busy;
  busy.Serialize(StatusPage(503), {11, false, false});
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
  const std::array<asio::const_buffer, 2> buffers = {asio::buffer(busy.Head()), asio::buffer(busy.Body())};
  asio::write(socket, buffers, ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  // What the client has sent already, read away, lets the close end the
  // connection without a reset that could destroy the answer.
  char discard[4096];
  socket.read_some(asio::buffer(discard), ignored);
  socket.close(ignored);
  LogRequest({client, "", 503, busy.Body().size(), "", ""});
}

void Server::LogRequest(const AccessLogEntry& entry) const {
  if (settings_.quiet) return;
  if (settings_.requestLog != nullptr) {
    settings_.requestLog->Write(AccessLogLine(entry));
  } else {
    LogLine(AccessLogLine(entry));
  }
}

void Server::Sweep(std::size_t index) {
  Sweeper& sweeper = *sweepers_[index];
  sweeper.timer.expires_after(kSweepPeriod);
  sweeper.timer.async_wait([this, index](const boost::system::error_code& ec) {
    if (ec) return;
    const auto now = Connection::Clock::now();
    loops_[index]->VisitConnections([now](Connection& connection) { connection.ExpireIfDue(now); });
    Sweep(index);
  });
}

}  // namespace tarvex::host
