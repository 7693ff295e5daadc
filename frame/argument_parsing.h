// Taking a request's argument text apart into the argument area, by position
// or by the names of a command's argument-names entry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/command_map.h"
#include "frame/dispatch_result.h"
#include "frame/request_context.h"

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

// Blanks of names texts: the six C-locale white-space bytes.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Counts the names of a names text into list.count. A delimiter, which a
// names text holds only inside quotes, separates names like a blank.
DispatchResult CountArguments(const char* namesText, char delimiter, ArgumentList& list);

// Builds the entry's preparedList and namesCopy unless it has them; on any
// failure the entry stays as it was. May throw std::bad_alloc.
DispatchResult PrepareArgumentList(CommandMapEntry& namesEntry, std::size_t typeCodeCount, const char* typeCodes,
                                   char delimiter);

// Fills the argument area (at least ArgumentBlockSize(typeCodes) bytes) from
// the argument text, which is cut and decoded in place; argumentText may be
// null (no argument text at all).
DispatchResult ParseNamedArguments(unsigned char* block, CRequestContext& context, const char* typeCodes,
                                   char* argumentText, const ArgumentList& list, char delimiter);
DispatchResult ParsePositionalArguments(unsigned char* block, CRequestContext& context, const char* typeCodes,
                                        char* argumentText, char delimiter);

}  // namespace tarvex
