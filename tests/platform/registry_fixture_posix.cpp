/*
 * Writes the key and its values as .reg text to a temporary file, then points TARVEX_REGISTRY at
 * it. The destructor puts the variable back and deletes the file. Nested fixtures must therefore
 * end in reverse order.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/platform/registry_fixture.h"

namespace tarvex::testing {
namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Backslashes and quotes are escaped: C:\web is written as "C:\\web".
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

RegistryFixture::RegistryFixture(const std::string& subKey, const Values& values) : subKey_(subKey) {
  std::string key = subKey;
  if (!key.empty() && key.back() == '\\') key.pop_back();
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + key + "]\r\n";
  for (const auto& [name, value] : values) text += Quoted(name) + "=" + Quoted(value) + "\r\n";

  static int counter = 0;
  file_ = (std::filesystem::temp_directory_path() /
           ("tarvex-registry-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".reg"))
              .string();
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // variable names it.
  std::ofstream(file_, std::ios::binary) << text;

  if (const char* previous = ::getenv("TARVEX_REGISTRY")) {
    // Copied, because setenv may invalidate the pointer.
    previous_ = previous;
    hadPrevious_ = true;
  }
  ::setenv("TARVEX_REGISTRY", file_.c_str(), 1);
}

RegistryFixture::~RegistryFixture() {
  if (hadPrevious_) {
    ::setenv("TARVEX_REGISTRY", previous_.c_str(), 1);
  } else {
    ::unsetenv("TARVEX_REGISTRY");
  }
  std::remove(file_.c_str());
}

}  // namespace tarvex::testing
