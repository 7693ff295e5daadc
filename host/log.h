// The host's log: one line per call on standard error, whole even when
// several threads write at once.
#pragma once
#include <string>

namespace tarvex::host {

void LogLine(std::string line);

}  // namespace tarvex::host
