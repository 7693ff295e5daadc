// DllMain is the DLL's load entry. mingw's start-up code has built the static
// objects by the time DllMain runs, so the module starts after them.
#include <windows.h>

#include "platform/module_startup.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) tarvex::platform::ModuleStartup(instance);
  return TRUE;
}
