// This module has only one of the three entry points a host needs.
#include <cstring>

#include "platform/isapi.h"

extern "C" TARVEX_EXPORT tarvex::BOOL TARVEX_WINAPI GetExtensionVersion(tarvex::HSE_VERSION_INFO* version) {
  version->dwExtensionVersion = 0x40000;
  std::strcpy(version->lpszExtensionDesc, "incomplete");
  return 1;
}
