// Runs programs for the end-to-end tests: tarvex-host in the background, and
// short-lived clients such as curl to completion.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvex::host::test {

struct Finished {
  int exitCode = -1;  // -1: killed, or still running at the deadline
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH) with `input` on its standard input and
// `environment` ("NAME=value") added to this process's; gives up after
// timeoutSeconds.
Finished RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
                    const std::vector<std::string>& environment = {}, int timeoutSeconds = 30);

// Starts argv[0] (searched in PATH) in the background with `environment`
// added to this process's, its standard output and error going to
// outputFile; -1 when it cannot be started.
pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& outputFile);
// Waits up to timeoutMs for the program *pid to end and then sets *pid to -1;
// returns its exit status, or -1 if a signal ended it or it is still running.
int AwaitExit(pid_t* pid, int timeoutMs);

// The command that runs the program under test: TARVEX_HOST_PROGRAM, behind
// TARVEX_HOST_LAUNCHER when one is set (the Windows host runs under Wine).
std::vector<std::string> HostCommand();
// Whether the host under test is the Windows program.
bool WindowsHost();
// A path the test environment names; fails the test when it is missing.
std::string FromEnvironment(const char* name);

// A line of /proc/PID/status in KiB, such as VmRSS or VmHWM; -1 when absent.
long ProcessMemoryKiB(pid_t pid, const std::string& key);

class HostProcess {
 public:
  HostProcess() = default;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  ~HostProcess();

  // Starts tarvex-host on a free port of 127.0.0.1 with `arguments` after the
  // --listen option, and waits for the line with its URL. False when it
  // exited or printed no URL within 20 s. Its standard error goes to
  // errorFile when one is named, else to this process's.
  bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
             const std::string& errorFile = "");
  // Starts another program in the background (argv[0] searched in PATH),
  // such as a reference server, and waits up to 20 s for its first line of
  // output. False when it printed none.
  bool StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                    const std::string& errorFile = "");

  const std::string& Url() const { return url_; }        // http://127.0.0.1:PORT/scripts/tarvex.dll
  const std::string& Origin() const { return origin_; }  // http://127.0.0.1:PORT
  unsigned short Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // The host program's own process: Pid(), or its descendant where a
  // launcher started the program; -1 when it is not found.
  pid_t ProgramPid() const;
  const std::string& Output() const { return output_; }  // what it printed on stdout

  // Sends `signal` and waits up to 20 s for the exit; returns its exit
  // status, or -1 if a signal ended it or it did not end in time.
  int Stop(int signal);
  // Waits for an exit that has to come by itself.
  int Wait();

 private:
  int Reap(int timeoutMs);

  pid_t pid_ = -1;
  int stdout_ = -1;
  std::string output_;
  std::string url_;
  std::string origin_;
  unsigned short port_ = 0;
};

}  // namespace tarvex::host::test
