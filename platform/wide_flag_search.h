// The flag search on vectors wider than 16 bytes, where the processor has
// them; its source is chosen by the build for the target processor.
#pragma once
#include <cstddef>

#include "platform/flag_search.h"

namespace tarvex::platform {

using FlagSearch = std::size_t (*)(const unsigned char* text, std::size_t pos, const FlagBytes& bytes,
                                   bool seekPair) noexcept;

// The search on vectors of vectorBytes (32 or 64), or null where the
// processor lacks them or the operating system does not keep them across
// thread switches. Asks the processor on every call.
FlagSearch WideFlagSearch(std::size_t vectorBytes) noexcept;

}  // namespace tarvex::platform
