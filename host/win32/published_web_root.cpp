// TARVEX.dll reads the real registry. The machine's own W3SVC key stays
// untouched (a web server may use it, and writing HKEY_LOCAL_MACHINE needs
// administrator rights): for this process alone, HKEY_LOCAL_MACHINE is mapped
// to a private volatile key under HKEY_CURRENT_USER that holds the value.
#include "host/web_root/published_web_root.h"

#include <windows.h>

#include "host/web_root/virtual_roots.h"

namespace tarvex::host {
namespace {

constexpr const char* kPrivateKeys = "Software\\tarvex-host";

std::string Failure(const char* what, LONG status) {
  return std::string("cannot publish the web root in the registry: ") + what + " failed with error " +
         std::to_string(status);
}

}  // namespace

bool PublishedWebRoot::Publish(const std::string& webRoot, std::string* error) {
  Withdraw();
  const std::string name = std::string(kPrivateKeys) + "\\run-" + std::to_string(::GetCurrentProcessId());
  HKEY root = nullptr;
  LONG status = ::RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &root, nullptr);
  if (status != ERROR_SUCCESS) {
    *error = Failure("RegCreateKeyEx", status);
    return false;
  }
  made_ = name;
  HKEY roots = nullptr;
  status = ::RegCreateKeyExA(root, kVirtualRootsSubKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &roots, nullptr);
  const char* failed = "RegCreateKeyEx";
  if (status == ERROR_SUCCESS) {
    const std::string value = VirtualRootValue(webRoot);
    status = ::RegSetValueExA(roots, kRootUrlValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
    failed = "RegSetValueEx";
    ::RegCloseKey(roots);
  }
  if (status == ERROR_SUCCESS) {
    status = ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, root);
    failed = "RegOverridePredefKey";
  }
  ::RegCloseKey(root);
  if (status != ERROR_SUCCESS) {
    *error = Failure(failed, status);
    Withdraw();
    return false;
  }
  return true;
}

void PublishedWebRoot::Withdraw() noexcept {
  if (made_.empty()) return;
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  ::RegDeleteTreeA(HKEY_CURRENT_USER, made_.c_str());
  ::RegDeleteKeyA(HKEY_CURRENT_USER, made_.c_str());
  // The key that holds every run's key goes too, once no other run uses it.
  ::RegDeleteKeyA(HKEY_CURRENT_USER, kPrivateKeys);
  made_.clear();
}

}  // namespace tarvex::host
