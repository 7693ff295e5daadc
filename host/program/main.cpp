// tarvex-host: loads an ISAPI extension module and serves it over HTTP.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/http/request_log.h"
#include "host/isapi/module.h"
#include "host/log.h"
#include "host/net/inherited_sockets.h"
#include "host/net/listener.h"
#include "host/net/server.h"
#include "host/program/options.h"
#include "host/program/process_setup.h"
#include "host/web_root/published_web_root.h"
#include "host/web_root/web_root.h"

namespace {

using namespace tarvex::host;
using Clock = std::chrono::steady_clock;

int Fail(const std::string& message) {
  LogLine("tarvex-host: " + message);
  return 1;
}

std::string DescribeVersion(tarvex::DWORD version) {
  return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

const char* SignalName(int number) {
  for (const StopSignal& stop : StopSignals())
    if (stop.number == number) return stop.name;
  return "a signal";
}

// Ends the process now, naming what it leaves unfinished.
[[noreturn]] void StopAtOnce(Server& server, const std::string& why) {
  std::string calls;
  for (const std::string& call : server.RunningCalls()) calls += (calls.empty() ? "" : ", ") + call;
  LogLine("tarvex-host: " + why + "; stopping at once with " +
          (calls.empty() ? std::string("no module call running") : "these calls still running: " + calls));
  std::_Exit(1);
}

// Stops at the first stop signal: lets running requests finish within the
// drain time, then ends the wait. At the end of the drain time the
// connections still open are closed, whatever they wait for; a module call
// still running then, or a second signal, stops the process at once.
class Shutdown {
 public:
  Shutdown(boost::asio::io_context& control, Server& server, std::chrono::seconds drain, bool quiet)
      : control_(control), server_(server), drain_(drain), quiet_(quiet), signals_(control), poll_(control) {
    for (const StopSignal& stop : StopSignals()) signals_.add(stop.number);
  }

  void Await() {
    signals_.async_wait([this](const boost::system::error_code& ec, int number) {
      if (ec) return;
      if (!quiet_) LogLine(std::string("tarvex-host: ") + SignalName(number) + ", stopping");
      server_.BeginStop();
      deadline_ = Clock::now() + drain_;
      signals_.async_wait([this](const boost::system::error_code& again, int second) {
        if (!again) StopAtOnce(server_, std::string("a second stop signal, ") + SignalName(second));
      });
      Poll();
    });
  }

 private:
  void Poll() {
    if (server_.OpenConnections() == 0) {
      control_.stop();
      return;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline_) {
      // The module goes next, so no call of it may run any longer.
      if (!server_.RunningCalls().empty() || now >= deadline_ + kClosingTime)
        StopAtOnce(server_, "the drain time ran out");
      if (!closing_) {
        closing_ = true;
        LogLine("tarvex-host: the drain time ran out; closing the connections still open (" +
                std::to_string(server_.OpenConnections()) + ")");
        server_.CloseConnections();
      }
    }
    poll_.expires_after(std::chrono::milliseconds(20));
    poll_.async_wait([this](const boost::system::error_code& ec) {
      if (!ec) Poll();
    });
  }

  // More than enough for closed connections to go.
  static constexpr std::chrono::seconds kClosingTime{2};

  boost::asio::io_context& control_;
  Server& server_;
  const std::chrono::seconds drain_;
  const bool quiet_;
  boost::asio::signal_set signals_;
  boost::asio::steady_timer poll_;
  Clock::time_point deadline_;
  bool closing_ = false;
};

// Opens the access log again on each reopen signal, after a log rotation
// has moved the file away. A failure leaves it writing to the old file.
class LogReopener {
 public:
  LogReopener(boost::asio::io_context& control, RequestLog& log) : log_(log), signals_(control) {
    for (const int number : ReopenSignals()) signals_.add(number);
  }

  void Await() {
    signals_.async_wait([this](const boost::system::error_code& ec, int) {
      if (ec) return;
      std::string error;
      if (!log_.Reopen(&error)) LogLine("tarvex-host: " + error);
      Await();
    });
  }

 private:
  RequestLog& log_;
  boost::asio::signal_set signals_;
};

ServerSettings SettingsFrom(const Options& options, const std::string& webRoot, RequestLog& requestLog) {
  ServerSettings settings;
  settings.threads = options.threads;
  settings.maxStandIns = options.maxStandIns;
  settings.maxBody = options.maxBody;
  settings.maxHeader = options.maxHeader;
  settings.maxChunkLine = options.maxChunkLine;
  settings.maxTrailer = options.maxTrailer;
  settings.idleTimeout = std::chrono::seconds(options.timeoutSeconds);
  settings.headTimeout = std::chrono::seconds(options.headTimeoutSeconds);
  settings.minBodyRate = options.minBodyRate;
  settings.maxConnections = options.maxConnections;
  settings.maxPerClient = options.maxPerClient;
  settings.mountUrl = options.mountUrl;
  settings.webRoot = webRoot;
  settings.quiet = options.quiet;
  settings.requestLog = &requestLog;
  settings.trustedProxy = options.trustedProxy;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseOptions(argc, argv);
  if (!parsed.options) {
    LogLine("tarvex-host: " + parsed.error);
    return 2;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  PrepareProcess();

  std::string error;
  const std::optional<std::string> webRoot = CheckWebRoot(options.webRoot, &error);
  if (!webRoot) return Fail(error);

  RequestLog requestLog;
  if (!options.accessLog.empty() && !requestLog.Open(options.accessLog, &error)) return Fail(error);

  Server server(SettingsFrom(options, *webRoot, requestLog));
  // From here a stop signal waits for its handler, even while the module loads.
  boost::asio::io_context control;
  Shutdown shutdown(control, server, std::chrono::seconds(options.drainSeconds), options.quiet);
  LogReopener reopener(control, requestLog);

  // Started by systemd with its socket, the host serves that one: it keeps
  // listening, and connections wait in it, while the host restarts.
  const std::optional<std::vector<InheritedSocket>> inherited = InheritedSockets(&error);
  if (!inherited) return Fail(error);
  if (inherited->size() > 1)
    return Fail("systemd passed " + std::to_string(inherited->size()) + " sockets; tarvex-host serves one");
  const std::optional<ListenAddress> address = inherited->empty()
                                                   ? server.Listen(options.listenHost, options.listenPort, &error)
                                                   : server.Listen(inherited->front(), &error);
  if (!address) return Fail(error);

  Module module;
  {
    // The module reads the web root while it loads; after that it is taken away again.
    PublishedWebRoot published;
    if (!published.Publish(*webRoot, &error)) return Fail(error);
    if (!module.Load(options.modulePath, &error)) return Fail(error);
  }

  server.Start(module);
  if (!options.quiet) {
    LogLine("tarvex-host: loaded " + options.modulePath + " (\"" + module.Description() + "\", interface " +
            DescribeVersion(module.Version()) + "), web root " + *webRoot + ", " + std::to_string(options.threads) +
            " threads");
  }
  std::printf("tarvex-host serving http://%s%s\n", address->Authority().c_str(), options.mountUrl.c_str());
  std::fflush(stdout);

  shutdown.Await();
  reopener.Await();
  control.run();
  server.Stop();
  module.Unload();
  return 0;
}
