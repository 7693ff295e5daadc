// These functions take a request's argument text apart into the argument
// area, by position or by the names of a command's argument-names entry.
#pragma once
#include <cstddef>

#include "frame/argument_tokenizer.h"
#include "frame/command_map.h"
#include "frame/dispatch_result.h"
#include "frame/request_context.h"

namespace tarvex {

// Fills the argument area (at least ArgumentBlockSize(typeCodes) bytes) from
// the argument text of argumentLength bytes in front of its NUL, which is cut
// and decoded in place; argumentText may be null (no argument text at all).
DispatchResult ParseNamedArguments(unsigned char* block, CRequestContext& context, const char* typeCodes,
                                   char* argumentText, std::size_t argumentLength, const ArgumentList& list,
                                   char delimiter);
DispatchResult ParsePositionalArguments(unsigned char* block, CRequestContext& context, const char* typeCodes,
                                        char* argumentText, std::size_t argumentLength, char delimiter);

}  // namespace tarvex
