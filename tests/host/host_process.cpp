#include "tests/host/host_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace tarvex::host::test {
namespace {

using Clock = std::chrono::steady_clock;

// Parent's environment, with `extra` entries replacing those of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& e : extra) replaced = replaced || e.substr(0, e.find('=')) == name;
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts argv with the given pipes as its standard streams (-1: inherit);
// errorFile, when named, takes its standard error instead.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& environment, int in, int out, int err,
            const std::string& errorFile = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> env = Environment(environment);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  EXPECT_NE(value, nullptr) << name << " is not set; run the test through ctest";
  return value != nullptr ? value : "";
}

std::vector<std::string> HostCommand() {
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("TARVEX_HOST_LAUNCHER"); launcher != nullptr && *launcher != '\0')
    command.push_back(launcher);
  command.push_back(FromEnvironment("TARVEX_HOST_PROGRAM"));
  return command;
}

bool WindowsHost() { return std::getenv("TARVEX_HOST_LAUNCHER") != nullptr; }

pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& outputFile) {
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  const pid_t pid = Spawn(argv, environment, -1, out, out);
  close(out);
  return pid;
}

int AwaitExit(pid_t* pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (*pid > 0) {
    int status = 0;
    const pid_t done = waitpid(*pid, &status, WNOHANG);
    if (done == *pid) {
      *pid = -1;
      return ExitCode(status);
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

namespace {

// The processes of this machine with their parents and names, from /proc.
struct ProcessEntry {
  pid_t pid;
  pid_t parent;
  std::string name;
};

std::vector<ProcessEntry> Processes() {
  std::vector<ProcessEntry> processes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "PID (NAME) STATE PPID ...", where NAME may hold spaces and parentheses.
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    processes.push_back({std::stoi(name), parent, stat.substr(open + 1, close - open - 1)});
  }
  return processes;
}

}  // namespace

pid_t HostProcess::ProgramPid() const {
  // The kernel keeps the first 15 bytes of a program's name.
  const std::string program =
      std::filesystem::path(FromEnvironment("TARVEX_HOST_PROGRAM")).filename().string().substr(0, 15);
  const std::vector<ProcessEntry> processes = Processes();
  std::vector<pid_t> family = {pid_};
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const ProcessEntry& process : processes) {
      if (process.pid != family[i]) continue;
      if (process.name == program) return process.pid;
    }
    for (const ProcessEntry& process : processes)
      if (process.parent == family[i]) family.push_back(process.pid);
  }
  return -1;
}

long ProcessMemoryKiB(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

Finished RunProgram(const std::vector<std::string>& argv, const std::string& input,
                    const std::vector<std::string>& environment, int timeoutSeconds) {
  int in[2], out[2], err[2];
  Finished finished;
  if (pipe2(in, O_CLOEXEC) != 0) return finished;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return finished;
  const pid_t pid = Spawn(argv, environment, in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return finished;
  }
  // Feed the input and collect both outputs together, so that no pipe fills up.
  signal(SIGPIPE, SIG_IGN);
  std::size_t fed = 0;
  int inFd = in[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (poll(fds, inFd >= 0 ? 3 : 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? finished.out : finished.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open;
      }
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(inFd, input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n <= 0 || fed == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  for (const int fd : {inFd, out[0], err[0]})
    if (fd >= 0) close(fd);
  int status = 0;
  if (open > 0) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  finished.exitCode = open > 0 ? -1 : ExitCode(status);
  return finished;
}

HostProcess::~HostProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdout_ >= 0) close(stdout_);
}

bool HostProcess::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        const std::string& errorFile) {
  std::vector<std::string> argv = HostCommand();
  argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (!StartProgram(argv, environment, errorFile)) return false;
  static const std::regex kUrl(R"((http://127\.0\.0\.1:([0-9]+))(/\S*))");
  std::smatch match;
  if (!std::regex_search(output_, match, kUrl)) return false;
  origin_ = match[1];
  url_ = match[1].str() + match[3].str();
  port_ = static_cast<unsigned short>(std::stoi(match[2]));
  return true;
}

bool HostProcess::StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               const std::string& errorFile) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  pid_ = Spawn(argv, environment, -1, out[1], -1, errorFile);
  close(out[1]);
  stdout_ = out[0];
  if (pid_ < 0) return false;

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (output_.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd fd = {stdout_, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n <= 0) break;  // it exited
    output_.append(buffer, static_cast<std::size_t>(n));
  }
  return output_.find('\n') != std::string::npos;
}

int HostProcess::Reap(int timeoutMs) { return AwaitExit(&pid_, timeoutMs); }

int HostProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  return Reap(20000);
}

int HostProcess::Wait() { return Reap(20000); }

}  // namespace tarvex::host::test
