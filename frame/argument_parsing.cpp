/*
 * Fills a command's argument block from the request's argument text, checking it against the
 * command's type codes. The positional form takes one token per code, in order. The named form
 * also accepts name=value tokens and fills gaps from the defaults of a prepared list, so that list
 * must exist before the call. Both cut the text in place and report a bad argument or a wrong
 * count as a result code; after a failure the block may be partly written.
 */
#include "frame/argument_parsing.h"

#include <cstring>
#include <string_view>

#include "frame/ansi_text.h"
#include "frame/argument_values.h"
#include "frame/name_compare.h"

namespace tarvex {

namespace {

// Every type code takes at least 4 bytes of the argument area.
constexpr std::int32_t kMaxNamedArguments = static_cast<std::int32_t>(kArgumentAreaSize / 4);

// Returns the index of the first matching name, which is also its index in typeCodes and in the
// slots, or -1.
std::int32_t FindName(const ArgumentList& list, const char* name) noexcept {
  for (std::int32_t k = 0; k < list.count; ++k) {
    if (SameName(list.names[k].name, name)) return k;
  }
  return -1;
}

}  // namespace

DispatchResult ParseNamedArguments(unsigned char* block, CRequestContext&, const char* typeCodes, char* argumentText,
                                   std::size_t argumentLength, const ArgumentList& list, char delimiter) {
  const std::int32_t count = list.count;
  // The arrays below have a fixed size, so a longer list must be turned away before they are
  // indexed.
  if (count > kMaxNamedArguments) return dispatchInternalError;
  // Named values go to this call's own copy of the defaults.
  ArgumentSlot values[kMaxNamedArguments];
  bool given[kMaxNamedArguments] = {};
  for (std::int32_t k = 0; k < count; ++k) values[k] = list.defaults[k];
  std::int32_t positional = 0;
  std::int32_t requiredNamed = 0;
  // Positional values go straight to the block; named ones wait in values, as they may arrive in
  // any order.
  unsigned char* next = block;

  if (argumentText != nullptr) {
    ArgumentTokenizer tokens(argumentText, argumentLength, delimiter);
    std::int32_t cursor = 0;
    for (; cursor < count; ++cursor) {
      char* token = tokens.Next();
      if (token == nullptr) break;
      const std::size_t length = tokens.TokenLength();
      // The first '=' splits the token: "a=b=c" gives a the value "b=c".
      const std::size_t equals = FindAnsiChar(std::string_view(token, length), '=');
      if (equals != kNotFound) {
        token[equals] = '\0';
        char* value = token + equals + 1;
        const std::size_t valueLength = length - equals - 1;
        const std::int32_t k = FindName(list, token);
        if (k < 0) return dispatchBadArgument;
        const bool required = list.names[k].defaultText == nullptr;
        // An empty value keeps the default.
        if (*value != '\0' || required) ConvertArgument(values[k].bytes, typeCodes[k], value, valueLength);
        if (required) ++requiredNamed;
        // Refuses a name given twice, and one whose place a positional value has already taken.
        if (given[k] || k < positional) return dispatchBadArgument;
        given[k] = true;
      } else {
        // A positional value may follow named optional ones but no named required one. With "a
        // b=1", the tokens "b=2" and then "5" set a to 5.
        if (requiredNamed > 0 || given[positional]) return dispatchBadArgument;
        next = ConvertArgument(next, typeCodes[positional], token, length);
        given[positional] = true;
        ++positional;
      }
    }
    // All places are used up, yet text remains. When the tokens run out first, cursor stays below
    // count and the defaults can fill the rest.
    if (cursor == count && !tokens.AtEnd()) return dispatchBadArgumentCount;
  }
  // Required names come first in the list and none is counted twice, so the sum falls short
  // exactly when one is missing. Without argument text, this passes only if every name has a
  // default.
  if (positional + requiredNamed < list.requiredCount) return dispatchBadArgumentCount;
  // The first positional values are already in the block; the others follow in list order,
  // whatever order they were given in.
  for (std::int32_t k = positional; k < count; ++k) next = StoreArgumentValue(next, typeCodes[k], values[k]);
  return dispatchOk;
}

DispatchResult ParsePositionalArguments(unsigned char* block, CRequestContext& context, const char* typeCodes,
                                        char* argumentText, std::size_t argumentLength, char delimiter) {
  // argTypeNone stands for a command without arguments, so it is valid only as the first code and
  // only with null text.
  const bool noArguments = typeCodes[0] == argTypeNone;
  if (argumentText == nullptr) return noArguments ? dispatchOk : dispatchBadArgumentCount;
  if (noArguments) return dispatchBadArgumentCount;

  ArgumentTokenizer tokens(argumentText, argumentLength, delimiter);
  unsigned char* next = block;
  const char* code = typeCodes;
  for (; *code != '\0'; ++code) {
    if (*code == argTypeNone) return dispatchBadArgument;
    // A raw command gets the uncut text pointer followed by the context's queryLength, not
    // argumentLength. The code must come first, and codes after it are not looked at.
    if (*code == argTypeRaw) {
      if (code != typeCodes) return dispatchBadArgument;
      std::memcpy(next, &argumentText, sizeof argumentText);
      std::memcpy(next + sizeof argumentText, &context.queryLength, sizeof context.queryLength);
      return dispatchOk;
    }
    char* token = tokens.Next();
    if (token == nullptr) break;
    next = ConvertArgument(next, *code, token, tokens.TokenLength());
    if (next == nullptr) return dispatchBadArgument;
  }
  // Codes left over mean too few tokens, text left over too many.
  if (*code != '\0' || !tokens.AtEnd()) return dispatchBadArgumentCount;
  return dispatchOk;
}

}  // namespace tarvex
