#include <windows.h>

#include "platform/code_page.h"
#include "platform/native_calls.h"

namespace tarvex::platform {
namespace {

bool FromSystem(UINT query, std::uint32_t id, CodePage* page) noexcept {
  CPINFO info;
  if (!::GetCPInfo(query, &info)) return false;
  *page = CodePage{id, {}, false, nullptr};
  // LeadByte holds ranges as pairs of bytes, ended by a pair of zeros.
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    for (unsigned byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte) page->leadByte[byte] = true;
  }
  return true;
}

}  // namespace

bool native::LoadAnsiCodePage(CodePage* page) noexcept { return FromSystem(CP_ACP, ::GetACP(), page); }
bool native::LoadCodePage(std::uint32_t id, CodePage* page) noexcept { return FromSystem(id, id, page); }

}  // namespace tarvex::platform
