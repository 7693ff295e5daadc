/*
 * Creates the key in the machine's own registry, writes the values, and deletes the key with
 * everything below it afterwards, including anything that was there before.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/platform/registry_fixture.h"

namespace tarvex::testing {

RegistryFixture::RegistryFixture(const std::string& subKey, const Values& values) : subKey_(subKey) {
  if (!subKey_.empty() && subKey_.back() == '\\') subKey_.pop_back();
  HKEY key = nullptr;
  LONG status = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    // A constructor cannot use ASSERT, which returns a value, so it records the failure and
    // leaves.
    ADD_FAILURE() << "RegCreateKeyExA " << subKey_ << ": " << status;
    return;
  }
  for (const auto& [name, value] : values) {
    // The stored size counts the NUL: "x" takes 2 bytes.
    status = ::RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
    if (status != ERROR_SUCCESS) ADD_FAILURE() << "RegSetValueExA " << name << ": " << status;
  }
  ::RegCloseKey(key);
}

RegistryFixture::~RegistryFixture() {
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, subKey_.c_str());
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, subKey_.c_str());
}

}  // namespace tarvex::testing
