// The registry stand-in serves HKEY_LOCAL_MACHINE from the .reg file that
// TARVEX_REGISTRY names, and reads it when a key is opened (the module reads
// the registry only while it loads). It reads the file through the
// system-call table like any other, so its reading can be made to fail.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "platform/error_codes.h"
#include "platform/file.h"
#include "platform/native_calls.h"
#include "platform/posix/reg_file.h"

namespace tarvex::platform::native {
namespace {

struct OpenKey {
  std::map<std::string, std::string> values;
};

// Closes the file on every way out, an exhausted memory included.
struct OpenFile {
  FileHandle handle = nullptr;
  ~OpenFile() {
    if (handle != nullptr) platform::FileClose(handle);
  }
};

std::uint32_t ReadWholeFile(const char* path, std::string* bytes) {
  OpenFile file;
  if (std::uint32_t error = platform::FileOpen(path, &file.handle)) return error;
  char chunk[4096];
  std::uint32_t count = 0;
  std::uint32_t error;
  while ((error = platform::FileRead(file.handle, chunk, sizeof chunk, &count)) == 0 && count > 0) {
    bytes->append(chunk, count);
  }
  const std::uint32_t closeError = platform::FileClose(file.handle);
  file.handle = nullptr;
  return error ? error : closeError;
}

}  // namespace

std::uint32_t RegistryOpen(const char* subKey, RegistryKey* key) {
  if (subKey == nullptr || key == nullptr) return kErrorInvalidParameter;
  if (*subKey == '\\') return kErrorBadPathname;  // a path below the hive begins with a name
  const char* file = std::getenv("TARVEX_REGISTRY");
  if (file == nullptr || *file == '\0') return kErrorFileNotFound;
  try {
    std::string bytes;
    if (std::uint32_t error = ReadWholeFile(file, &bytes)) return error;
    std::optional<posix::RegistryImage> image = posix::ParseRegFile(bytes);
    if (!image) return kErrorRegistryCorrupt;

    // The key path is read like the file's section headers, so that every key
    // the file holds can be opened and no path opens a key it does not hold.
    auto found = image->keys.find(posix::KeyPath(std::string("hkey_local_machine\\") + subKey));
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
