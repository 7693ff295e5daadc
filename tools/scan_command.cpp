#include "tools/scan_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "frame/ansi_text.h"
#include "platform/path_text.h"
#include "tools/script_answer.h"
#include "tools/script_names.h"

namespace tarvex::tools {

namespace fs = std::filesystem;

namespace {

// Returns text with its control bytes escaped, and its backslashes too when
// escapeBackslash is set; a double-byte character stays whole, whatever its
// trail byte.
std::string Printable(std::string_view text, bool escapeBackslash) {
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (CharLength(text, pos) == 2) {
      printable.append(text, pos, 2);
    } else if (c == '\t') {
      printable += "\\t";
    } else if (c == '\n') {
      printable += "\\n";
    } else if (c == '\r') {
      printable += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      printable += escape;
    } else if (c == '\\' && escapeBackslash) {
      printable += "\\\\";
    } else {
      printable += static_cast<char>(c);
    }
  }
  return printable;
}

std::string ScriptLine(const ScriptName& name, const ScriptAnswer& answer) {
  std::string line = Printable(name.Joined(), false);
  switch (answer.kind) {
    case AnswerKind::program:
      return line + "\tprogram: " + Printable(answer.text, true);
    case AnswerKind::empty:
      return line + "\tempty: " + answer.text;
    case AnswerKind::failure:
      return line + "\terror: " + answer.text + "; the server answers with status 500";
  }
  return line;
}

// Returns the folder as the module would hold it for a scripts directory:
// absolute, without "." and ".." steps or a separator at the end. The path's
// length counts towards the limit of a script's path.
fs::path ScriptsDirectory(const fs::path& folder, std::error_code& error) {
  fs::path directory = fs::absolute(folder, error).lexically_normal();
  if (!directory.has_filename() && directory != directory.root_path()) directory = directory.parent_path();
  return directory;
}

// Returns why folder cannot be scanned, or an empty text when it was listed
// into listing, with directory its path as the module would hold it.
std::string ListFolder(std::string_view folder, std::string* directory, ScriptListing* listing) {
  std::error_code failure;
  const fs::path path = ScriptsDirectory(platform::PathFromAnsiText(folder), failure);
  if (failure) return failure.message();
  if (!platform::AnsiPathText(path, directory)) return "its path has a character the ANSI code page cannot encode";
  std::string reason;
  if (!ListScripts(path, listing, &reason)) return reason;
  return {};
}

}  // namespace

bool ScanScripts(std::string_view folder, std::vector<std::string>* lines, std::string* error) {
  std::string directory;
  ScriptListing listing;
  if (const std::string reason = ListFolder(folder, &directory, &listing); !reason.empty()) {
    *error = "cannot list " + std::string(folder) + ": " + reason;
    return false;
  }
  for (const ScriptName& name : listing.scripts) lines->push_back(ScriptLine(name, AnswerForScript(directory, name)));
  for (const UnlistedFolder& unlisted : listing.unlisted) {
    lines->push_back(Printable(unlisted.name.Joined(), false) + "\\\tunlisted: " + unlisted.error);
  }
  std::sort(lines->begin(), lines->end());
  return true;
}

}  // namespace tarvex::tools
