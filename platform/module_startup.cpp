#include "platform/code_page.h"
#include "platform/error_mode.h"
#include "platform/module_startup.h"
#include "platform/string_resources.h"

namespace tarvex::platform {

void ModuleStartup(void* moduleHandle) noexcept {
  // No message boxes from a server process: a missing file or a failed drive
  // is reported to the caller, never to a desktop nobody watches.
  SetErrorMode(GetErrorMode() | kFailCriticalErrors | kNoOpenFileErrorBox);
  SetResourceModule(moduleHandle);
  // The code page cannot change while the process runs: read it now rather
  // than on the first request.
  AnsiCodePage();
}

}  // namespace tarvex::platform
