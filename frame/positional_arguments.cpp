#include <cstring>

#include "frame/argument_parsing.h"
#include "frame/argument_values.h"

namespace tarvex {

DispatchResult ParsePositionalArguments(unsigned char* block, CRequestContext& context, const char* typeCodes,
                                        char* argumentText, char delimiter) {
  const bool noArguments = typeCodes[0] == argTypeNone;
  if (argumentText == nullptr) return noArguments ? dispatchOk : dispatchBadArgumentCount;
  if (noArguments) return dispatchBadArgumentCount;

  ArgumentTokenizer tokens(argumentText, delimiter);
  unsigned char* next = block;
  const char* code = typeCodes;
  for (; *code != '\0'; ++code) {
    if (*code == argTypeNone) return dispatchBadArgument;
    if (*code == argTypeRaw) {
      if (code != typeCodes) return dispatchBadArgument;
      std::memcpy(next, &argumentText, sizeof argumentText);
      std::memcpy(next + sizeof argumentText, &context.queryLength, sizeof context.queryLength);
      return dispatchOk;
    }
    char* token = tokens.Next();
    if (token == nullptr) break;
    next = ConvertArgument(next, *code, token);
    if (next == nullptr) return dispatchBadArgument;
  }
  if (*code != '\0' || !tokens.AtEnd()) return dispatchBadArgumentCount;
  return dispatchOk;
}

}  // namespace tarvex
