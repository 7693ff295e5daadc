#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/binary_stdio.h"

namespace tarvex::platform {

// The C runtime opens the standard streams in text mode, which turns CR LF
// into LF on reading, LF into CR LF on writing and stops reading at ^Z.
bool UseBinaryStandardStreams() noexcept {
  return _setmode(_fileno(stdin), _O_BINARY) != -1 && _setmode(_fileno(stdout), _O_BINARY) != -1;
}

}  // namespace tarvex::platform
