// This runs Apache httpd with mod_isapi under Wine, serving TARVEX.dll as the
// Apache guide configures it: the guide's httpd.conf lines and registry
// command, with its example paths moved to a work directory. httpd runs from a
// copy of its tree there, in a Wine prefix of its own.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::host::test {

struct ApacheSetup {
  std::filesystem::path tree;     // httpd's Windows tree, read only: bin/, modules/, conf/mime.types
  std::filesystem::path work;     // where the copy, the prefix and the logs go
  std::filesystem::path guide;    // the Apache guide, whose configuration is run
  std::filesystem::path baseConf; // the lines of a stock httpd.conf the guide adds to
  std::filesystem::path module;   // TARVEX.dll
  std::filesystem::path webRoot;  // what to serve: copied into htdocs, TARVEX.dll into its scripts folder
  std::string wine;               // the wine program
  std::string wineserver;         // and its server
};

class ApacheProcess {
 public:
  ApacheProcess() = default;
  ApacheProcess(const ApacheProcess&) = delete;
  ApacheProcess& operator=(const ApacheProcess&) = delete;
  ~ApacheProcess();

  // Lays out the server root (the web root is its htdocs, as in the guide),
  // makes the prefix when it is missing, sets the registry value and starts
  // httpd, then polls its port until it answers. False, with *error saying
  // why, when any step fails or httpd does not answer in time.
  bool Start(const ApacheSetup& setup, std::string* error);
  // SIGINT (httpd's graceful stop, which unloads the extension), then
  // wineserver -k for the prefix. httpd's exit status, or -1.
  int Stop();

  const std::string& Origin() const { return origin_; }  // http://127.0.0.1:PORT
  const std::filesystem::path& WebRoot() const { return webRoot_; }
  std::string ErrorLog() const;
  std::string AccessLog() const;

 private:
  bool Prepare(const ApacheSetup& setup, unsigned short port, std::string* error);
  std::vector<std::string> WineEnvironment() const;
  bool AwaitAnswer(int timeoutSeconds);

  ApacheSetup setup_;
  std::filesystem::path serverRoot_;
  std::filesystem::path webRoot_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  std::string origin_;
};

// The lines of the first fenced block of `language` in a Markdown text
// under `heading` (up to the next heading of its level or above), as they
// stand; empty when there is none.
std::vector<std::string> GuideBlock(const std::string& markdown, const std::string& heading,
                                    const std::string& language);
// A cmd.exe command line split into its arguments: blanks separate them,
// double quotes group and are removed.
std::vector<std::string> CommandWords(const std::string& line);
// A Linux path as Wine names it: drive Z:, with `separator` between steps.
std::string WindowsPath(const std::filesystem::path& path, char separator = '\\');

}  // namespace tarvex::host::test
