#include "frame/status_table.h"

#include <cstring>

namespace tarvex {

void FormatStatusLine(char* buffer, std::uint32_t code) noexcept {
  const StatusEntry* found = &kStatusTable[0];
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.code == code) {
      found = &entry;
      break;
    }
  }
  // "%u %s" by hand: every request formats one, and the table's codes have three digits.
  buffer[0] = static_cast<char>('0' + found->code / 100);
  buffer[1] = static_cast<char>('0' + found->code / 10 % 10);
  buffer[2] = static_cast<char>('0' + found->code % 10);
  buffer[3] = ' ';
  std::strcpy(buffer + 4, found->text);
}

}  // namespace tarvex
