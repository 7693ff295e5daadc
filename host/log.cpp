#include "host/log.h"

#include <cstdio>

namespace tarvex::host {

void LogLine(std::string line) {
  line += '\n';
  // One stdio call per line: the stream is locked around it. The Windows C
  // runtime buffers a redirected stderr, hence the flush.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string EscapeControls(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xf];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace tarvex::host
