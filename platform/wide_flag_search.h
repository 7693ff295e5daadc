// The flag search on 32-byte vectors, where the processor has them; its
// source is chosen by the build for the target processor.
#pragma once
#include <cstddef>

#include "platform/flag_search.h"

namespace tarvex::platform {

inline constexpr std::size_t kWideVectorBytes = 32;

using FlagSearch = std::size_t (*)(const unsigned char* text, std::size_t pos, const FlagBytes& bytes,
                                   bool seekPair) noexcept;

// The search on 32-byte vectors, or null where the processor lacks them or
// the operating system does not keep them across thread switches. Asks the
// processor on every call.
FlagSearch WideFlagSearch() noexcept;

}  // namespace tarvex::platform
