// The host logs one line per call on standard error, and a line stays whole
// even when several threads write at once.
#pragma once
#include <string>
#include <string_view>

namespace tarvex::host {

void LogLine(std::string line);

// Text from outside (a request, a path) as a log line holds it: control
// bytes as \xHH, so that it cannot break the line.
std::string EscapeControls(std::string_view text);

}  // namespace tarvex::host
