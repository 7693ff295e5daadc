#include "host/net/inherited_sockets.h"

#include <sys/socket.h>
#include <systemd/sd-daemon.h>

#include <cstring>

namespace tarvex::host {

std::optional<std::vector<InheritedSocket>> InheritedSockets(std::string* error) {
  // LISTEN_FDS and LISTEN_PID name the descriptors from SD_LISTEN_FDS_START
  // on, for this process only; the call takes them out of the environment.
  const int count = sd_listen_fds(1);
  if (count < 0) {
    *error = std::string("cannot take the sockets systemd passed: ") + std::strerror(-count);
    return std::nullopt;
  }
  std::vector<InheritedSocket> sockets;
  for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + count; ++fd) {
    const bool ipv6 = sd_is_socket_inet(fd, AF_INET6, SOCK_STREAM, 1, 0) > 0;
    if (!ipv6 && sd_is_socket_inet(fd, AF_INET, SOCK_STREAM, 1, 0) <= 0) {
      *error = "descriptor " + std::to_string(fd) + " that systemd passed is not a listening TCP socket";
      return std::nullopt;
    }
    sockets.push_back({fd, ipv6});
  }
  return sockets;
}

}  // namespace tarvex::host
