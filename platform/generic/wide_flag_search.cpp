// Processors without a 32-byte vector search: the 16-byte one serves.
#include "platform/wide_flag_search.h"

namespace tarvex::platform {

FlagSearch WideFlagSearch() noexcept { return nullptr; }

}  // namespace tarvex::platform
