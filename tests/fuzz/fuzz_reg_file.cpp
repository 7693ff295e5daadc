// The registry stand-in's .reg file: parsed, and read through RegistryOpen
// as the module reads its web root, with the file served from memory by the
// table's file entries. Every key the file holds must open; the web root
// read must give the value the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "service/tarvex_extension.h"
#include "tests/fuzz/fuzz_support.h"

namespace tarvex::fuzzing {
namespace {

constexpr std::string_view kMachine = "hkey_local_machine";

void CheckImage(const platform::posix::RegistryImage& image) {
  for (const auto& [path, values] : image.keys) {
    TARVEX_FUZZ_CHECK(platform::posix::KeyPath(path) == path);
    // Every key's parent is a key too.
    for (std::size_t step = path.find('\\'); step != std::string::npos; step = path.find('\\', step + 1)) {
      TARVEX_FUZZ_CHECK(image.keys.count(path.substr(0, step)) == 1);
    }
  }
}

// The keys under HKEY_LOCAL_MACHINE open by the names the file gives them.
void CheckLookups(const platform::posix::RegistryImage& image) {
  int opened = 0;
  for (auto it = image.keys.lower_bound(std::string(kMachine)); it != image.keys.end() && opened < 16; ++it) {
    const std::string& path = it->first;
    if (path.compare(0, kMachine.size(), kMachine) != 0) break;
    if (path.size() > kMachine.size() && path[kMachine.size()] != '\\') continue;
    const std::string subKey = path.size() > kMachine.size() ? path.substr(kMachine.size() + 1) : "";
    platform::RegistryKey key = nullptr;
    TARVEX_FUZZ_CHECK(platform::RegistryOpen(subKey.c_str(), &key) == 0);
    TARVEX_FUZZ_CHECK(platform::RegistryClose(key) == 0);
    ++opened;
  }
}

// What ReadRegistryString gives for the web root: the value and "<BR>", or a
// failure report when there is no such value or it does not fit 255 bytes.
void CheckWebRoot(const std::optional<platform::posix::RegistryImage>& image) {
  const std::string read = ReadRegistryString(kVirtualRootsKey, "/");
  std::optional<std::string> value;
  if (image) {
    const auto key =
        image->keys.find(platform::posix::KeyPath(std::string(kMachine) + "\\" + kVirtualRootsKey));
    if (key != image->keys.end()) {
      const auto found = key->second.find("/");
      if (found != key->second.end() && found->second.size() < 255) value = found->second;
    }
  }
  if (value) {
    TARVEX_FUZZ_CHECK(read == *value + "<BR>");
  } else {
    TARVEX_FUZZ_CHECK(read.compare(0, kRegistryError.size(), kRegistryError) == 0);
  }
}

}  // namespace
}  // namespace tarvex::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The stand-in opens the file TARVEX_REGISTRY names; the table serves it.
  ::setenv("TARVEX_REGISTRY", "fuzzed.reg", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzzing::ServeFilesFrom(bytes);
  const std::optional<platform::posix::RegistryImage> image = platform::posix::ParseRegFile(bytes);
  if (image) {
    fuzzing::CheckImage(*image);
    fuzzing::CheckLookups(*image);
  }
  fuzzing::CheckWebRoot(image);
  return 0;
}
