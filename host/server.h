// The HTTP side: libmicrohttpd in its thread-pool mode, answering the module's
// URL through the module and every other path with 404. A request for the
// module waits, its connection suspended, while a worker calls the module.
#pragma once
#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "host/http_answer.h"
#include "host/listen_socket.h"
#include "host/module.h"
#include "host/request_facts.h"
#include "host/worker_pool.h"

namespace tarvex::host {

struct ServerSettings {
  ListenSocket listener;
  unsigned threads = 1;  // for connections, and as many for module calls
  std::size_t maxBody = 0;
  unsigned timeoutSeconds = 30;
  std::string mountUrl;
  std::string webRoot;
  bool quiet = false;
};

class Server {
 public:
  // Request headers and the request line together must fit in this much
  // memory per connection; a larger head gets 431 from libmicrohttpd.
  static constexpr std::size_t kConnectionMemory = 32 * 1024;

  Server(const Module& module, ServerSettings settings);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Takes over the listen socket.
  bool Start(std::string* error);
  // Stops accepting, lets running requests finish for at most `drain`, then
  // closes every connection. No module call runs once it returns.
  void Stop(std::chrono::milliseconds drain);

 private:
  struct Exchange;

  static void* OnUri(void* self, const char* uri, MHD_Connection* connection);
  static MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                              const char* version, const char* uploadData, std::size_t* uploadSize, void** context);
  static void OnCompleted(void* self, MHD_Connection* connection, void** context, MHD_RequestTerminationCode reason);
  static void OnLog(void* self, const char* format, va_list arguments);

  MHD_Result Receive(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method,
                     const char* version, const char* uploadData, std::size_t* uploadSize);
  RequestFacts Facts(MHD_Connection* connection, Exchange& exchange) const;
  MHD_Result Dispatch(MHD_Connection* connection, Exchange& exchange);
  HttpAnswer CallModule(Exchange& exchange) const;
  MHD_Result Send(MHD_Connection* connection, const Exchange& exchange, HttpAnswer answer);

  const Module& module_;
  ServerSettings settings_;
  std::unique_ptr<WorkerPool> workers_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<bool> draining_{false};
  // Requests whose line has arrived and whose answer is not yet through.
  std::mutex openMutex_;
  std::condition_variable openChanged_;
  long open_ = 0;
};

}  // namespace tarvex::host
