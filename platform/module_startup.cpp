#include "platform/error_mode.h"
#include "platform/module_startup.h"
#include "platform/string_resources.h"

namespace tarvex::platform {

void ModuleStartup(void* moduleHandle) noexcept {
  // No message boxes from a server process: a missing file or a failed drive
  // is reported to the caller, never to a desktop nobody watches.
  SetErrorMode(GetErrorMode() | kFailCriticalErrors | kNoOpenFileErrorBox);
  SetResourceModule(moduleHandle);
}

}  // namespace tarvex::platform
