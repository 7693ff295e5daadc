// The stand-in knows the code pages it has tables for (code_page_tables.h):
// 1252 and the double-byte code pages of East Asian Windows.
#include <cstdlib>

#include "platform/code_page.h"
#include "platform/native_calls.h"
#include "platform/posix/code_page_setting.h"
#include "platform/posix/code_page_tables.h"

namespace tarvex::platform {

std::uint32_t posix::CodePageFromSetting(const char* setting) noexcept {
  if (setting == nullptr || *setting < '0' || *setting > '9') return kDefaultCodePage;
  char* end = nullptr;
  unsigned long id = std::strtoul(setting, &end, 10);
  if (*end != '\0' || id > 0xFFFFFFFFul || posix::FindCodePageTable(static_cast<std::uint32_t>(id)) == nullptr) {
    return kDefaultCodePage;
  }
  return static_cast<std::uint32_t>(id);
}

bool native::LoadCodePage(std::uint32_t id, CodePage* page) noexcept {
  const CodePageTable* table = posix::FindCodePageTable(id);
  if (table == nullptr) return false;
  *page = CodePage{id, {}, false, table};
  for (unsigned byte = 0; byte < 256; ++byte) page->leadByte[byte] = table->leadRow[byte] != 0;
  return true;
}

bool native::LoadAnsiCodePage(CodePage* page) noexcept {
  return LoadCodePage(posix::CodePageFromSetting(std::getenv("TARVEX_CODEPAGE")), page);
}

}  // namespace tarvex::platform
