// The stand-in knows the double-byte code pages of East Asian Windows with
// their real lead-byte ranges, and 1252 (no lead bytes).
#include <cstdlib>

#include "platform/code_page.h"
#include "platform/native_calls.h"
#include "platform/posix/code_page_setting.h"

namespace tarvex::platform {
namespace {

struct LeadRange {
  unsigned char first;
  unsigned char last;
};

struct KnownPage {
  std::uint32_t id;
  LeadRange ranges[2];
};

constexpr KnownPage kKnownPages[] = {
    {1252, {}},
    {932, {{0x81, 0x9F}, {0xE0, 0xFC}}},  // Shift JIS
    {936, {{0x81, 0xFE}, {}}},            // GBK
    {949, {{0x81, 0xFE}, {}}},            // Unified Hangul
    {950, {{0x81, 0xFE}, {}}},            // Big5
};

const KnownPage* Find(std::uint32_t id) noexcept {
  for (const KnownPage& page : kKnownPages) {
    if (page.id == id) return &page;
  }
  return nullptr;
}

}  // namespace

std::uint32_t posix::CodePageFromSetting(const char* setting) noexcept {
  if (setting == nullptr || *setting < '0' || *setting > '9') return kDefaultCodePage;
  char* end = nullptr;
  unsigned long id = std::strtoul(setting, &end, 10);
  if (*end != '\0' || id > 0xFFFFFFFFul || Find(static_cast<std::uint32_t>(id)) == nullptr) return kDefaultCodePage;
  return static_cast<std::uint32_t>(id);
}

bool native::LoadCodePage(std::uint32_t id, CodePage* page) noexcept {
  const KnownPage* known = Find(id);
  if (known == nullptr) return false;
  *page = CodePage{id, {}, false};
  for (const LeadRange& range : known->ranges) {
    for (unsigned byte = range.first; range.first != 0 && byte <= range.last; ++byte) page->leadByte[byte] = true;
  }
  return true;
}

bool native::LoadAnsiCodePage(CodePage* page) noexcept {
  return LoadCodePage(posix::CodePageFromSetting(std::getenv("TARVEX_CODEPAGE")), page);
}

}  // namespace tarvex::platform
