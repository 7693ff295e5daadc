#include "frame/argument_tokenizer.h"

#include <string_view>

#include "frame/ansi_text.h"

namespace tarvex {

char* ArgumentTokenizer::Next() noexcept {
  while (*next_ != '\0' && *next_ == delimiter_) ++next_;
  if (*next_ == '\0') return nullptr;
  char* token = next_;
  const std::string_view rest(token);
  const std::size_t end = FindAnsiChar(rest, delimiter_);
  if (end == kNotFound) {
    next_ = token + rest.size();
  } else {
    token[end] = '\0';
    next_ = token + end + 1;
  }
  return token;
}

}  // namespace tarvex
