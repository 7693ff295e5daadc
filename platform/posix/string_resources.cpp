// The module's string table comes from the same list as the Windows
// resources, so both builds show the same texts.
#include "platform/string_resources.h"

#include <cstring>

namespace tarvex::platform {
namespace {

struct StringResource {
  std::uint32_t id;
  const char* text;
};

constexpr StringResource kStrings[] = {
#define TARVEX_STRING(number, text) {number, text},
#include "resources/strings.inc"
#undef TARVEX_STRING
};

}  // namespace

int LoadResourceString(std::uint32_t id, char* buffer, int size) noexcept {
  if (buffer == nullptr || size <= 0) return 0;
  for (const StringResource& entry : kStrings) {
    if (entry.id != id) continue;
    std::size_t length = std::strlen(entry.text);
    if (length > static_cast<std::size_t>(size - 1)) length = static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, entry.text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  return 0;
}

void SetResourceModule(void*) noexcept {}

}  // namespace tarvex::platform
