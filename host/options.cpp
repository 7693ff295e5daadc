/*
 * Turns the command line into an Options value or one line of error text, and holds the help text.
 * ParseOptions walks the arguments once, left to right, and gives up at the first one it cannot
 * accept. ParseNumber and ParseListen write to their target only after the text has passed their
 * checks. Defaults that depend on the machine or the build are filled in after the walk, so until
 * then an empty path or a thread count of zero means that the option was not given.
 */
#include "host/options.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef TARVEX_EXAMPLE_WEB_ROOT
// Must be a string literal when a build defines it, because HelpText joins it to the literals
// around it.
#define TARVEX_EXAMPLE_WEB_ROOT "examples/www"
#endif

namespace tarvex::host {
namespace {

// Goes through the link to the running binary, so the result depends on neither the working
// directory nor argv[0].
std::string DefaultModulePath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "tarvex.so";
  return (self.parent_path() / "tarvex.so").string();
}

unsigned DefaultThreads() {
  // The library may return 0 when it cannot tell the number of cores.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

// A decimal number within [low, high], nothing else.
template <typename T>
bool ParseNumber(std::string_view text, T low, T high, T* value) {
  if (text.empty()) return false;
  std::uint64_t parsed = 0;
  // from_chars skips no spaces and takes no sign here, and it reports overflow of 64 bits.
  // Comparing end with the end of the text turns away trailing characters, as in "80x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // The range is checked in 64 bits, before the cast: a port of 65536 is refused here, where
  // narrowing it first would have made it 0.
  if (parsed < static_cast<std::uint64_t>(low) || parsed > static_cast<std::uint64_t>(high)) return false;
  *value = static_cast<T>(parsed);
  return true;
}

// ADDR:PORT, with an IPv6 address in brackets.
bool ParseListen(std::string_view text, Options* options) {
  // Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives
  // "[::1]" and "8080", and the brackets come off below.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  // The port goes to a local first, so a bad one leaves both listenHost and listenPort as they
  // were.
  unsigned short port = 0;
  if (!ParseNumber<unsigned short>(text.substr(colon + 1), 0, 65535, &port)) return false;
  options->listenHost = std::string(host);
  options->listenPort = port;
  return true;
}

ParsedOptions Fail(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
    // Only the first '=' splits, so a value may contain more of them: "--web-root=/a=b" gives
    // "/a=b".
    if (const std::size_t equals = arg.find('='); arg.substr(0, 2) == "--" && equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    // Tests hasValue and not the value's text, so "--quiet=" is refused too.
    const auto flag = [&](bool* target) {
      if (hasValue) return false;
      *target = true;
      return true;
    };
    // Without an '=' the next argument is the value, whatever it looks like; moving i past it
    // keeps the loop from reading it as an option.
    const auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      hasValue = true;
      return true;
    };

    // Help does not end the walk, so a wrong argument after it still fails.
    if (arg == "--help" || arg == "-h") {
      if (!flag(&options.help)) return Fail("--help takes no value");
    } else if (arg == "--quiet") {
      if (!flag(&options.quiet)) return Fail("--quiet takes no value");
    } else if (arg == "--listen" || arg == "--web-root" || arg == "--module" || arg == "--url" || arg == "--threads" ||
               arg == "--max-body" || arg == "--timeout") {
      if (!takeValue()) return Fail(std::string(arg) + " needs a value");
      if (arg == "--listen") {
        if (!ParseListen(value, &options)) return Fail("--listen wants ADDR:PORT, not '" + std::string(value) + "'");
      } else if (arg == "--web-root") {
        if (value.empty()) return Fail("--web-root needs a directory");
        options.webRoot = value;
      } else if (arg == "--module") {
        if (value.empty()) return Fail("--module needs a path");
        options.modulePath = value;
      } else if (arg == "--url") {
        // The size check refuses a bare "/".
        if (value.size() < 2 || value.front() != '/' || value.back() == '/')
          return Fail("--url wants a path such as /scripts/tarvex.dll, not '" + std::string(value) + "'");
        options.mountUrl = value;
      } else if (arg == "--threads") {
        // Zero is out of range because it marks the count as not given.
        if (!ParseNumber<unsigned>(value, 1, 1024, &options.threads))
          return Fail("--threads wants a number from 1 to 1024, not '" + std::string(value) + "'");
      } else if (arg == "--max-body") {
        // The control block counts body bytes in 32 bits.
        if (!ParseNumber<std::size_t>(value, 0, UINT32_MAX, &options.maxBody))
          return Fail("--max-body wants a byte count from 0 to 4294967295, not '" + std::string(value) + "'");
      } else {
        if (!ParseNumber<unsigned>(value, 1, 86400, &options.timeoutSeconds))
          return Fail("--timeout wants seconds from 1 to 86400, not '" + std::string(value) + "'");
      }
    } else {
      // Quotes argv[i], since arg may have lost its "=value" part.
      return Fail("unknown argument '" + std::string(argv[i]) + "' (try --help)");
    }
  }
  if (options.webRoot.empty()) options.webRoot = TARVEX_EXAMPLE_WEB_ROOT;
  if (options.modulePath.empty()) options.modulePath = DefaultModulePath();
  if (options.threads == 0) options.threads = DefaultThreads();
  return {std::move(options), {}};
}

// The defaults named in the text are typed by hand and must change along with the initial values
// in Options.
std::string HelpText() {
  return "Usage: tarvex-host [OPTION]...\n"
         "Load an ISAPI extension module and serve it over HTTP.\n"
         "\n"
         "  --listen ADDR:PORT  address to listen on (default 127.0.0.1:8080; port 0 picks\n"
         "                      a free port; an IPv6 address goes in brackets, [::1]:8080)\n"
         "  --web-root DIR      directory published to the module as the server's root\n"
         "                      (default: the repository's example web root,\n"
         "                      " TARVEX_EXAMPLE_WEB_ROOT
         ")\n"
         "  --module PATH       the module to load (default: tarvex.so beside this program)\n"
         "  --url PATH          URL path the module answers (default /scripts/tarvex.dll);\n"
         "                      what follows it is the request's path info\n"
         "  --threads N         threads serving connections, and as many calling the\n"
         "                      module (default: one per core)\n"
         "  --max-body BYTES    largest request body; larger ones get 413 (default 1048576)\n"
         "  --timeout SECONDS   idle time after which a connection is closed (default 30)\n"
         "  --quiet             no request log; errors and the start line still print\n"
         "  --help              show this text\n"
         "\n"
         "On start the program prints the URL it serves. SIGINT or SIGTERM stops it: it\n"
         "stops accepting, lets running requests finish, unloads the module and exits 0.\n"
         "Exit status 1 when it cannot start, 2 for a wrong command line.\n"
         "The web root reaches the module as the registry value \"/\" under\n"
         "HKLM\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots, in a\n"
         ".reg file named by TARVEX_REGISTRY (written for the run unless already set).\n";
}

}  // namespace tarvex::host
