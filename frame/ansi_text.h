// Searching texts of the ANSI code page by characters: a lead byte takes the
// byte after it along, so a match never begins at a trail byte.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/code_page.h"

namespace tarvex {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Length in bytes of the character that starts at text[pos] (1 or 2); a lead
// byte at the very end stands alone.
inline std::size_t CharLength(std::string_view text, std::size_t pos) noexcept {
  return (platform::IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// First position of c at a character boundary at or after from (itself a
// boundary), or kNotFound.
inline std::size_t FindAnsiChar(std::string_view text, char c, std::size_t from = 0) noexcept {
  const platform::CodePage& page = platform::AnsiCodePage();
  if (!page.hasLeadBytes) return text.find(c, from);
  for (std::size_t pos = from; pos < text.size(); ++pos) {
    if (text[pos] == c) return pos;
    if (page.leadByte[static_cast<unsigned char>(text[pos])] && pos + 1 < text.size()) ++pos;
  }
  return kNotFound;
}

// First position of pattern at a character boundary, or kNotFound. An empty
// pattern is found at the start.
inline std::size_t FindAnsiText(std::string_view text, std::string_view pattern) noexcept {
  const platform::CodePage& page = platform::AnsiCodePage();
  if (!page.hasLeadBytes) return text.find(pattern);
  if (pattern.empty()) return 0;
  if (pattern.size() > text.size()) return kNotFound;
  const std::size_t last = text.size() - pattern.size();
  for (std::size_t pos = 0; pos <= last; ++pos) {
    if (text[pos] == pattern[0] && text.compare(pos, pattern.size(), pattern) == 0) return pos;
    if (page.leadByte[static_cast<unsigned char>(text[pos])] && pos + 1 < text.size()) ++pos;
  }
  return kNotFound;
}

}  // namespace tarvex
