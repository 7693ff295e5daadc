// Processors without a wider vector search: the 16-byte one serves.
#include "platform/wide_flag_search.h"

namespace tarvex::platform {

FlagSearch WideFlagSearch(std::size_t) noexcept { return nullptr; }

}  // namespace tarvex::platform
