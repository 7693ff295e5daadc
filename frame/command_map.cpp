#include "frame/command_map.h"

namespace tarvex {

CommandMap::~CommandMap() { ReleaseArgumentLists(*this); }

void ReleaseArgumentList(CommandMapEntry& entry) noexcept {
  delete static_cast<ArgumentList*>(entry.preparedList);
  entry.preparedList.Publish(nullptr);
  delete[] entry.namesCopy;
  entry.namesCopy = nullptr;
}

void ReleaseArgumentLists(const CommandMap& map) noexcept {
  if (map.released) return;
  map.released = true;
  const std::uint32_t count = map.getEntryCount();
  for (std::uint32_t index = 0; index < count; ++index) {
    CommandMapEntry& entry = map.entries[index];
    if (entry.handler == nullptr) ReleaseArgumentList(entry);
  }
}

}  // namespace tarvex
