#include "host/web_root/web_root.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/log.h"
#include "host/web_root/virtual_roots.h"

namespace tarvex::host {

std::optional<std::string> CheckWebRoot(const std::string& given, std::string* error) {
  const std::string named = "the web root " + EscapeControls(given);
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(given, ec);
  if (ec || !std::filesystem::is_directory(canonical, ec)) {
    *error = named + " is not a directory";
    return std::nullopt;
  }
  const std::string root = canonical.string();
  if (!canonical.is_absolute()) {
    *error = named + " does not resolve to an absolute path";
    return std::nullopt;
  }
  // The module takes the value up to its first ',' as the root.
  if (root.find(',') != std::string::npos) {
    *error = named + " contains a ',', which would cut it short for the module";
    return std::nullopt;
  }
  if (std::any_of(root.begin(), root.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    *error = named + " contains a control character";
    return std::nullopt;
  }
  if (VirtualRootValue(root).size() + 1 > kRegistryValueRoom) {
    *error = named + " is longer than the module can read (" +
             std::to_string(kRegistryValueRoom - VirtualRootValue("").size() - 1) + " bytes at most)";
    return std::nullopt;
  }
  return root;
}

}  // namespace tarvex::host
