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
  std::string modulePath;  // empty: the module beside the program
  std::string mountUrl = "/scripts/tarvex.dll";
  unsigned threads = 0;  // 0: one per core
  // Threads that take over a loop while its own are inside module calls.
  unsigned maxStandIns = 256;
  std::size_t maxBody = 1024 * 1024;
  std::size_t maxHeader = 32 * 1024;

  // The framing of a chunked body, which the module never sees.
  std::size_t maxChunkLine = 4 * 1024;
  std::size_t maxTrailer = 8 * 1024;

  unsigned timeoutSeconds = 30;  // keep-alive idle time, and for a client to take its answer
  unsigned headTimeoutSeconds = 10;
  std::size_t minBodyRate = 1024;  // bytes per second; 0: none
  unsigned maxConnections = 4096;
  unsigned maxPerClient = 256;
  unsigned drainSeconds = 10;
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
