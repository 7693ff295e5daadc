#include "frame/command_map.h"

#include "frame/command_lookup.h"
#include "frame/server_extension.h"
#include "platform/text_compare.h"

namespace tarvex {

namespace {

std::uint32_t NoEntries() noexcept { return 0; }

bool IsCommandEntry(const CommandMapEntry& entry) noexcept {
  return entry.handler != nullptr && entry.argumentText != nullptr;
}

// The argument-names entry directly behind index in the same map, if any.
CommandMapEntry* NamesEntryBehind(const CommandMap& map, std::uint32_t index) {
  if (index + 1 >= map.getEntryCount()) return nullptr;
  CommandMapEntry& next = map.entries[index + 1];
  return next.handler == nullptr ? &next : nullptr;
}

template <typename Match>
FoundCommand FirstEntry(const CommandMap* map, Match matches) {
  for (; map != nullptr; map = map->baseMap) {
    const std::uint32_t count = map->getEntryCount();
    for (std::uint32_t index = 0; index < count; ++index) {
      const CommandMapEntry& entry = map->entries[index];
      if (entry.handler != nullptr && matches(entry)) return {&entry, NamesEntryBehind(*map, index)};
    }
  }
  return {};
}

}  // namespace

TARVEX_CONSTINIT const CommandMap CServerExtension::commandMap{&NoEntries, nullptr, nullptr};

CommandMap::~CommandMap() { ReleaseArgumentLists(*this); }

void ReleaseArgumentList(CommandMapEntry& entry) noexcept {
  delete entry.preparedList;
  entry.preparedList = nullptr;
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

FoundCommand FindCommand(const CommandMap* map, const char* name) {
  if (name != nullptr) {
    return FirstEntry(map, [name](const CommandMapEntry& entry) {
      return IsCommandEntry(entry) && platform::CompareNoCase(entry.commandName, name) == 0;
    });
  }
  const FoundCommand designation = FirstEntry(map, [](const CommandMapEntry& entry) { return !IsCommandEntry(entry); });
  if (designation.command == nullptr) return {};
  const CommandHandler handler = designation.command->handler;
  return FirstEntry(map, [handler](const CommandMapEntry& entry) {
    return IsCommandEntry(entry) && entry.handler == handler;
  });
}

}  // namespace tarvex
