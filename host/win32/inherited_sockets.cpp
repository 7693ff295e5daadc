#include "host/net/inherited_sockets.h"

namespace tarvex::host {

// Windows has no service manager that hands a service its sockets.
std::optional<std::vector<InheritedSocket>> InheritedSockets(std::string*) {
  return std::vector<InheritedSocket>{};
}

}  // namespace tarvex::host
