// OpenWithoutCase opens a path the way a Windows file system finds it: a step
// without an entry of exactly its name is looked up without regard to case, in
// the code page's sense of case (platform/file_names.h).
#pragma once

namespace tarvex::platform::posix {

// Opens path (steps separated by '/') with open's flags after the exact open
// has failed with ENOENT. Each step takes its own entry when there is one;
// otherwise the entry that matches it without regard to case, and of several
// such entries the first in byte order, whatever order the directory lists
// them in. Returns the descriptor, or -1 with errno set.
int OpenWithoutCase(const char* path, int flags) noexcept;

}  // namespace tarvex::platform::posix
