#include "platform/whole_characters.h"

#include "platform/code_page_table.h"
#include "platform/posix/code_page_tables.h"

namespace tarvex::platform {

bool IsWholeText(std::string_view text) noexcept {
  const CodePageTable& table = posix::AnsiCodePageTable();
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (table.leadRow[byte] == 0) {  // most characters are single bytes: test them here
      if ((table.singleValid[byte >> 5] >> (byte & 31) & 1) == 0) return false;
      ++pos;
      continue;
    }
    std::size_t length = 0;
    if (!IsWholeChar(table, CharAt(table, text.data(), text.size(), pos, &length))) return false;
    pos += length;
  }
  return true;
}

}  // namespace tarvex::platform
