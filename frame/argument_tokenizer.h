// The tokenizer splits an argument text at the delimiter, in place.
#pragma once

namespace tarvex {

// Splits a text by the delimiter in place, by characters of the ANSI code
// page. Keeps its position itself, so any number may run at once.
class ArgumentTokenizer {
 public:
  ArgumentTokenizer(char* text, char delimiter) noexcept : next_(text), delimiter_(delimiter) {}

  // Skips delimiters, then returns the text up to the next delimiter (which
  // becomes NUL) or the end; null when no token is left.
  char* Next() noexcept;
  // True when nothing follows the last token taken and its delimiter.
  bool AtEnd() const noexcept { return *next_ == '\0'; }

 private:
  char* next_;
  char delimiter_;
};

}  // namespace tarvex
