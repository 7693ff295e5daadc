// Command-line options of tarvex-host.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace tarvex::host {

struct Options {
  std::string listenHost = "127.0.0.1";
  unsigned short listenPort = 8080;
  std::string webRoot;     // empty: the repository's example web root
  std::string modulePath;  // empty: tarvex.so beside the program
  std::string mountUrl = "/scripts/tarvex.dll";
  unsigned threads = 0;  // 0: one per core
  std::size_t maxBody = 1024 * 1024;
  unsigned timeoutSeconds = 30;
  bool quiet = false;
  bool help = false;
};

struct ParsedOptions {
  std::optional<Options> options;  // empty when the command line is wrong
  std::string error;               // one line, set when options is empty
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

// What --help prints.
std::string HelpText();

}  // namespace tarvex::host
