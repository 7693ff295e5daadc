#include "platform/file_names.h"

#include "platform/code_page_table.h"
#include "platform/posix/code_page_tables.h"

namespace tarvex::platform {

bool SameFileName(std::string_view left, std::string_view right) noexcept {
  const CodePageTable& table = posix::AnsiCodePageTable();
  std::size_t l = 0;
  std::size_t r = 0;
  while (l < left.size() && r < right.size()) {
    std::size_t leftLength = 0;
    std::size_t rightLength = 0;
    const CharCode a = CharAt(table, left.data(), left.size(), l, &leftLength);
    const CharCode b = CharAt(table, right.data(), right.size(), r, &rightLength);
    if (a != b && !(IsWholeChar(table, a) && IsWholeChar(table, b) && NameFold(table, a) == NameFold(table, b))) {
      return false;
    }
    l += leftLength;
    r += rightLength;
  }
  return l == left.size() && r == right.size();
}

bool IsDeviceDigit(std::string_view character) noexcept {
  const CodePageTable& table = posix::AnsiCodePageTable();
  if (character.empty()) return false;
  std::size_t length = 0;
  const CharCode code = CharAt(table, character.data(), character.size(), 0, &length);
  if (length != character.size()) return false;
  return (code >= '0' && code <= '9') || IsSuperscriptDigit(table, code);
}

}  // namespace tarvex::platform
