#include "host/program/options.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <thread>

#include "host/program/default_module.h"

// The example web root of the source tree, relative to the current directory,
// so that the host started at the top of the tree serves it. No build's own
// path goes into the program.
#define TARVEX_EXAMPLE_WEB_ROOT "examples/www"

namespace tarvex::host {
namespace {

unsigned DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

// A decimal number within [low, high], nothing else.
bool ParseNumber(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// ADDR:PORT, with an IPv6 address in brackets.
bool ParseListen(std::string_view text, Options* options) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  std::uint64_t port = 0;
  if (!ParseNumber(text.substr(colon + 1), 0, 65535, &port)) return false;
  options->listenHost = std::string(host);
  options->listenPort = static_cast<unsigned short>(port);
  return true;
}

// The options that take a number.
struct NumberOption {
  const char* name;
  const char* unit;
  std::uint64_t low;
  std::uint64_t high;
  void (*set)(Options&, std::uint64_t);
};

constexpr NumberOption kNumberOptions[] = {
    {"--threads", "a number", 1, 1024, [](Options& o, std::uint64_t v) { o.threads = static_cast<unsigned>(v); }},
    {"--max-stand-ins", "a number", 0, 4096,
     [](Options& o, std::uint64_t v) { o.maxStandIns = static_cast<unsigned>(v); }},
    // The control block counts body bytes in 32 bits.
    {"--max-body", "a byte count", 0, UINT32_MAX, [](Options& o, std::uint64_t v) { o.maxBody = v; }},
    {"--max-header", "a byte count", 1024, 1024 * 1024, [](Options& o, std::uint64_t v) { o.maxHeader = v; }},

    // A line of 64 bytes holds the size of any body the host takes, in hex, with room to spare.
    {"--max-chunk-line", "a byte count", 64, 1024 * 1024, [](Options& o, std::uint64_t v) { o.maxChunkLine = v; }},
    {"--max-trailer", "a byte count", 0, 1024 * 1024, [](Options& o, std::uint64_t v) { o.maxTrailer = v; }},

    {"--timeout", "seconds", 1, 86400,
     [](Options& o, std::uint64_t v) { o.timeoutSeconds = static_cast<unsigned>(v); }},
    {"--head-timeout", "seconds", 1, 86400,
     [](Options& o, std::uint64_t v) { o.headTimeoutSeconds = static_cast<unsigned>(v); }},
    {"--min-body-rate", "bytes per second", 0, UINT32_MAX, [](Options& o, std::uint64_t v) { o.minBodyRate = v; }},
    {"--max-connections", "a number", 1, 1000000,
     [](Options& o, std::uint64_t v) { o.maxConnections = static_cast<unsigned>(v); }},
    {"--max-per-client", "a number", 1, 1000000,
     [](Options& o, std::uint64_t v) { o.maxPerClient = static_cast<unsigned>(v); }},
    {"--drain", "seconds", 0, 86400, [](Options& o, std::uint64_t v) { o.drainSeconds = static_cast<unsigned>(v); }},
};

const NumberOption* FindNumberOption(std::string_view name) {
  for (const NumberOption& option : kNumberOptions)
    if (name == option.name) return &option;
  return nullptr;
}

ParsedOptions Fail(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
    if (const std::size_t equals = arg.find('='); arg.substr(0, 2) == "--" && equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    const auto flag = [&](bool* target) {
      if (hasValue) return false;
      *target = true;
      return true;
    };
    const auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      hasValue = true;
      return true;
    };
    const NumberOption* number = FindNumberOption(arg);

    if (arg == "--help" || arg == "-h") {
      if (!flag(&options.help)) return Fail("--help takes no value");
    } else if (arg == "--quiet") {
      if (!flag(&options.quiet)) return Fail("--quiet takes no value");
    } else if (number != nullptr || arg == "--listen" || arg == "--web-root" || arg == "--module" || arg == "--url") {
      if (!takeValue()) return Fail(std::string(arg) + " needs a value");
      if (number != nullptr) {
        std::uint64_t parsed = 0;
        if (!ParseNumber(value, number->low, number->high, &parsed))
          return Fail(std::string(number->name) + " wants " + number->unit + " from " + std::to_string(number->low) +
                      " to " + std::to_string(number->high) + ", not '" + std::string(value) + "'");
        number->set(options, parsed);
      } else if (arg == "--listen") {
        if (!ParseListen(value, &options)) return Fail("--listen wants ADDR:PORT, not '" + std::string(value) + "'");
      } else if (arg == "--web-root") {
        if (value.empty()) return Fail("--web-root needs a directory");
        options.webRoot = value;
      } else if (arg == "--module") {
        if (value.empty()) return Fail("--module needs a path");
        options.modulePath = value;
      } else {
        if (value.size() < 2 || value.front() != '/' || value.back() == '/')
          return Fail("--url wants a path such as /scripts/tarvex.dll, not '" + std::string(value) + "'");
        options.mountUrl = value;
      }
    } else {
      return Fail("unknown argument '" + std::string(argv[i]) + "' (try --help)");
    }
  }
  if (options.webRoot.empty()) options.webRoot = TARVEX_EXAMPLE_WEB_ROOT;
  if (options.modulePath.empty()) options.modulePath = DefaultModulePath();
  if (options.threads == 0) options.threads = DefaultThreads();
  return {std::move(options), {}};
}

std::string HelpText() {
  return "Usage: tarvex-host [OPTION]...\n"
         "Load an ISAPI extension module and serve it over HTTP.\n"
         "\n"
         "  --listen ADDR:PORT  address to listen on (default 127.0.0.1:8080; port 0 picks\n"
         "                      a free port; an IPv6 address goes in brackets, [::1]:8080)\n"
         "  --web-root DIR      directory published to the module as the server's root\n"
         "                      (default: " TARVEX_EXAMPLE_WEB_ROOT
         ", the source tree's example web root, from\n"
         "                      the current directory)\n"
         "  --module PATH       the module to load (default: the module beside this\n"
         "                      program, tarvex.so or TARVEX.dll)\n"
         "  --url PATH          URL path the module answers (default /scripts/tarvex.dll),\n"
         "                      in any case; what follows it is the request's path info\n"
         "  --threads N         I/O threads, each serving its share of the connections and\n"
         "                      calling the module for them (default: one per core)\n"
         "  --max-stand-ins N   threads that may stand in, all told, for I/O threads whose\n"
         "                      module calls block (default 256; 0: none); one that has\n"
         "                      had nothing to do for 30 s ends. When they are all in\n"
         "                      calls too, an I/O thread's connections are neither read\n"
         "                      nor accepted until one of its calls returns: a new client\n"
         "                      may wait as long as the shortest of those calls has still\n"
         "                      to run\n"
         "  --max-body BYTES    largest request body; larger ones get 413 (default 1048576)\n"
         "  --max-header BYTES  largest request line and header fields together, with any\n"
         "                      blank lines before them; larger ones get 431 (default\n"
         "                      32768)\n"
         "  --max-chunk-line BYTES\n"
         "                      longest line that starts a chunk of a chunked body, its\n"
         "                      size and extensions together, and the most a body's\n"
         "                      extensions may take in all; more get 413 (default 4096)\n"
         "  --max-trailer BYTES largest trailer section of a chunked body; larger ones get\n"
         "                      431 (default 8192). Trailer fields are checked and then\n"
         "                      dropped: the module never sees them\n"
         "  --timeout SECONDS   how long a kept-alive connection may idle, and a client may\n"
         "                      take to accept its answer (default 30)\n"
         "  --head-timeout SECONDS\n"
         "                      time for a whole request head, from its first byte (from\n"
         "                      the connection on a new one); also the time a body gets on\n"
         "                      top of what --min-body-rate allows it (default 10)\n"
         "  --min-body-rate BYTES\n"
         "                      slowest average rate, in bytes per second, at which a\n"
         "                      request body may arrive (default 1024; 0: no minimum)\n"
         "  --max-connections N connections at once; more get 503 (default 4096)\n"
         "  --max-per-client N  connections at once from one client address; more get 503\n"
         "                      (default 256)\n"
         "  --drain SECONDS     on stopping, how long running requests may take to finish\n"
         "                      and their clients to take the answers (default 10)\n"
         "  --quiet             no request log; errors and the start line still print\n"
         "  --help              show this text\n"
         "\n"
         "On start the program prints the URL it serves, and logs each request on standard\n"
         "error in the Combined Log Format. SIGINT, SIGTERM or SIGHUP (Ctrl-C or Ctrl-Break\n"
         "on Windows) stops it: it stops accepting, ends the connections that wait for a\n"
         "request, lets running requests finish, unloads the module and exits 0. Each\n"
         "connection ends as after its last answer, without a reset. When the drain runs\n"
         "out it closes the connections still open; a module call still running then, or\n"
         "a second signal, ends it at once with status 1 and names the calls still running.\n"
         "Exit status 1 when it cannot start, 2 for a wrong command line.\n"
         "The web root reaches the module as the registry value \"/\" under\n"
         "HKLM\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots while it\n"
         "loads: on Linux in a .reg file named by TARVEX_REGISTRY (written for the load\n"
         "unless already set); on Windows in a private registry key that stands in for\n"
         "HKEY_LOCAL_MACHINE in this process alone.\n";
}

}  // namespace tarvex::host
