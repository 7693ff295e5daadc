// These functions list the files below a scripts directory, each named as a
// request names it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::tools {

// A script name holds the steps from the scanned directory to a file or a
// folder below it, as ANSI texts of the code page.
struct ScriptName {
  std::vector<std::string> steps;
  // This flag is false when some step has a character the code page has no form for
  // ('?' stands in its step for each such character).
  bool encodable = true;

  // Returns the steps joined by '\'.
  std::string Joined() const;
};

// An unlisted folder is a folder below the scanned directory that could not
// be listed whole.
struct UnlistedFolder {
  ScriptName name;
  std::string error;
};

struct ScriptListing {
  std::vector<ScriptName> scripts;  // in the order the system lists them
  std::vector<UnlistedFolder> unlisted;
};

// Lists every entry below folder that is not a folder itself, following links
// to folders but none that leads back to a folder being listed. Returns
// false, with the system's reason in error, when folder itself cannot be
// listed.
bool ListScripts(const std::filesystem::path& folder, ScriptListing* listing, std::string* error);

}  // namespace tarvex::tools
