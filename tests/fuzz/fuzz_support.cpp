#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/entry_points.h"
#include "platform/code_page.h"
#include "platform/error_codes.h"
#include "platform/syscalls.h"
#include "service/tarvex_extension.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/command_map_teardown.h"
#include "tests/support/host_double.h"

namespace tarvex::fuzzing {
namespace {

std::string webRootValue;  // the registry value: "DIR,,201"

int registryKey;  // its address is the one key the registry hands out

std::uint32_t OpenVirtualRoots(const char*, platform::RegistryKey* key) {
  *key = &registryKey;
  return platform::kErrorSuccess;
}

std::uint32_t QueryVirtualRoots(platform::RegistryKey, const char* name, char* data, std::uint32_t* size) {
  if (std::strcmp(name, "/") != 0) return platform::kErrorFileNotFound;
  const std::uint32_t needed = static_cast<std::uint32_t>(webRootValue.size() + 1);
  if (*size < needed) return platform::kErrorMoreData;
  std::memcpy(data, webRootValue.c_str(), needed);
  *size = needed;
  return platform::kErrorSuccess;
}

std::uint32_t CloseKey(platform::RegistryKey) { return platform::kErrorSuccess; }

std::string_view served;
std::size_t servedPosition = 0;
int servedFile;

std::uint32_t OpenServed(const char*, platform::FileHandle* file, std::uint64_t* size) {
  servedPosition = 0;
  *file = &servedFile;
  if (size != nullptr) *size = served.size();
  return platform::kErrorSuccess;
}

std::uint32_t ReadServed(platform::FileHandle, void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
  const std::size_t count = std::min<std::size_t>(size, served.size() - servedPosition);
  std::memcpy(buffer, served.data() + servedPosition, count);
  servedPosition += count;
  *bytesRead = static_cast<std::uint32_t>(count);
  return platform::kErrorSuccess;
}

std::uint32_t CloseServed(platform::FileHandle) { return platform::kErrorSuccess; }

}  // namespace

void Fail(const char* property) {
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

std::uint32_t UseCodePage(unsigned selector) {
  constexpr std::uint32_t kPages[] = {1252, 932, 936, 949, 950};
  const std::uint32_t page = kPages[selector % 5];
  if (!platform::UseCodePageForTesting(page)) Fail("the platform knows the code page");
  return page;
}

const std::string& PublishWebRoot() {
  static const testing::TempDir dir;
  static const std::string root = [] {
    dir.Write("scripts/menu.htm", "<object program=\"abc\"></object>");
    dir.Write("scripts/sub/page.htm", "<p program=\"in a subfolder\">");
    dir.Write("secret.htm", "program=\"outside\"");
    return dir.Path();
  }();
  webRootValue = root + ",,201";
  platform::SysCalls& table = platform::Sys();
  table.registryOpen = OpenVirtualRoots;
  table.registryQuery = QueryVirtualRoots;
  table.registryClose = CloseKey;
  return root;
}

void AnswerOnce(testing::HostDouble& host) {
  PublishWebRoot();
  {
    CTarvexExtension extension;
    host.Call(&::HttpExtensionProc);
  }
  testing::ReleasePreparedLists(CTarvexExtension::commandMap);
}

void ServeFilesFrom(std::string_view content) {
  served = content;
  servedPosition = 0;
  platform::SysCalls& table = platform::Sys();
  table.fileOpen = OpenServed;
  table.fileRead = ReadServed;
  table.fileClose = CloseServed;
}

std::string Lines::Next() {
  const std::size_t end = rest_.find('\n');
  std::string line(rest_.substr(0, end));
  rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
  return line;
}

std::uint32_t Lines::NextNumber() {
  const std::string line = Next();
  std::uint32_t number = 0;
  for (char c : line) {
    if (c < '0' || c > '9' || number > 0xFFFFFFFu) break;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

}  // namespace tarvex::fuzzing
