// The path of a requested script, and the rule that keeps requests inside the
// scripts directory.
#pragma once
#include <cstddef>
#include <string_view>

namespace tarvex {

// True when program, taken as a path below the scripts directory with '\'
// and '/' as separators, stays inside it: no absolute path, drive or share,
// no ".." that climbs out, and no step naming a reserved device.
bool IsContainedScriptName(std::string_view program) noexcept;

// Joins directory, "\" and program into out (size bytes, NUL-terminated).
// False, and nothing usable in out, when program is not contained or the
// path does not fit.
bool BuildScriptPath(std::string_view directory, std::string_view program, char* out, std::size_t size) noexcept;

}  // namespace tarvex
