#include "frame/status_table.h"

#include <cstdio>

namespace tarvex {

void FormatStatusLine(char* buffer, std::uint32_t code) noexcept {
  const StatusEntry* found = &kStatusTable[0];
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.code == code) {
      found = &entry;
      break;
    }
  }
  std::snprintf(buffer, kStatusLineSize, "%u %s", static_cast<unsigned>(found->code), found->text);
}

}  // namespace tarvex
