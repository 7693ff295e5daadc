#include "host/server.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/extension_request.h"
#include "host/log.h"
#include "host/response_framing.h"

namespace tarvex::host {

// How much of a body that outgrew --max-body without announcing its length is
// read and dropped so that the client can still be told 413; past it the
// connection is closed.
constexpr std::size_t kDiscardLimit = 4 * 1024 * 1024;

struct Server::Exchange {
  std::string rawUri;  // as on the request line, query string included
  std::string method;
  std::string version;
  bool started = false;
  std::string scriptName;
  std::string pathInfo;
  std::string body;
  std::unique_ptr<ExtensionRequest> request;  // while the module has it
  std::optional<HttpAnswer> answer;           // the module's, once it is done
  bool notFound = false;
  bool tooLarge = false;
  std::size_t discarded = 0;
};

namespace {

// The module's URL is matched without regard to case, as on the server it was built for.
bool MountedAt(std::string_view path, std::string_view mount) {
  if (path.size() < mount.size()) return false;
  for (std::size_t i = 0; i < mount.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(path[i])) != std::tolower(static_cast<unsigned char>(mount[i])))
      return false;
  return path.size() == mount.size() || path[mount.size()] == '/';
}

MHD_Result CollectHeader(void* headers, MHD_ValueKind, const char* name, const char* value) {
  static_cast<std::vector<std::pair<std::string, std::string>>*>(headers)->emplace_back(name,
                                                                                        value != nullptr ? value : "");
  return MHD_YES;
}

void Peer(MHD_Connection* connection, std::string* address, std::string* port) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return;
  const socklen_t length = info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(info->client_addr, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    *address = host;
    *port = service;
  }
}

// The host part of a Host header: "example.org:8080" and "[::1]:8080" lose their port.
std::string HostName(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    return std::string(close == std::string_view::npos ? host : host.substr(0, close + 1));
  }
  return std::string(host.substr(0, host.find(':')));
}

bool HasBody(MHD_Connection* connection) {
  const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  return (length != nullptr && std::strtoull(length, nullptr, 10) != 0) ||
         MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
}

void FreeBody(void* body) { delete static_cast<std::string*>(body); }

}  // namespace

Server::Server(const Module& module, ServerSettings settings) : module_(module), settings_(std::move(settings)) {}

Server::~Server() { Stop(std::chrono::milliseconds(0)); }

bool Server::Start(std::string* error) {
  workers_ = std::make_unique<WorkerPool>(settings_.threads);
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (settings_.listener.ipv6) flags |= MHD_USE_IPv6;
  daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Server::OnRequest, this,                                //
                             MHD_OPTION_EXTERNAL_LOGGER, &Server::OnLog, this,                                    //
                             MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(settings_.listener.fd),            //
                             MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned int>(settings_.threads),           //
                             MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned int>(settings_.timeoutSeconds),  //
                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(kConnectionMemory),     //
                             MHD_OPTION_URI_LOG_CALLBACK, &Server::OnUri, this,                                   //
                             MHD_OPTION_NOTIFY_COMPLETED, &Server::OnCompleted, this,                             //
                             MHD_OPTION_END);
  if (daemon_ == nullptr) {
    workers_.reset();
    *error = "cannot start the HTTP server on " + settings_.listener.Authority();
    return false;
  }
  return true;
}

void Server::Stop(std::chrono::milliseconds drain) {
  if (daemon_ == nullptr) return;
  // Answers given from now on close their connection.
  draining_ = true;
  const MHD_socket listener = MHD_quiesce_daemon(daemon_);
  if (listener != MHD_INVALID_SOCKET) ::close(listener);
  {
    std::unique_lock<std::mutex> lock(openMutex_);
    openChanged_.wait_for(lock, drain, [this] { return open_ == 0; });
  }
  // Module calls still going resume their connections, so the daemon has to outlive them.
  workers_->Stop();
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

void* Server::OnUri(void* self, const char* uri, MHD_Connection*) {
  auto& server = *static_cast<Server*>(self);
  Exchange* exchange = nullptr;
  try {
    exchange = new Exchange;
    exchange->rawUri = uri != nullptr ? uri : "";
  } catch (...) {
    delete exchange;
    return nullptr;  // the request is then refused
  }
  std::lock_guard<std::mutex> lock(server.openMutex_);
  ++server.open_;
  return exchange;
}

void Server::OnCompleted(void* self, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  auto* exchange = static_cast<Exchange*>(*context);
  if (exchange == nullptr) return;
  delete exchange;
  *context = nullptr;
  auto& server = *static_cast<Server*>(self);
  std::lock_guard<std::mutex> lock(server.openMutex_);
  if (--server.open_ == 0) server.openChanged_.notify_all();
}

void Server::OnLog(void* self, const char* format, va_list arguments) {
  if (static_cast<Server*>(self)->settings_.quiet) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  LogLine("tarvex-host: http: " + line);
}

MHD_Result Server::OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* uploadData, std::size_t* uploadSize, void** context) {
  auto* exchange = static_cast<Exchange*>(*context);
  if (exchange == nullptr) return MHD_NO;
  try {
    return static_cast<Server*>(self)->Receive(connection, *exchange, url, method, version, uploadData, uploadSize);
  } catch (const std::exception& e) {
    LogLine(std::string("tarvex-host: request dropped: ") + e.what());
  } catch (...) {
    LogLine("tarvex-host: request dropped");
  }
  return MHD_NO;
}

MHD_Result Server::Receive(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method,
                           const char* version, const char* uploadData, std::size_t* uploadSize) {
  if (!exchange.started) {
    // The head is in: route it and check the announced body size before any body is read.
    exchange.started = true;
    exchange.method = method;
    exchange.version = version;
    const std::string_view path = url;
    if (!MountedAt(path, settings_.mountUrl)) {
      // Without a body to skip, the answer can wait for the end of the request
      // and keep the connection; answering now would close it.
      if (HasBody(connection)) return Send(connection, exchange, StatusPage(404));
      exchange.notFound = true;
      return MHD_YES;
    }
    if (const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      // libmicrohttpd has already refused a Content-Length that is not a number.
      if (std::strtoull(length, nullptr, 10) > settings_.maxBody) return Send(connection, exchange, StatusPage(413));
    }
    exchange.scriptName = path.substr(0, settings_.mountUrl.size());
    exchange.pathInfo = path.substr(settings_.mountUrl.size());
    return MHD_YES;
  }
  if (*uploadSize != 0) {
    if (!exchange.tooLarge && *uploadSize <= settings_.maxBody - exchange.body.size()) {
      exchange.body.append(uploadData, *uploadSize);
    } else {
      if (!exchange.tooLarge) std::string().swap(exchange.body);
      exchange.tooLarge = true;
      exchange.discarded += *uploadSize;
      if (exchange.discarded > kDiscardLimit) return MHD_NO;
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  if (exchange.answer) return Send(connection, exchange, std::move(*exchange.answer));
  if (exchange.notFound) return Send(connection, exchange, StatusPage(404));
  if (exchange.tooLarge) return Send(connection, exchange, StatusPage(413));
  return Dispatch(connection, exchange);
}

RequestFacts Server::Facts(MHD_Connection* connection, Exchange& exchange) const {
  RequestFacts facts;
  facts.method = exchange.method;
  if (const std::size_t mark = exchange.rawUri.find('?'); mark != std::string::npos)
    facts.rawQuery = exchange.rawUri.substr(mark + 1);
  facts.scriptName = exchange.scriptName;
  facts.pathInfo = exchange.pathInfo;
  facts.pathTranslated = settings_.webRoot + exchange.pathInfo;
  facts.protocol = exchange.version;
  const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  facts.serverName = host != nullptr && *host != '\0' ? HostName(host) : settings_.listener.address;
  facts.serverPort = std::to_string(settings_.listener.port);
  Peer(connection, &facts.remoteAddr, &facts.remotePort);
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &facts.headers);
  facts.body = std::move(exchange.body);
  return facts;
}

MHD_Result Server::Dispatch(MHD_Connection* connection, Exchange& exchange) {
  const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  exchange.request =
      std::make_unique<ExtensionRequest>(Facts(connection, exchange), socket != nullptr ? socket->connect_fd : -1);
  // Suspended, the connection and its exchange stay as they are until it is
  // resumed; libmicrohttpd then calls again and finds the answer.
  MHD_suspend_connection(connection);
  bool posted = false;
  try {
    posted = workers_->Post([this, connection, &exchange] {
      try {
        exchange.answer = CallModule(exchange);
      } catch (...) {
        exchange.answer = HttpAnswer{500, {}, {}, "no memory left to frame the answer"};
      }
      exchange.request.reset();
      MHD_resume_connection(connection);
    });
  } catch (...) {
    // Not queued: answered below.
  }
  if (!posted) {
    exchange.request.reset();
    exchange.answer = StatusPage(503);
    exchange.answer->fault = "the host is stopping";
    MHD_resume_connection(connection);
  }
  return MHD_YES;
}

HttpAnswer Server::CallModule(Exchange& exchange) const {
  ExtensionRequest& request = *exchange.request;
  DWORD result = HSE_STATUS_ERROR;
  try {
    result = module_.HttpExtensionProc(request.ControlBlock());
  } catch (...) {
    HttpAnswer page = StatusPage(500);
    page.fault = "the module let an exception escape";
    return page;
  }
  return FrameAnswer(request.TakeOutput(), result);
}

MHD_Result Server::Send(MHD_Connection* connection, const Exchange& exchange, HttpAnswer answer) {
  if (!answer.fault.empty())
    LogLine("tarvex-host: " + answer.fault + " (" + exchange.method + " " + exchange.rawUri + ")");
  const std::size_t bytes = answer.body.size();
  auto* body = new std::string(std::move(answer.body));
  MHD_Response* response =
      MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), &FreeBody, body);
  if (response == nullptr) {
    delete body;
    return MHD_NO;
  }
  // A field libmicrohttpd refuses (a line break in it, say) is left out.
  for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  if (draining_) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued = MHD_queue_response(connection, answer.status, response);
  MHD_destroy_response(response);
  if (!settings_.quiet) {
    std::string address = "-";
    std::string port;
    Peer(connection, &address, &port);
    LogLine(address + " \"" + exchange.method + " " + exchange.rawUri + " " + exchange.version + "\" " +
            std::to_string(answer.status) + " " + std::to_string(bytes));
  }
  return queued;
}

}  // namespace tarvex::host
