// Files and directories named in bytes of the ANSI code page, created the
// way the module would see them: through the system's ANSI file calls on
// Windows (which convert the name through the code page), as the bytes
// themselves on POSIX.
#pragma once
#include <string>

namespace tarvex::testing {

// Writes content to root + "/" + name (name with '/' between steps, a step
// may hold any bytes but '/' and NUL), making the directories on the way.
// False when the system refuses a name.
bool WriteAnsiFile(const std::string& root, const std::string& name, const std::string& content);

// Makes root + "/" + name a symbolic link to the directory target (a full
// path). False when the system cannot (Wine makes no links).
bool LinkAnsiDirectory(const std::string& root, const std::string& name, const std::string& target);

}  // namespace tarvex::testing
