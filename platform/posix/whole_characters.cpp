#include "platform/whole_characters.h"

#include "platform/code_page_table.h"
#include "platform/posix/code_page_tables.h"

namespace tarvex::platform {

bool IsWholeText(std::string_view text) noexcept {
  const CodePageTable& table = posix::AnsiCodePageTable();
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    if (!IsWholeChar(table, CharAt(table, text.data(), text.size(), pos, &length))) return false;
    pos += length;
  }
  return true;
}

}  // namespace tarvex::platform
