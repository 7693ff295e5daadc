// These searches go through texts of the ANSI code page by characters: a lead
// byte takes the byte after it along, so a match never begins at a trail
// byte.
#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/code_page.h"

namespace tarvex {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Returns the length in bytes (1 or 2) of the character that starts at
// text[pos]; a lead byte at the very end stands alone.
inline std::size_t CharLength(std::string_view text, std::size_t pos) noexcept {
  return (platform::IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// Tells from the bytes before it whether text[pos] begins a character. After
// the last byte that is no lead byte, lead bytes pair up with the byte after
// them, so an even run of them ends where a character begins. A run that
// reaches the start of text depends on whether text itself begins with a
// character (startBegins); a text cut from a longer one may not. The cost is
// the length of that run, not of the text.
inline bool StartsCharacter(std::string_view text, std::size_t pos, bool startBegins = true) noexcept {
  const platform::CodePage& page = platform::AnsiCodePage();
  std::size_t run = 0;
  while (run < pos && page.leadByte[static_cast<unsigned char>(text[pos - 1 - run])]) ++run;
  return (run % 2 == 0) == (run < pos || startBegins);
}

// Returns the first position of c at a character boundary at or after from
// (itself a boundary), or kNotFound.
inline std::size_t FindAnsiChar(std::string_view text, char c, std::size_t from = 0) noexcept {
  const platform::CodePage& page = platform::AnsiCodePage();
  if (!page.hasLeadBytes) return text.find(c, from);
  for (std::size_t pos = from; pos < text.size(); ++pos) {
    if (text[pos] == c) return pos;
    if (page.leadByte[static_cast<unsigned char>(text[pos])] && pos + 1 < text.size()) ++pos;
  }
  return kNotFound;
}

// Rates how rarely a byte occurs in HTML and its text, so that a search can
// look for the rarest byte first. Lower-case letters, digits and blanks are
// everywhere; markup is frequent, other punctuation less so; capitals and
// bytes outside ASCII are rare.
constexpr int Rarity(unsigned char c) noexcept {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '\n' || c == '\t') return 0;
  if (c == '<' || c == '>' || c == '/' || c == '"' || c == '.' || c == ',') return 1;
  if (c >= 'A' && c <= 'Z') return 3;
  if (c < 0x20 || c >= 0x80) return 4;
  return 2;
}

// Returns the first position of pattern, or kNotFound, comparing byte by byte
// as a single-byte code page allows. It makes one pass of memchr over the
// pattern's rarest byte and compares each hit in place; a search for its
// first byte would stop at nearly every tag.
inline std::size_t FindBytes(std::string_view text, std::string_view pattern) noexcept {
  if (pattern.empty()) return 0;
  if (pattern.size() > text.size()) return kNotFound;
  std::size_t anchor = 0;
  for (std::size_t k = 1; k < pattern.size(); ++k) {
    if (Rarity(static_cast<unsigned char>(pattern[k])) > Rarity(static_cast<unsigned char>(pattern[anchor]))) {
      anchor = k;
    }
  }
  const char* const begin = text.data();
  // The anchor of a match lies in [anchor, end), so the match fits the text.
  const char* const end = begin + (text.size() - pattern.size()) + anchor + 1;
  for (const char* hit = begin + anchor;
       (hit = static_cast<const char*>(std::memchr(hit, pattern[anchor], static_cast<std::size_t>(end - hit)))) !=
       nullptr;
       ++hit) {
    const char* start = hit - anchor;
    if (*start == pattern[0] && std::memcmp(start, pattern.data(), pattern.size()) == 0) {
      return static_cast<std::size_t>(start - begin);
    }
  }
  return kNotFound;
}

// Returns the first position of pattern at a character boundary, or
// kNotFound. An empty pattern is found at the start.
inline std::size_t FindAnsiText(std::string_view text, std::string_view pattern) noexcept {
  const platform::CodePage& page = platform::AnsiCodePage();
  if (!page.hasLeadBytes) return FindBytes(text, pattern);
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
