#include "host/posix/registry_file.h"

#include "host/web_root/virtual_roots.h"

namespace tarvex::host {
namespace {

// Quotes a REG_SZ value as regedit writes it, with backslash and double quote
// escaped.
std::string QuoteRegistryString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string RegistryFileText(const std::string& webRoot) {
  return "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kVirtualRootsSubKey) + "]\n" +
         QuoteRegistryString(kRootUrlValue) + "=" + QuoteRegistryString(VirtualRootValue(webRoot)) + "\n";
}

}  // namespace tarvex::host
