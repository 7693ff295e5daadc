#include <cstring>

#include "frame/argument_parsing.h"
#include "frame/argument_values.h"
#include "frame/command_lookup.h"
#include "frame/server_extension.h"
#include "platform/lock.h"

namespace tarvex {

DispatchResult CallCommand(CServerExtension& extension, CRequestContext& context, const CommandMapEntry& command,
                           CommandMapEntry* namesEntry, char* argumentText) {
  const char* typeCodes = command.argumentText;
  const ArgumentList* list = nullptr;
  if (namesEntry != nullptr) {
    // Without the lock the one-time preparation could not be guarded.
    if (extension.argumentListLock == nullptr) return dispatchInternalError;
    platform::LockHolder hold(extension.argumentListLock);
    const DispatchResult prepared =
        PrepareArgumentList(*namesEntry, std::strlen(typeCodes), typeCodes, extension.delimiter);
    if (prepared != dispatchOk) return prepared;
    list = namesEntry->preparedList;
  }

  // The arguments live on this thread's stack; a type-code text whose values
  // would not fit cannot be called.
  alignas(8) unsigned char arguments[kArgumentAreaSize];
  if (ArgumentBlockSize(typeCodes) > sizeof arguments) return dispatchInternalError;
  const DispatchResult parsed =
      list != nullptr
          ? ParseNamedArguments(arguments, context, typeCodes, argumentText, *list, extension.delimiter)
          : ParsePositionalArguments(arguments, context, typeCodes, argumentText, extension.delimiter);
  if (parsed != dispatchOk) return parsed;

  command.handler(extension, context, arguments);
  return dispatchOk;
}

}  // namespace tarvex
