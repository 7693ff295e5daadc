// Server is the HTTP side: it runs one I/O loop per thread, and each loop
// accepts its share of the connections (sockets sharing the port where the
// system spreads them, else one socket whose connections are dealt out), reads
// requests with Beast's parser, calls the module inline and writes its answer.
// Every other path gets 404.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/client_socket.h"
#include "host/http/access_log.h"
#include "host/http/request_log.h"
#include "host/isapi/module.h"
#include "host/net/client_limits.h"
#include "host/net/io_loop.h"
#include "host/net/listener.h"
#include "host/net/loop_runners.h"

namespace tarvex::host {

// ServerSettings holds what the options set (see options.h), with the web
// root checked.
struct ServerSettings {
  unsigned threads = 1;
  unsigned maxStandIns = 0;
  std::size_t maxBody = 0;
  std::size_t maxHeader = 0;
  std::size_t maxChunkLine = 0;
  std::size_t maxTrailer = 0;
  std::chrono::seconds idleTimeout{0};
  std::chrono::seconds headTimeout{0};
  std::size_t minBodyRate = 0;  // in bytes per second; 0 means none
  unsigned maxConnections = 0;
  unsigned maxPerClient = 0;
  std::string mountUrl;
  std::string webRoot;
  bool quiet = false;
  RequestLog* requestLog = nullptr;  // nullptr means standard error
  std::string trustedProxy;          // holds a numeric address; empty means none
};

class Server {
 public:
  // How often each loop looks for connections past their deadline.
  static constexpr std::chrono::milliseconds kSweepPeriod{250};
  // How long a closing connection reads on after its last answer, so that
  // what the client still sends does not reset the connection under it.
  static constexpr std::chrono::seconds kLingerTime{2};

  explicit Server(ServerSettings settings);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Opens the listening sockets; on failure *error holds one line.
  std::optional<ListenAddress> Listen(const std::string& host, unsigned short port, std::string* error);
  // Serves a socket that listens already instead.
  std::optional<ListenAddress> Listen(const InheritedSocket& inherited, std::string* error);
  // Serves through the module, which must stay loaded until Stop returns.
  void Start(const Module& module);
  // Stops accepting and ends the connections that wait for a request;
  // running requests go on, and their connections end once answered.
  void BeginStop();
  // Closes every connection now, the one a module call runs for once it returns.
  void CloseConnections();
  // Returns how many connections are still open.
  unsigned OpenConnections() const { return limits_.Open(); }
  // Returns "METHOD target" for each module call running now.
  std::vector<std::string> RunningCalls() { return runners_.RunningCalls(); }
  // Ends every thread; no module call runs once it returns.
  void Stop();

  // The connections use these.
  const ServerSettings& Settings() const { return settings_; }
  const Module& LoadedModule() const { return *module_; }
  bool Stopping() const { return stopping_.load(); }
  const ListenAddress& Address() const { return address_; }
  const std::string& PortText() const { return portText_; }
  // Writes one line of the request log, unless it is off.
  void LogRequest(const AccessLogEntry& entry) const;

 private:
  struct AcceptPoint;

  std::vector<boost::asio::io_context*> Contexts() const;
  ListenAddress Take(Listeners listeners);
  void Accept(AcceptPoint& point);
  void OnAccept(AcceptPoint& point, IoLoop& loop, const boost::system::error_code& ec, ClientSocket socket);
  void RefuseBusy(ClientSocket& socket, const std::string& client);
  void Sweep(std::size_t loop);

  ServerSettings settings_;
  const Module* module_ = nullptr;
  ListenAddress address_;
  std::string portText_;
  std::atomic<bool> stopping_{false};
  ClientLimits limits_;
  // The loops go before what their connections use as they close.
  std::vector<std::unique_ptr<IoLoop>> loops_;
  std::vector<std::unique_ptr<AcceptPoint>> acceptPoints_;
  struct Sweeper;
  std::vector<std::unique_ptr<Sweeper>> sweepers_;
  LoopRunners runners_;
};

}  // namespace tarvex::host
