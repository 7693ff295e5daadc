#include "tests/host/http_client.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "host/http/text.h"
#include "tests/host/host_process.h"

namespace tarvex::host::test {

std::optional<std::string> HttpReply::Header(std::string_view name) const {
  for (const auto& [field, value] : headers)
    if (SameText(field, name)) return value;
  return std::nullopt;
}

namespace {

// A chunked body off the front of *text, into *body; false while it is incomplete.
bool TakeChunked(std::string_view* text, std::string* body) {
  while (true) {
    const std::size_t lineEnd = text->find("\r\n");
    if (lineEnd == std::string_view::npos) return false;
    const std::size_t size = std::strtoull(std::string(text->substr(0, lineEnd)).c_str(), nullptr, 16);
    text->remove_prefix(lineEnd + 2);
    if (size == 0) break;
    if (text->size() < size + 2) return false;
    body->append(text->substr(0, size));
    text->remove_prefix(size + 2);
  }
  // The trailer section, up to and with its empty line.
  const std::size_t end = text->substr(0, 2) == "\r\n" ? 0 : text->find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  text->remove_prefix(end == 0 ? 2 : end + 4);
  return true;
}

}  // namespace

std::optional<HttpReply> ParseReply(std::string_view text, std::string* rest) {
  while (true) {
    const std::size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string_view::npos || text.substr(0, 5) != "HTTP/") return std::nullopt;
    HttpReply reply;
    std::string_view head = text.substr(0, headEnd + 2);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, lineEnd);
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    reply.status = std::atoi(std::string(statusLine.substr(space + 1, 3)).c_str());
    for (std::size_t pos = lineEnd + 2; pos < head.size();) {
      const std::size_t end = head.find("\r\n", pos);
      const std::string_view line = head.substr(pos, end - pos);
      const std::size_t colon = line.find(':');
      std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
      pos = end + 2;
    }
    text.remove_prefix(headEnd + 4);
    if (reply.status >= 100 && reply.status < 200) continue;
    if (const std::optional<std::string> coding = reply.Header("Transfer-Encoding"); coding && SameText(*coding, "chunked")) {
      if (!TakeChunked(&text, &reply.body)) return std::nullopt;
    } else if (const std::optional<std::string> length = reply.Header("Content-Length")) {
      const std::size_t size = std::strtoull(length->c_str(), nullptr, 10);
      if (text.size() < size) return std::nullopt;
      reply.body = std::string(text.substr(0, size));
      text.remove_prefix(size);
    } else {
      reply.body = std::string(text);
      text = {};
    }
    if (rest != nullptr) *rest = std::string(text);
    return reply;
  }
}

HttpReply Curl(const std::vector<std::string>& arguments) {
  // curl would take a chunked body apart itself and keep the field that
  // announced the chunks: the reply is parsed here from the bytes as sent.
  std::vector<std::string> argv = {"curl", "-sS", "-i", "--raw", "--max-time", "20"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const Finished finished = RunProgram(argv);
  return ParseReply(finished.out).value_or(HttpReply{});
}

namespace {

// The receive queue of the server's end of a connection, from /proc/net/tcp;
// -1 when the connection is not listed.
long ServerReceiveQueue(unsigned short serverPort, unsigned short clientPort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    // "  0: 0100007F:1F90 0100007F:C350 01 00000000:00000000 ..."
    char local[64], remote[64], queues[64];
    unsigned state = 0;
    if (std::sscanf(line.c_str(), "%*s %63s %63s %x %63s", local, remote, &state, queues) != 4) continue;
    const std::string localText = local, remoteText = remote;
    const auto port = [](const std::string& endpoint) {
      return static_cast<unsigned short>(std::strtoul(endpoint.substr(endpoint.find(':') + 1).c_str(), nullptr, 16));
    };
    if (port(localText) != serverPort || port(remoteText) != clientPort) continue;
    const std::string queueText = queues;
    return std::strtol(queueText.substr(queueText.find(':') + 1).c_str(), nullptr, 16);
  }
  return -1;
}

}  // namespace

RawConnection::RawConnection(unsigned short port, const char* from) : serverPort_(port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                   ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0))
    Close();
}

RawConnection::~RawConnection() { Close(); }

void RawConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawConnection::NoteError() {
  // A send after the reset has come fails with EPIPE.
  if (errno == ECONNRESET || errno == EPIPE) reset_ = true;
}

bool RawConnection::Send(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      NoteError();
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool RawConnection::ServerHasRead(int timeoutMs) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Every byte acknowledged by the server's side, and none left in its queue.
    // A server end that is gone has nothing left to read either.
    int unacknowledged = 0;
    if (::ioctl(fd_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0 &&
        ServerReceiveQueue(serverPort_, ntohs(local.sin_port)) <= 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool RawConnection::SendApart(const std::vector<std::string>& pieces) {
  const int on = 1;
  if (::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return false;
  for (const std::string& piece : pieces)
    if (!Send(piece) || !ServerHasRead(10000)) return false;
  return true;
}

std::size_t RawConnection::Flood(std::string_view block, std::size_t limit) {
  std::size_t sent = 0;
  while (sent < limit) {
    pollfd fd = {fd_, POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0) break;  // an answer, or the end
    const ssize_t n = ::send(fd_, block.data(), block.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

std::optional<HttpReply> RawConnection::Receive(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::string rest;
    // An answer without Content-Length runs to the end of the connection.
    const std::optional<HttpReply> reply = ParseReply(pending_, &rest);
    if (reply && reply->Header("Content-Length")) {
      pending_ = rest;
      return reply;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd = {fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) {
      if (left.count() <= 0) return std::nullopt;
      continue;
    }
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (n < 0) NoteError();
      std::optional<HttpReply> last = ParseReply(pending_);
      pending_.clear();
      return last;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool RawConnection::Readable(int timeoutMs) {
  pollfd fd = {fd_, POLLIN, 0};
  return !pending_.empty() || ::poll(&fd, 1, timeoutMs) > 0;
}

std::string RawConnection::ReceiveUntilClosed(int timeoutMs, bool* closed) {
  *closed = ClosedByServer(timeoutMs);
  return std::exchange(pending_, std::string());
}

bool RawConnection::ClosedByServer(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd fd = {fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(std::max<long long>(0, std::min<long long>(left, 50)))) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (n < 0) NoteError();
      return true;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace tarvex::host::test
