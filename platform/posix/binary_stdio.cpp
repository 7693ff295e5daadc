#include "platform/binary_stdio.h"

namespace tarvex::platform {

// POSIX streams never translate.
bool UseBinaryStandardStreams() noexcept { return true; }

}  // namespace tarvex::platform
