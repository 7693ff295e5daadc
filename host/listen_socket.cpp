#include "host/listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvex::host {

std::string ListenSocket::Authority() const {
  return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::optional<ListenSocket> OpenListenSocket(const std::string& host, unsigned short port, std::string* error) {
  const std::string wanted =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0) {
    *error = "cannot listen on " + wanted + ": " + ::gai_strerror(status);
    return std::nullopt;
  }

  int lastError = EADDRNOTAVAIL;
  std::optional<ListenSocket> opened;
  for (const addrinfo* candidate = found; candidate != nullptr && !opened; candidate = candidate->ai_next) {
    const int fd =
        ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, candidate->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    // Lets a restarted host bind while old connections linger in TIME_WAIT;
    // a socket still listening on the port keeps it busy all the same.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      lastError = errno;
      ::close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    char address[NI_MAXHOST] = "";
    char boundPort[NI_MAXSERV] = "";
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, address, sizeof address, boundPort, sizeof boundPort,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
      lastError = errno;
      ::close(fd);
      continue;
    }
    opened = ListenSocket{fd, bound.ss_family == AF_INET6, address, static_cast<unsigned short>(std::stoi(boundPort))};
  }
  ::freeaddrinfo(found);
  if (!opened) {
    *error = "cannot listen on " + wanted + ": " +
             (lastError == EADDRINUSE ? std::string("the port is in use") : std::string(std::strerror(lastError)));
  }
  return opened;
}

}  // namespace tarvex::host
