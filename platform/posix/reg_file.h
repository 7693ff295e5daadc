// The registry stand-in keeps its store in a .reg text file as the Windows
// registry editor exports it (REGEDIT4 or version 5.00, ANSI, UTF-8 or
// UTF-16LE; the texts of a UTF-16 file are kept as UTF-8).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::platform::posix {

// Keys and value names are kept in lower case, because the registry matches
// them without regard to case; key paths start with the hive's full name and
// are in the form KeyPath gives. Only string values are kept; the default
// value has the empty name.
struct RegistryImage {
  std::map<std::string, std::map<std::string, std::string>> keys;
};

// Returns nothing when the text is not a well-formed .reg file.
std::optional<RegistryImage> ParseRegFile(std::string_view bytes);

// Turns ASCII letters to lower case, as the stand-in compares names.
std::string FoldCase(std::string_view text);

// Returns a key path as the registry reads it, for section headers and
// lookups alike: the case is folded, steps are joined by one '\', and empty
// steps are dropped (so "A\\B\" is "a\b"); spaces and every other byte belong
// to their step. A path that begins with '\' names no key and gives an empty
// text.
std::string KeyPath(std::string_view path);

}  // namespace tarvex::platform::posix
