// Connection serves one client connection: a RequestReader reads and checks
// its requests, the module is called inline for each, the answers are written
// back, and the connection keeps its own deadlines. Everything but the three
// calls from outside runs on the connection's strand.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/client_socket.h"
#include "host/http/answer.h"
#include "host/http/answer_serializer.h"
#include "host/http/request_reader.h"
#include "host/net/client_limits.h"
#include "host/net/io_loop.h"

namespace tarvex::host {

class Server;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(Server& server, IoLoop& loop, ClientSocket socket, ClientLimits::Admission admission,
             const boost::asio::ip::tcp::endpoint& peer);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Registers with the loop and reads the first request.
  void Start();
  // From any thread, with the loop's connections held: the connection
  // closes soon when its deadline has passed.
  void ExpireIfDue(Clock::time_point now);
  // From any thread, with the loop's connections held: a connection that
  // waits between requests soon ends the way it does after a last answer
  // (see Linger); one whose request is due gets it served first, within
  // Server::kLingerTime.
  void StopIfWaiting();
  // From any thread, with the loop's connections held: the connection closes
  // soon, whatever it is doing, once a module call running for it returns.
  void CloseSoon();

 private:
  enum class Phase {
    kWaiting,    // the connection waits for a request head, whole or in part
    kBody,       // the head is in and accepted; the body is being read
    kCalling,    // the module has the request
    kAnswering,  // the answer is being written
    kLingering,  // the last answer is out; what the client still sends is read away
    kClosed,
  };
  void Begin();
  // In a stop, a request that is due gets Server::kLingerTime at most to come in.
  void AllowLastRequest();
  void NewRequest(bool first);
  void Read();
  void OnRead(const boost::system::error_code& ec, std::size_t bytes);
  void Parse();
  void WaitForMore();
  bool OnHead();
  void SendContinue();
  void Dispatch();
  HttpAnswer CallModule();
  void Answer(HttpAnswer answer, bool close);
  // dispatched says that OnWritten runs as the completion of an asynchronous
  // write, not from Answer.
  void OnWritten(const boost::system::error_code& ec, bool dispatched);
  // After an answer, NextRequest reads the next request or ends the connection.
  void NextRequest();
  // Ends the connection without a reset, which could destroy what was sent
  // last, or a request the client has just sent: sends the end of the
  // stream, then reads away what the client still sends until it closes
  // too, or Server::kLingerTime runs out.
  void Linger();
  // StopSending does what Linger does, for a connection whose read is under way.
  void StopSending();
  void Close();
  void Expire();
  void SetDeadline(Clock::time_point deadline);
  void SetBodyDeadline();

  Server& server_;
  IoLoop& loop_;
  const ClientStrand strand_;
  ClientSocket socket_;
  ClientLimits::Admission admission_;
  std::optional<IoLoop::Registration> registration_;
  const std::string remoteAddr_;
  const std::string remotePort_;
  // Holds the deadline of what the connection waits for; the loop's sweep reads it.
  std::atomic<Clock::rep> deadline_;

  Phase phase_ = Phase::kWaiting;
  boost::beast::flat_buffer buffer_;
  RequestReader reader_;
  // Says that a request is due: the connection is new, or a byte of the
  // current request's head has arrived. The head timeout applies then, and a
  // stop serves that request before the connection ends.
  bool requestDue_ = false;
  bool continueWanted_ = false;
  Clock::time_point bodyStart_;
  std::size_t bodyReceived_ = 0;
  AnswerSerializer serializer_;
  bool keepAlive_ = false;
  unsigned status_ = 0;
  std::size_t answerBytes_ = 0;
};

}  // namespace tarvex::host
