// The platform tests share these helpers: a registry key to write, a value
// query with a given room, and a file read whole the way the service reads a
// script.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/registry.h"

namespace tarvex::testing {

inline constexpr char kTestKey[] = "SOFTWARE\\tarvex-test\\Platform";

struct QueryResult {
  std::uint32_t status;
  std::uint32_t size;
  std::string text;
};

inline QueryResult Query(platform::RegistryKey key, const char* name, std::uint32_t room) {
  char data[1024] = {};
  std::uint32_t size = room;
  std::uint32_t status = platform::RegistryQuery(key, name, data, &size);
  return {status, size, status == 0 ? std::string(data) : std::string()};
}

struct ReadOutcome {
  enum Step { kDone, kOpen, kRead, kClose } failedAt;
  std::uint32_t error;
  std::string content;
};

// Open, read in pieces of `chunk` bytes until nothing comes, close, always
// closing what was opened.
inline ReadOutcome ReadAll(const std::string& path, std::uint32_t chunk = 65535) {
  ReadOutcome outcome{ReadOutcome::kDone, 0, {}};
  platform::FileHandle file = nullptr;
  if ((outcome.error = platform::FileOpen(path.c_str(), &file)) != 0) {
    outcome.failedAt = ReadOutcome::kOpen;
    return outcome;
  }
  std::vector<char> buffer(chunk);
  std::uint32_t count = 0;
  while ((outcome.error = platform::FileRead(file, buffer.data(), chunk, &count)) == 0 && count > 0) {
    outcome.content.append(buffer.data(), count);
  }
  if (outcome.error != 0) outcome.failedAt = ReadOutcome::kRead;
  std::uint32_t closed = platform::FileClose(file);
  if (outcome.error == 0 && closed != 0) {
    outcome.error = closed;
    outcome.failedAt = ReadOutcome::kClose;
  }
  return outcome;
}

}  // namespace tarvex::testing
