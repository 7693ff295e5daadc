#include "host/program/default_module.h"

#include <windows.h>

#include <filesystem>

namespace tarvex::host {

std::string DefaultModulePath() {
  char self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length >= sizeof self) return "TARVEX.dll";
  return (std::filesystem::path(std::string(self, length)).parent_path() / "TARVEX.dll").string();
}

}  // namespace tarvex::host
