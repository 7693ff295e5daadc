// The host process sets itself up with these functions before it serves.
#pragma once
#include <vector>

namespace tarvex::host {

// Prepares the process for serving many connections: a peer that has gone
// must not end it, and it may hold as many open sockets as the system lets it.
void PrepareProcess();

struct StopSignal {
  int number;
  const char* name;
};

// The signals that ask the host to stop.
std::vector<StopSignal> StopSignals();

// The signals that ask it to open its access log again (none on Windows).
std::vector<int> ReopenSignals();

}  // namespace tarvex::host
