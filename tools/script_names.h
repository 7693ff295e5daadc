// The files below a scripts directory, each named as a request names it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::tools {

// A file or a folder below the scanned directory: its steps from there, as
// ANSI texts of the code page.
struct ScriptName {
  std::vector<std::string> steps;
  // False when some step has a character the code page has no form for
  // ('?' stands in its step for each such character).
  bool encodable = true;

  // The steps joined by '\'.
  std::string Joined() const;
};

// A folder below the scanned directory that could not be listed (whole).
struct UnlistedFolder {
  ScriptName name;
  std::string error;
};

struct ScriptListing {
  std::vector<ScriptName> scripts;  // in the order the system lists them
  std::vector<UnlistedFolder> unlisted;
};

// Lists every entry below folder that is not a folder itself, following
// links to folders but none that leads back to a folder being listed.
// False, with the system's reason in error, when folder itself cannot be
// listed.
bool ListScripts(const std::filesystem::path& folder, ScriptListing* listing, std::string* error);

}  // namespace tarvex::tools
