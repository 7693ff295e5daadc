#include "tests/host/apache_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/host/host_process.h"
#include "tests/host/http_client.h"

namespace tarvex::host::test {
namespace {

namespace fs = std::filesystem;

// Where the guide's examples put httpd; the scripts folder is its
// htdocs\scripts, and the web root its htdocs.
constexpr const char* kGuideServerRoot = "C:/Apache24";
constexpr const char* kGuideServerRootBackslashed = "C:\\Apache24";
constexpr const char* kRegistryHeading = "### 2. Set the web root in the registry";
constexpr const char* kConfHeading = "### 3. Add the lines to httpd.conf";

// httpd under Wine takes 15 to 30 s to start (it seeds its random numbers
// slowly); a loaded machine may take longer.
constexpr int kStartSeconds = 180;
constexpr int kPrefixSeconds = 300;

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A port no one listens on now. httpd binds it a moment later; should
// another program take it first, httpd exits and the start is tried again.
unsigned short FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  unsigned short port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

std::vector<std::string> GuideBlock(const std::string& markdown, const std::string& heading,
                                    const std::string& language) {
  const std::size_t level = heading.find(' ');
  std::istringstream in(markdown);
  std::vector<std::string> lines;
  bool inside = false;
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inside) {
      inside = line == heading;
      continue;
    }
    const std::size_t hashes = line.find_first_not_of('#');
    if (!fenced && hashes != 0 && hashes != std::string::npos && hashes <= level && line[hashes] == ' ') break;
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line.compare(start, 3, "```") == 0) {
      if (fenced) return lines;
      fenced = line.substr(start) == "```" + language;
      continue;
    }
    if (fenced) lines.push_back(line);
  }
  return {};
}

std::vector<std::string> CommandWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool inWord = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string WindowsPath(const fs::path& path, char separator) {
  std::string text = "Z:" + path.string();
  for (char& c : text)
    if (c == '/') c = separator;
  return text;
}

ApacheProcess::~ApacheProcess() {
  if (pid_ > 0) Stop();
}

std::vector<std::string> ApacheProcess::WineEnvironment() const {
  // No Mono or Gecko: nothing here needs them, and their installers would wait for a click.
  return {"WINEPREFIX=" + (setup_.work / "prefix").string(), "WINEARCH=win32", "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml="};
}

bool ApacheProcess::Prepare(const ApacheSetup& setup, unsigned short port, std::string* error) {
  const std::string guide = ReadText(setup.guide);
  const std::vector<std::string> confLines = GuideBlock(guide, kConfHeading, "apache");
  const std::vector<std::string> registryLines = GuideBlock(guide, kRegistryHeading, "bat");
  std::string conf = Joined(confLines);
  if (conf.find(kGuideServerRoot) == std::string::npos) {
    *error = "the guide has no ```apache block naming " + std::string(kGuideServerRoot) + " under '" + kConfHeading + "'";
    return false;
  }
  if (registryLines.size() != 1 || registryLines[0].find(kGuideServerRootBackslashed) == std::string::npos) {
    *error = "the guide has no single ```bat line naming " + std::string(kGuideServerRootBackslashed) + " under '" +
             kRegistryHeading + "'";
    return false;
  }

  std::error_code failed;
  fs::remove_all(serverRoot_, failed);
  fs::copy(setup.tree, serverRoot_, fs::copy_options::recursive, failed);
  if (failed) {
    *error = "cannot copy " + setup.tree.string() + ": " + failed.message();
    return false;
  }
  fs::create_directories(serverRoot_ / "logs");
  fs::copy(setup.webRoot, webRoot_, fs::copy_options::recursive, failed);
  if (!failed) fs::copy_file(setup.module, webRoot_ / "scripts" / "TARVEX.dll", failed);
  if (failed) {
    *error = "cannot lay out the web root " + webRoot_.string() + ": " + failed.message();
    return false;
  }

  const std::string root = WindowsPath(serverRoot_, '/');
  std::string base = ReadText(setup.baseConf);
  base = ReplaceAll(base, "@SERVER_ROOT@", root);
  base = ReplaceAll(base, "@PORT@", std::to_string(port));
  conf = base + "\n# The lines of the Apache guide.\n" + ReplaceAll(conf, kGuideServerRoot, root);
  if (!WriteText(serverRoot_ / "conf" / "httpd.conf", conf)) {
    *error = "cannot write httpd.conf";
    return false;
  }

  const std::vector<std::string> environment = WineEnvironment();
  if (!fs::exists(setup.work / "prefix" / "system.reg")) {
    const Finished boot = RunProgram({setup.wine, "wineboot", "--init"}, "", environment, kPrefixSeconds);
    const Finished settle = RunProgram({setup.wineserver, "-w"}, "", environment, kPrefixSeconds);
    if (boot.exitCode != 0 || settle.exitCode != 0) {
      *error = "wineboot --init failed: " + boot.err;
      return false;
    }
  }
  std::vector<std::string> command = {setup.wine};
  for (const std::string& word : CommandWords(registryLines[0]))
    command.push_back(ReplaceAll(word, kGuideServerRootBackslashed, WindowsPath(serverRoot_)));
  const Finished reg = RunProgram(command, "", environment, kPrefixSeconds);
  if (reg.exitCode != 0) {
    *error = "the guide's registry command failed under Wine: " + reg.out + reg.err;
    return false;
  }
  return true;
}

bool ApacheProcess::Start(const ApacheSetup& setup, std::string* error) {
  if (!setup.work.is_absolute()) {
    *error = "the work directory must be an absolute path, not '" + setup.work.string() + "'";
    return false;
  }
  setup_ = setup;
  serverRoot_ = setup.work / "Apache24";
  webRoot_ = serverRoot_ / "htdocs";
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreePort();
    if (port_ == 0 || !Prepare(setup, port_, error)) return false;
    std::vector<std::string> environment = WineEnvironment();
    pid_ = StartProgram({setup.wine, (serverRoot_ / "bin" / "httpd.exe").string(), "-X", "-d",
                         WindowsPath(serverRoot_, '/'), "-f", "conf/httpd.conf"},
                        environment, (setup.work / "httpd.out").string());
    if (pid_ < 0) {
      *error = "cannot start wine";
      return false;
    }
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
    if (AwaitAnswer(kStartSeconds)) return true;
    const bool exited = pid_ < 0;
    Stop();
    *error = "httpd " + std::string(exited ? "exited" : "did not answer within " + std::to_string(kStartSeconds) + " s") +
             "; it printed: " + ReadText(setup.work / "httpd.out") + "; its error log: " + ErrorLog();
    // Only a port taken in the meantime is worth another try.
    if (!exited || ErrorLog().find("make_sock: could not bind") == std::string::npos) return false;
  }
  return false;
}

// Polls the port with a request until httpd answers it, or exits.
bool ApacheProcess::AwaitAnswer(int timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (AwaitExit(&pid_, 0) != -1 || pid_ < 0) return false;
    RawConnection probe(port_);
    if (probe.Connected() && probe.Send("HEAD / HTTP/1.0\r\n\r\n") && probe.Receive(2000)) return true;
    // Nothing listens yet: ask again shortly.
    if (!probe.Connected()) AwaitExit(&pid_, 200);
  }
  return false;
}

int ApacheProcess::Stop() {
  int status = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGINT);
    status = AwaitExit(&pid_, 30000);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      AwaitExit(&pid_, 10000);
    }
  }
  RunProgram({setup_.wineserver, "-k"}, "", WineEnvironment());
  return status;
}

std::string ApacheProcess::ErrorLog() const { return ReadText(serverRoot_ / "logs" / "error.log"); }

std::string ApacheProcess::AccessLog() const { return ReadText(serverRoot_ / "logs" / "access.log"); }

}  // namespace tarvex::host::test
