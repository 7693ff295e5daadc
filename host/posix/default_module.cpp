/*
 * Finds tarvex.so beside the running binary, or falls back to the bare file name when
 * /proc/self/exe cannot be read.
 */
#include "host/program/default_module.h"

#include <filesystem>
#include <system_error>

namespace tarvex::host {

std::string DefaultModulePath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "tarvex.so";
  return (self.parent_path() / "tarvex.so").string();
}

}  // namespace tarvex::host
