// What the module's teardown does to a command map at unload: the prepared
// argument lists go, so that the next load prepares them afresh. For tests
// that load and unload the extension many times in one process.
#pragma once
#include <cstdint>

#include "frame/command_map.h"

namespace tarvex::testing {

inline void ReleasePreparedLists(const CommandMap& map) {
  for (std::uint32_t index = 0; index < map.getEntryCount(); ++index) {
    if (map.entries[index].handler == nullptr) ReleaseArgumentList(map.entries[index]);
  }
}

}  // namespace tarvex::testing
