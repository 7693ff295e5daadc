// ResolveScriptPath finds the path of a requested script: it resolves the
// program name below the scripts directory as Windows resolves a path, with
// the rules that keep every request inside that directory.
#pragma once
#include <cstddef>
#include <string_view>

namespace tarvex {

// ScriptPathResult says why a program name gets no path (scriptPathOk: it got one).
enum ScriptPathResult {
  scriptPathOk,
  scriptPathBrokenCharacter,  // it is not a text of whole characters of the code page
  scriptPathNoFile,           // it names the scripts directory or a directory: it is empty or ends in a separator
  scriptPathRooted,           // it begins with a separator: an absolute path or a network share
  scriptPathColon,            // it holds ':': a drive name or an alternate data stream
  scriptPathDevice,           // a step names a reserved device (CON, NUL, COM1, ...)
  scriptPathRefusedCharacter, // a step holds a character Windows refuses in names: <>"|?* or a control character
  scriptPathInvalidStep,      // a step holds only dots and spaces (such as "..." or ".. ") and names nothing
  scriptPathOutside,          // it resolves to a place outside the scripts directory
  scriptPathTooLong,          // the full path has more than 260 characters
};

// Resolves program below directory and writes the path to open into out
// (size bytes, NUL-terminated): directory, "\" and the resolved steps joined
// by "\". Steps are split at '\' and '/' by characters; "." and ".." are
// resolved as text, and may climb above directory as long as the path comes
// back into it; a step loses its trailing dots when another step follows it,
// and the last step loses all its trailing dots and spaces. The path written
// holds no "." or ".." step below directory and nothing Windows would trim
// again, so every file system opens it where this function placed it.
// Nothing usable is in out unless the result is scriptPathOk.
ScriptPathResult ResolveScriptPath(std::string_view directory, std::string_view program, char* out,
                                   std::size_t size) noexcept;

}  // namespace tarvex
