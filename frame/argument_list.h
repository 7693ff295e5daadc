// An argument-names entry is prepared once: its names text is counted, copied
// and taken apart, and its defaults are converted.
#pragma once
#include <cstddef>

#include "frame/command_map.h"
#include "frame/dispatch_result.h"

namespace tarvex {

// These are the blanks of names texts: the six C-locale white-space bytes.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Counts the names of a names text into list.count. A delimiter, which a
// names text holds only inside quotes, separates names like a blank.
DispatchResult CountArguments(const char* namesText, char delimiter, ArgumentList& list);

// Builds and publishes the entry's preparedList and namesCopy unless it has
// them; on any failure the entry stays as it was. Call under the extension's
// argumentListLock. May throw std::bad_alloc.
DispatchResult PrepareArgumentList(CommandMapEntry& namesEntry, std::size_t typeCodeCount, const char* typeCodes,
                                   char delimiter);

}  // namespace tarvex
