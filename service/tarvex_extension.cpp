#include "service/tarvex_extension.h"

#include <cstring>
#include <type_traits>

#include "frame/ansi_text.h"
#include "frame/command_binding.h"
#include "platform/registry.h"
#include "platform/string_resources.h"
#include "resources/string_ids.h"
#include "service/program_record.h"

namespace tarvex {

namespace {

constexpr std::uint32_t kRegistryValueArea = 256;
constexpr std::uint32_t kRegistryValueLimit = 255;

// The opened key, closed on every way out, an exhausted memory included;
// Close reports how the close went.
class OpenKey {
 public:
  explicit OpenKey(platform::RegistryKey key) : key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != nullptr) platform::RegistryClose(key_);
  }
  platform::RegistryKey Get() const { return key_; }
  std::uint32_t Close() {
    const platform::RegistryKey key = key_;
    key_ = nullptr;
    return platform::RegistryClose(key);
  }

 private:
  platform::RegistryKey key_;
};

}  // namespace

std::string ReadRegistryString(const char* subKey, const char* valueName) {
  std::string value;
  std::string failure;
  platform::RegistryKey opened = nullptr;
  const std::uint32_t openError = platform::RegistryOpen(subKey, &opened);
  if (openError != 0) {
    std::string message = platform::SystemMessage(openError);
    if (message.empty()) message = "error " + std::to_string(openError);
    failure.append("RegOpenKeyEx Open Failed: ").append(message).append(", ").append(subKey).append("<BR>");
  } else {
    OpenKey key(opened);
    char area[kRegistryValueArea] = {};
    std::uint32_t size = kRegistryValueLimit;
    if (platform::RegistryQuery(key.Get(), valueName, area, &size) != 0) {
      failure.append("RegQueryValueEx Open Failed").append("<BR>");
    } else {
      const std::size_t stored = size < kRegistryValueLimit ? size : kRegistryValueLimit;
      value.append(area, strnlen(area, stored)).append("<BR>");
    }
    const std::uint32_t closeError = key.Close();
    if (closeError != 0) failure.append("RegCloseKey Failed: error ").append(std::to_string(closeError)).append("<BR>");
  }
  if (failure.empty()) return value;
  return std::string(kRegistryError).append(failure);
}

// Default answers through the host and writes nothing to the stream.
static_assert(std::is_same_v<decltype(&CTarvexExtension::CreateResponseStream),
                             decltype(&CServerExtension::CreateResponseStream)>,
              "streams made on first use are the frame's own");

CTarvexExtension::CTarvexExtension() noexcept : CServerExtension('&', streamOnFirstUse) {
  // The object is built while the module loads, where an exception would end
  // the server's process. If memory or a lock runs out, it withdraws from the
  // entry points instead: they answer as for a module without an extension,
  // GetExtensionVersion with FALSE, so the host declines the module.
  bool finished = false;
  try {
    const std::string root = ReadRegistryString(kVirtualRootsKey, "/");
    if (FindAnsiText(root, kRegistryError) == kNotFound) {
      // The mapping reads "DIR,,flags": the root is the part before the first ','.
      const std::size_t comma = FindAnsiChar(root, ',');
      if (comma != kNotFound) webRoot_.assign(root, 0, comma);
    } else {
      webRoot_ = kWebRootFallback;
    }
    finished = argumentListLock != nullptr && initLock_.Valid();
  } catch (...) {
  }
  if (!finished) registeredExtension = nullptr;
}

CTarvexExtension::~CTarvexExtension() = default;

BOOL CTarvexExtension::TerminateExtension(DWORD) { return 1; }

BOOL CTarvexExtension::GetExtensionVersion(HSE_VERSION_INFO* version) {
  CServerExtension::GetExtensionVersion(version);
  char description[HSE_MAX_EXT_DLL_NAME_LEN];
  if (platform::LoadResourceString(resources::kExtensionDescription, description, sizeof description) > 0) {
    std::memcpy(version->lpszExtensionDesc, description, std::strlen(description) + 1);
  }
  return 1;
}

// Default, with its one text argument program, is also what a request that
// names no command gets.
TARVEX_CONSTINIT CommandMapEntry CTarvexExtension::commandEntries[] = {
    CommandEntry<&CTarvexExtension::Default>("Default"),
    ArgumentNames("program"),
    DefaultCommandEntry<&CTarvexExtension::Default>("Default"),
};
TARVEX_CONSTINIT const CommandMap CTarvexExtension::commandMap{
    &EntryCountOf<CTarvexExtension::commandEntries>, &CServerExtension::commandMap,
    CTarvexExtension::commandEntries};

const CommandMap* CTarvexExtension::GetCommandMap() { return &commandMap; }

}  // namespace tarvex
