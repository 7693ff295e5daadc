// Names are bytes here: the ANSI text of a path is the path itself, and
// whether it is made of whole characters is for the caller to ask.
#include "platform/path_text.h"

namespace tarvex::platform {

bool AnsiPathText(const std::filesystem::path& path, std::string* text) {
  *text = path.native();
  return true;
}

std::filesystem::path PathFromAnsiText(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace tarvex::platform
