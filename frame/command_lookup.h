// These functions find a command in a chain of command maps and call it.
#pragma once
#include <cstddef>

#include "frame/command_map.h"
#include "frame/dispatch_result.h"

namespace tarvex {

class CServerExtension;
class CRequestContext;

struct FoundCommand {
  const CommandMapEntry* command = nullptr;  // null: not found
  CommandMapEntry* names = nullptr;          // its argument-names entry, if any
};

// Returns, for a name, the first command entry of that name without regard to
// case; for none (null), the first command entry whose handler the first
// default-command entry designates. It searches map, then its base maps.
FoundCommand FindCommand(const CommandMap* map, const char* name);

// Converts the arguments (argumentLength bytes in front of the text's NUL; no
// text at all when argumentText is null) and calls the handler. The command's
// names list is prepared once, under the extension's argumentListLock;
// afterwards requests read it without taking the lock.
DispatchResult CallCommand(CServerExtension& extension, CRequestContext& context, const CommandMapEntry& command,
                           CommandMapEntry* namesEntry, char* argumentText, std::size_t argumentLength);

}  // namespace tarvex
