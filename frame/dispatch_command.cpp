#include "frame/server_extension.h"

namespace tarvex {

// Without a command map an extension has no commands.
DispatchResult CServerExtension::DispatchCommand(CRequestContext& context, char*, char*) {
  context.stream = CreateResponseStream();
  if (!context.stream) return dispatchNoStream;
  return dispatchNoSuchCommand;
}

}  // namespace tarvex
