#include "frame/argument_tokenizer.h"

#include <string_view>

#include "frame/ansi_text.h"

namespace tarvex {

char* ArgumentTokenizer::Next() noexcept {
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

}  // namespace tarvex
