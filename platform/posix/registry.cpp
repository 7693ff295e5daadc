// The registry stand-in: HKEY_LOCAL_MACHINE is the .reg file named by
// TARVEX_REGISTRY, read when a key is opened (the module reads the registry
// only while it loads).
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "platform/error_codes.h"
#include "platform/native_calls.h"
#include "platform/posix/reg_file.h"

namespace tarvex::platform::native {
namespace {

struct OpenKey {
  std::map<std::string, std::string> values;
};

std::uint32_t ReadWholeFile(const char* path, std::string* bytes) {
  FileHandle file;
  if (std::uint32_t error = FileOpen(path, &file)) return error;
  char chunk[4096];
  std::uint32_t count = 0;
  std::uint32_t error;
  while ((error = FileRead(file, chunk, sizeof chunk, &count)) == 0 && count > 0) bytes->append(chunk, count);
  std::uint32_t closeError = FileClose(file);
  return error ? error : closeError;
}

}  // namespace

std::uint32_t RegistryOpen(const char* subKey, RegistryKey* key) {
  if (subKey == nullptr || key == nullptr) return kErrorInvalidParameter;
  const char* file = std::getenv("TARVEX_REGISTRY");
  if (file == nullptr || *file == '\0') return kErrorFileNotFound;
  try {
    std::string bytes;
    if (std::uint32_t error = ReadWholeFile(file, &bytes)) return error;
    std::optional<posix::RegistryImage> image = posix::ParseRegFile(bytes);
    if (!image) return kErrorRegistryCorrupt;

    std::string path = "hkey_local_machine";
    std::string sub = posix::FoldCase(subKey);
    if (!sub.empty() && sub.back() == '\\') sub.pop_back();
    if (!sub.empty()) path += '\\' + sub;
    auto found = image->keys.find(path);
    if (found == image->keys.end()) return kErrorFileNotFound;
    *key = new OpenKey{std::move(found->second)};
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

std::uint32_t RegistryQuery(RegistryKey key, const char* valueName, char* data, std::uint32_t* size) {
  if (key == nullptr) return kErrorInvalidHandle;
  if (size == nullptr && data != nullptr) return kErrorInvalidParameter;
  const auto& values = static_cast<OpenKey*>(key)->values;
  try {
    auto found = values.find(posix::FoldCase(valueName ? valueName : ""));
    if (found == values.end()) return kErrorFileNotFound;
    if (size == nullptr) return kErrorSuccess;
    std::uint32_t needed = static_cast<std::uint32_t>(found->second.size() + 1);
    std::uint32_t room = *size;
    *size = needed;
    if (data == nullptr) return kErrorSuccess;
    if (room < needed) return kErrorMoreData;
    std::memcpy(data, found->second.c_str(), needed);
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

std::uint32_t RegistryClose(RegistryKey key) {
  if (key == nullptr) return kErrorInvalidHandle;
  delete static_cast<OpenKey*>(key);
  return kErrorSuccess;
}

}  // namespace tarvex::platform::native
