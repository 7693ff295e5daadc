#include "platform/whole_characters.h"

#include <cstdint>

#include "platform/code_page.h"
#include "platform/code_page_table.h"
#include "platform/posix/code_page_tables.h"

namespace tarvex::platform {

namespace {

// Tells whether every byte but NUL is a whole character of a page without
// lead bytes, as in 1252: a text of such a page is whole when it holds no NUL.
bool OnlyNulUndefined(const CodePageTable& table) noexcept {
  if (AnsiCodePage().hasLeadBytes || table.singleValid[0] != ~std::uint32_t{1}) return false;
  for (std::size_t word = 1; word < 8; ++word) {
    if (table.singleValid[word] != ~std::uint32_t{0}) return false;
  }
  return true;
}

}  // namespace

bool IsWholeText(std::string_view text) noexcept {
  const CodePageTable& table = posix::AnsiCodePageTable();
  if (OnlyNulUndefined(table)) return text.find('\0') == std::string_view::npos;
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
