#include "tools/script_names.h"

#include <algorithm>
#include <system_error>

#include "platform/path_text.h"

namespace tarvex::tools {

namespace fs = std::filesystem;

namespace {

// Ancestors holds the folders being listed, outermost first.
using Ancestors = std::vector<fs::path>;

// Returns the name of entry, one step below the folder named `folder`.
ScriptName StepDown(const ScriptName& folder, const fs::directory_entry& entry) {
  ScriptName name = folder;
  std::string step;
  name.encodable = platform::AnsiPathText(entry.path().filename(), &step) && folder.encodable;
  name.steps.push_back(std::move(step));
  return name;
}

bool ListFolder(const fs::path& folder, const ScriptName& name, Ancestors& ancestors, ScriptListing* listing,
                std::error_code& error);

// Tells whether folder is one of the folders being listed, reached again
// through a link. The file system's identity of folders decides, since a
// link's path tells nothing on every system.
bool LeadsBack(const fs::path& folder, const Ancestors& ancestors, std::error_code& error) {
  for (const fs::path& ancestor : ancestors) {
    const bool same = fs::equivalent(folder, ancestor, error);
    if (error) return false;
    if (same) return true;
  }
  return false;
}

// Lists the folder entry unless it leads back up; what cannot be listed goes
// on record.
void ListSubfolder(const fs::directory_entry& entry, ScriptName name, Ancestors& ancestors, ScriptListing* listing) {
  std::error_code error;
  if (LeadsBack(entry.path(), ancestors, error)) return;
  if (!error) {
    ancestors.push_back(entry.path());
    ListFolder(entry.path(), name, ancestors, listing, error);
    ancestors.pop_back();
  }
  if (error) listing->unlisted.push_back({std::move(name), error.message()});
}

bool ListFolder(const fs::path& folder, const ScriptName& name, Ancestors& ancestors, ScriptListing* listing,
                std::error_code& error) {
  const fs::directory_iterator end;
  for (fs::directory_iterator it(folder, error); !error && it != end; it.increment(error)) {
    ScriptName entryName = StepDown(name, *it);
    // An entry whose kind cannot be told is taken for a file: reading it
    // will tell what a request gets.
    std::error_code kind;
    if (it->is_directory(kind)) {
      ListSubfolder(*it, std::move(entryName), ancestors, listing);
    } else {
      listing->scripts.push_back(std::move(entryName));
    }
  }
  return !error;
}

}  // namespace

std::string ScriptName::Joined() const {
  std::string joined;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) joined += '\\';
    joined += steps[i];
  }
  return joined;
}

bool ListScripts(const fs::path& folder, ScriptListing* listing, std::string* error) {
  std::error_code failure;
  Ancestors ancestors{folder};
  if (!ListFolder(folder, ScriptName{}, ancestors, listing, failure)) *error = failure.message();
  return !failure;
}

}  // namespace tarvex::tools
