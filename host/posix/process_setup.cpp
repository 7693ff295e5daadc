#include "host/program/process_setup.h"

#include <signal.h>
#include <sys/resource.h>

namespace tarvex::host {

void PrepareProcess() {
  ::signal(SIGPIPE, SIG_IGN);
  // Each connection holds a descriptor; the soft limit is often far below the hard one.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
}

std::vector<StopSignal> StopSignals() { return {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}; }

// SIGUSR1 follows logrotate's custom, as for Apache httpd and nginx.
std::vector<int> ReopenSignals() { return {SIGUSR1}; }

}  // namespace tarvex::host
