#include "host/log.h"

#include <cstdio>

namespace tarvex::host {

void LogLine(std::string line) {
  line += '\n';
  // One stdio call per line: glibc locks the stream around it.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tarvex::host
