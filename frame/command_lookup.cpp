#include "frame/command_lookup.h"

#include <cstring>

#include "frame/argument_list.h"
#include "frame/argument_parsing.h"
#include "frame/argument_values.h"
#include "frame/name_compare.h"
#include "frame/server_extension.h"
#include "platform/lock.h"

namespace tarvex {

namespace {

bool IsCommandEntry(const CommandMapEntry& entry) noexcept {
  return entry.handler != nullptr && entry.argumentText != nullptr;
}

// Returns the argument-names entry directly behind index in the same map of
// count entries, if there is one.
CommandMapEntry* NamesEntryBehind(const CommandMap& map, std::uint32_t index, std::uint32_t count) {
  if (index + 1 >= count) return nullptr;
  CommandMapEntry& next = map.entries[index + 1];
  return next.handler == nullptr ? &next : nullptr;
}

template <typename Match>
FoundCommand FirstEntry(const CommandMap* map, Match matches) {
  for (; map != nullptr; map = map->baseMap) {
    const std::uint32_t count = map->getEntryCount();
    for (std::uint32_t index = 0; index < count; ++index) {
      const CommandMapEntry& entry = map->entries[index];
      if (entry.handler != nullptr && matches(entry)) return {&entry, NamesEntryBehind(*map, index, count)};
    }
  }
  return {};
}

// Returns the command's prepared list. Requests read it without a lock once
// it is published; the first request that finds none builds it under
// argumentListLock.
DispatchResult PreparedListOf(CServerExtension& extension, const char* typeCodes, CommandMapEntry& namesEntry,
                              const ArgumentList*& list) {
  list = namesEntry.preparedList;
  if (list != nullptr) return dispatchOk;
  // Without the lock the one-time preparation could not be guarded.
  if (extension.argumentListLock == nullptr) return dispatchInternalError;
  platform::LockHolder hold(extension.argumentListLock);
  const DispatchResult prepared =
      PrepareArgumentList(namesEntry, std::strlen(typeCodes), typeCodes, extension.delimiter);
  if (prepared == dispatchOk) list = namesEntry.preparedList;
  return prepared;
}

}  // namespace

FoundCommand FindCommand(const CommandMap* map, const char* name) {
  if (name != nullptr) {
    return FirstEntry(map, [name](const CommandMapEntry& entry) {
      return IsCommandEntry(entry) && SameName(entry.commandName, name);
    });
  }
  const FoundCommand designation = FirstEntry(map, [](const CommandMapEntry& entry) { return !IsCommandEntry(entry); });
  if (designation.command == nullptr) return {};
  const CommandHandler handler = designation.command->handler;
  return FirstEntry(map, [handler](const CommandMapEntry& entry) {
    return IsCommandEntry(entry) && entry.handler == handler;
  });
}

DispatchResult CallCommand(CServerExtension& extension, CRequestContext& context, const CommandMapEntry& command,
                           CommandMapEntry* namesEntry, char* argumentText, std::size_t argumentLength) {
  const char* typeCodes = command.argumentText;
  const ArgumentList* list = nullptr;
  if (namesEntry != nullptr) {
    const DispatchResult prepared = PreparedListOf(extension, typeCodes, *namesEntry, list);
    if (prepared != dispatchOk) return prepared;
  }

  // The arguments live on this thread's stack; a type-code text whose values
  // would not fit cannot be called.
  alignas(8) unsigned char arguments[kArgumentAreaSize];
  if (ArgumentBlockSize(typeCodes) > sizeof arguments) return dispatchInternalError;
  const DispatchResult parsed =
      list != nullptr
          ? ParseNamedArguments(arguments, context, typeCodes, argumentText, argumentLength, *list,
                                extension.delimiter)
          : ParsePositionalArguments(arguments, context, typeCodes, argumentText, argumentLength,
                                     extension.delimiter);
  if (parsed != dispatchOk) return parsed;

  command.handler(extension, context, arguments);
  return dispatchOk;
}

}  // namespace tarvex
