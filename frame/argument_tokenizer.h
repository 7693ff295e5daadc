// The tokenizer splits an argument text at the delimiter, in place.
#pragma once
#include <cstddef>
#include <string_view>

#include "frame/ansi_text.h"

namespace tarvex {

// Splits a text by the delimiter in place, by characters of the ANSI code
// page. Keeps its position itself, so any number may run at once.
class ArgumentTokenizer {
 public:
  // length: the bytes in front of the text's NUL.
  ArgumentTokenizer(char* text, std::size_t length, char delimiter) noexcept
      : next_(text), end_(text + length), delimiter_(delimiter) {}

  // Skips delimiters, then returns the text up to the next delimiter (which
  // becomes NUL) or the end; null when no token is left.
  char* Next() noexcept {
    while (next_ != end_ && *next_ == delimiter_) ++next_;
    if (next_ == end_) return nullptr;
    char* token = next_;
    const std::string_view rest(token, static_cast<std::size_t>(end_ - token));
    const std::size_t end = FindAnsiChar(rest, delimiter_);
    if (end == kNotFound) {
      tokenLength_ = rest.size();
      next_ = end_;
    } else {
      token[end] = '\0';
      tokenLength_ = end;
      next_ = token + end + 1;
    }
    return token;
  }
  // The length of the token that Next returned last.
  std::size_t TokenLength() const noexcept { return tokenLength_; }
  // True when nothing follows the last token taken and its delimiter.
  bool AtEnd() const noexcept { return next_ == end_; }

 private:
  char* next_;
  // The text's NUL: the tokenizer cuts only behind next_, so the end stays.
  char* end_;
  std::size_t tokenLength_ = 0;
  char delimiter_;
};

}  // namespace tarvex
