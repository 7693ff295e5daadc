#include "host/net/connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <limits>
#include <utility>

#include "host/http/access_log.h"
#include "host/http/text.h"
#include "host/isapi/extension_request.h"
#include "host/log.h"
#include "host/net/loop_runners.h"
#include "host/net/server.h"

namespace tarvex::host {

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

// Each read asks for this many bytes.
constexpr std::size_t kReadSize = 16 * 1024;
// A buffer that grew past this for a large head or body is given back between requests.
constexpr std::size_t kKeptBuffer = 64 * 1024;
// The same holds for an answer's head, which a module's fields can make large.
constexpr std::size_t kKeptHead = 4 * 1024;
constexpr Connection::Clock::rep kNever = std::numeric_limits<Connection::Clock::rep>::max();
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

RequestLimits LimitsOf(const ServerSettings& settings) {
  return {settings.maxHeader, settings.maxBody, settings.maxChunkLine, settings.maxTrailer};
}

}  // namespace

Connection::Connection(Server& server, IoLoop& loop, ClientSocket socket, ClientLimits::Admission admission,
                       const boost::asio::ip::tcp::endpoint& peer)
    : server_(server),
      loop_(loop),
      strand_(socket.get_executor()),
      socket_(std::move(socket)),
      admission_(std::move(admission)),
      remoteAddr_(peer.address().to_string()),
      remotePort_(std::to_string(peer.port())),
      deadline_(kNever),
      reader_(LimitsOf(server.Settings())) {}

Connection::~Connection() {
  if (registration_) loop_.Unregister(*registration_);
}

void Connection::Start() {
  asio::dispatch(strand_, [self = shared_from_this()] { self->Begin(); });
}

void Connection::Begin() {
  registration_ = loop_.Register(this);
  boost::system::error_code ignored;
  // Answers go out whole, at once; the module's callbacks look at the socket without waiting.
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  socket_.non_blocking(true, ignored);
  NewRequest(true);
  // A stop that began while the connection was on its way here did not see it.
  if (server_.Stopping()) AllowLastRequest();
  Read();
}

void Connection::ExpireIfDue(Clock::time_point now) {
  if (deadline_.load(std::memory_order_relaxed) > now.time_since_epoch().count()) return;
  // The connection is gone already when the last handler has just let go of it.
  if (std::shared_ptr<Connection> self = weak_from_this().lock())
    asio::post(strand_, [self = std::move(self)] { self->Expire(); });
}

void Connection::StopIfWaiting() {
  if (std::shared_ptr<Connection> self = weak_from_this().lock()) {
    asio::post(strand_, [self = std::move(self)] {
      if (self->phase_ != Phase::kWaiting) return;
      // A connection between requests ends as after its last answer; its
      // read under way goes on as the linger's.
      if (!self->requestDue_) {
        self->StopSending();
      } else {
        self->AllowLastRequest();
      }
    });
  }
}

void Connection::AllowLastRequest() {
  // The client of a new connection, or of one with part of a head in, has
  // sent or is sending a request. Ending the connection now would fail that
  // request, and a client sends a request again only when it came on a
  // connection the client reused. So the request gets the linger time to
  // arrive, then its answer, after which the connection ends as every
  // connection does in a stop.
  const Clock::rep linger = (Clock::now() + Server::kLingerTime).time_since_epoch().count();
  if (linger < deadline_.load(std::memory_order_relaxed)) deadline_.store(linger, std::memory_order_relaxed);
}

void Connection::CloseSoon() {
  if (std::shared_ptr<Connection> self = weak_from_this().lock())
    asio::post(strand_, [self = std::move(self)] { self->Close(); });
}

void Connection::Expire() {
  if (deadline_.load(std::memory_order_relaxed) <= Clock::now().time_since_epoch().count()) Close();
}

void Connection::SetDeadline(Clock::time_point deadline) {
  deadline_.store(deadline.time_since_epoch().count(), std::memory_order_relaxed);
}

// The body must keep up an average of --min-body-rate after the head timeout's grace.
void Connection::SetBodyDeadline() {
  const ServerSettings& settings = server_.Settings();
  if (settings.minBodyRate == 0) {
    SetDeadline(Clock::now() + settings.idleTimeout);
    return;
  }
  const auto allowed = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bodyReceived_) / static_cast<double>(settings.minBodyRate)));
  SetDeadline(bodyStart_ + settings.headTimeout + allowed);
}

void Connection::NewRequest(bool first) {
  const ServerSettings& settings = server_.Settings();
  phase_ = Phase::kWaiting;
  reader_.Reset();
  continueWanted_ = false;
  bodyReceived_ = 0;
  // A new connection is there to send a request: its head is due from the start.
  requestDue_ = first || buffer_.size() != 0;
  SetDeadline(Clock::now() + (requestDue_ ? settings.headTimeout : settings.idleTimeout));
}

void Connection::Read() {
  socket_.async_read_some(buffer_.prepare(kReadSize),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t bytes) {
                            self->OnRead(ec, bytes);
                          });
}

void Connection::OnRead(const boost::system::error_code& ec, std::size_t bytes) {
  if (ec || phase_ == Phase::kClosed) {
    Close();
    return;
  }
  buffer_.commit(bytes);
  if (phase_ == Phase::kLingering) {
    buffer_.consume(buffer_.size());
    Read();
    return;
  }
  if (!requestDue_) {
    requestDue_ = true;
    SetDeadline(Clock::now() + server_.Settings().headTimeout);
  }
  Parse();
}

void Connection::Parse() {
  while (true) {
    const std::size_t used = reader_.Put({static_cast<const char*>(buffer_.data().data()), buffer_.size()});
    buffer_.consume(used);
    if (phase_ == Phase::kBody) bodyReceived_ += used;
    switch (reader_.state()) {
      case RequestReader::State::kHeadDone:
        if (!OnHead()) return;
        if (continueWanted_) {
          SendContinue();
          return;
        }
        continue;
      case RequestReader::State::kDone:
        Dispatch();
        return;
      case RequestReader::State::kRefused:
        Answer(StatusPage(reader_.Refusal()), true);
        return;
      default:
        // Every byte there is has been used, or is held for a head still incomplete.
        WaitForMore();
        return;
    }
  }
}

void Connection::WaitForMore() {
  if (phase_ == Phase::kBody) SetBodyDeadline();
  Read();
}

bool Connection::OnHead() {
  const http::request_header<>& head = reader_.Head();
  const bool bodyAnnounced = reader_.BodyAnnounced();
  if (!MountedAt(reader_.Target().path, server_.Settings().mountUrl)) {
    // The body is not read: the connection can go on only without one.
    Answer(StatusPage(404), bodyAnnounced);
    return false;
  }
  reader_.BeginBody();
  if (reader_.state() == RequestReader::State::kRefused) {
    Answer(StatusPage(reader_.Refusal()), true);
    return false;
  }
  if (const std::string_view expect = head[http::field::expect]; !expect.empty()) {
    if (!SameText(expect, "100-continue")) {
      Answer(StatusPage(417), true);
      return false;
    }
    continueWanted_ = bodyAnnounced && head.version() >= 11;
  }
  if (bodyAnnounced) {
    phase_ = Phase::kBody;
    bodyStart_ = Clock::now();
    SetBodyDeadline();
  }
  return true;
}

void Connection::SendContinue() {
  continueWanted_ = false;
  asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                    [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                      if (ec) {
                        self->Close();
                      } else {
                        self->Parse();
                      }
                    });
}

void Connection::Dispatch() {
  phase_ = Phase::kCalling;
  deadline_.store(kNever, std::memory_order_relaxed);
  HttpAnswer answer;
  try {
    answer = CallModule();
  } catch (...) {
    answer = StatusPage(500);
    answer.fault = "no memory left for the request";
  }
  Answer(std::move(answer), false);
}

HttpAnswer Connection::CallModule() {
  const ServerSettings& settings = server_.Settings();
  const http::request_header<>& message = reader_.Head();
  const RequestOrigin origin{settings.mountUrl, settings.webRoot, server_.Address().address,
                             server_.PortText(), remoteAddr_, remotePort_};
  ExtensionRequest request(MakeRequestFacts(message, reader_.Target(), origin, std::move(reader_.Body())), &socket_);
  LoopRunners::Call call(loop_, message.method_string(), message.target());
  return request.Run(server_.LoadedModule());
}

void Connection::Answer(HttpAnswer answer, bool close) {
  const bool haveHead = reader_.HasHead();
  const http::request_header<>* head = haveHead ? &reader_.Head() : nullptr;
  if (!answer.fault.empty()) {
    const std::string request =
        haveHead ? EscapeControls(std::string(head->method_string()) + " " + std::string(head->target())) : "-";
    LogLine("tarvex-host: " + answer.fault + " (" + request + ")");
  }
  keepAlive_ = !close && reader_.KeepAlive() && !server_.Stopping();
  status_ = answer.status;
  const bool headRequest = haveHead && head->method() == http::verb::head;
  answerBytes_ = headRequest ? 0 : answer.body.size();
  serializer_.Serialize(std::move(answer), {haveHead ? head->version() : 11u, keepAlive_, headRequest});
  phase_ = Phase::kAnswering;
  std::array<asio::const_buffer, 2> buffers = {asio::buffer(serializer_.Head()), asio::buffer(serializer_.Body())};
  // Most answers fit the socket's buffer at once: written here, they need no
  // completion to be dispatched, and the next request is read right away.
  boost::system::error_code error;
  std::size_t written = socket_.write_some(buffers, error);
  if (error && error != asio::error::would_block) {
    OnWritten(error, false);
    return;
  }
  if (written == serializer_.Size()) {
    OnWritten({}, false);
    return;
  }
  for (asio::const_buffer& buffer : buffers) {
    const std::size_t done = std::min(written, buffer.size());
    buffer += done;
    written -= done;
  }
  // The client has the idle time to take in the rest.
  SetDeadline(Clock::now() + server_.Settings().idleTimeout);
  asio::async_write(socket_, buffers, [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
    self->OnWritten(ec, true);
  });
}

void Connection::OnWritten(const boost::system::error_code& ec, bool dispatched) {
  if (!server_.Settings().quiet) {
    AccessLogEntry entry{remoteAddr_, "", status_, answerBytes_, "", ""};
    std::string requestLine;
    if (reader_.HasHead()) {
      const http::request_header<>& head = reader_.Head();
      requestLine.append(head.method_string()).append(" ").append(head.target());
      requestLine.append(head.version() >= 11 ? " HTTP/1.1" : " HTTP/1.0");
      entry.requestLine = requestLine;
      entry.referer = head[http::field::referer];
      entry.userAgent = head[http::field::user_agent];
      entry.client = LoggedClient(remoteAddr_, head["X-Forwarded-For"], server_.Settings().trustedProxy);
    }
    server_.LogRequest(entry);
  }
  serializer_.Release(kKeptHead);
  if (ec) {
    Close();
    return;
  }
  if (dispatched || buffer_.size() == 0) {
    NextRequest();
  } else {
    // Requests sent ahead are taken one handler at a time, not one call deeper each.
    // Until then the connection is still answering, so a stop leaves it to this.
    asio::post(strand_, [self = shared_from_this()] {
      if (self->phase_ == Phase::kAnswering) self->NextRequest();
    });
  }
}

void Connection::NextRequest() {
  // A stop that came while the answer was on its way ends the connection after it.
  if (!keepAlive_ || server_.Stopping()) {
    Linger();
    return;
  }
  if (buffer_.size() == 0 && buffer_.capacity() > kKeptBuffer) buffer_.shrink_to_fit();
  NewRequest(false);
  if (buffer_.size() == 0) {
    Read();
  } else {
    Parse();
  }
}

void Connection::Linger() {
  StopSending();
  buffer_.consume(buffer_.size());
  Read();
}

void Connection::StopSending() {
  phase_ = Phase::kLingering;
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  SetDeadline(Clock::now() + Server::kLingerTime);
}

void Connection::Close() {
  if (phase_ == Phase::kClosed) return;
  phase_ = Phase::kClosed;
  deadline_.store(kNever, std::memory_order_relaxed);
  boost::system::error_code ignored;
  // The operations under way end, and with them their hold on the
  // connection. Closing alone ends them too, but under Wine not a write
  // that waits for room in the socket's buffer.
  socket_.cancel(ignored);
  socket_.close(ignored);
}

}  // namespace tarvex::host
