#include "host/program/process_setup.h"

#include <windows.h>

#include <csignal>

namespace tarvex::host {

void PrepareProcess() {
  // A module that cannot be loaded is reported on the command line, not in a dialog box.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// The C runtime raises SIGINT for Ctrl-C and SIGBREAK for Ctrl-Break.
std::vector<StopSignal> StopSignals() { return {{SIGINT, "Ctrl-C"}, {SIGBREAK, "Ctrl-Break"}, {SIGTERM, "SIGTERM"}}; }

// logrotate has no counterpart here, and the C runtime no SIGUSR1.
std::vector<int> ReopenSignals() { return {}; }

}  // namespace tarvex::host
