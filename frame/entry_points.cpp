// Each of the module's three entry points reaches the registered extension
// object, and none lets an exception through to the host.
#include "frame/entry_points.h"

#include "frame/server_extension.h"

using tarvex::BOOL;
using tarvex::DWORD;
using tarvex::registeredExtension;

extern "C" {

TARVEX_EXPORT BOOL TARVEX_WINAPI GetExtensionVersion(tarvex::HSE_VERSION_INFO* version) {
  tarvex::CServerExtension* extension = registeredExtension;
  if (extension == nullptr) return 0;
  try {
    return extension->GetExtensionVersion(version);
  } catch (...) {
    return 0;
  }
}

TARVEX_EXPORT DWORD TARVEX_WINAPI HttpExtensionProc(tarvex::EXTENSION_CONTROL_BLOCK* block) {
  tarvex::CServerExtension* extension = registeredExtension;
  if (extension == nullptr) {
    block->dwHttpStatusCode = 500;
    return tarvex::HSE_STATUS_ERROR;
  }
  try {
    return extension->HttpExtensionProc(block);
  } catch (...) {
    block->dwHttpStatusCode = 500;
    return tarvex::HSE_STATUS_ERROR;
  }
}

TARVEX_EXPORT BOOL TARVEX_WINAPI TerminateExtension(DWORD flags) {
  tarvex::CServerExtension* extension = registeredExtension;
  if (extension == nullptr) return 1;
  try {
    return extension->TerminateExtension(flags);
  } catch (...) {
    return 1;
  }
}

}  // extern "C"
