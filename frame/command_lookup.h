// Finding a command in a chain of command maps and calling it.
#pragma once

#include "frame/command_map.h"
#include "frame/dispatch_result.h"

namespace tarvex {

class CServerExtension;
class CRequestContext;

struct FoundCommand {
  const CommandMapEntry* command = nullptr;  // null: not found
  CommandMapEntry* names = nullptr;          // its argument-names entry, if any
};

// With a name, the first command entry of that name without regard to case;
// without one (null), the first command entry whose handler the first
// default-command entry designates. Searches map, then its base maps.
FoundCommand FindCommand(const CommandMap* map, const char* name);

// Converts the arguments and calls the handler. The command's names list is
// prepared once, under the extension's argumentListLock; afterwards requests
// read it without taking the lock.
DispatchResult CallCommand(CServerExtension& extension, CRequestContext& context, const CommandMapEntry& command,
                           CommandMapEntry* namesEntry, char* argumentText);

}  // namespace tarvex
