// ModuleStartup starts the loaded module. The module's load entry (DllMain on
// Windows, a load-time constructor elsewhere) calls it; the frame never does.
#pragma once

namespace tarvex::platform {

// Adds SEM_FAILCRITICALERRORS and SEM_NOOPENFILEERRORBOX to the process error
// mode, makes moduleHandle the source of the string resources (null keeps
// the module holding the platform code) and reads the ANSI code page.
void ModuleStartup(void* moduleHandle) noexcept;

}  // namespace tarvex::platform
