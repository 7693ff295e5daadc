// tarvex-host reads its command-line options here. The option table in
// options.cpp is the one place each option is described: its spelling, its
// argument, its default, its help text and how its value is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::host {

// The members hold no defaults of their own: ParseOptions reads each
// option's default from the table before it reads the command line.
struct Options {
  std::string listenHost;
  unsigned short listenPort = 0;
  std::string webRoot;
  std::string modulePath;
  std::string mountUrl;
  unsigned threads = 0;
  // Threads that take over a loop while its own are inside module calls.
  unsigned maxStandIns = 0;
  std::size_t maxBody = 0;
  std::size_t maxHeader = 0;
  // The framing of a chunked body, which the module never sees.
  std::size_t maxChunkLine = 0;
  std::size_t maxTrailer = 0;
  unsigned timeoutSeconds = 0;  // keep-alive idle time, and for a client to take its answer
  unsigned headTimeoutSeconds = 0;
  std::size_t minBodyRate = 0;  // bytes per second; 0: none
  unsigned maxConnections = 0;
  unsigned maxPerClient = 0;
  unsigned drainSeconds = 0;
  bool quiet = false;
  std::string accessLog;     // empty: the request log goes to standard error
  std::string trustedProxy;  // numeric, as the host prints addresses; empty: none
  bool help = false;
};

// The bounds of an option that takes a number, and what the number counts.
struct NumberRange {
  const char* unit;  // "a byte count", for the error line
  std::uint64_t low;
  std::uint64_t high;
};

// One row of the option table.
struct OptionRow {
  // Reads value into *options, and returns the error line, or an empty
  // string when the value is good.
  using Parse = std::string (*)(const OptionRow& row, std::string_view value, Options* options);

  const char* name;      // "--max-body"
  const char* argument;  // "BYTES", as --help shows it; empty for an option that takes no value
  // The value the option has when it is not given, read like a given one;
  // empty when it has none (a flag is off).
  const char* fallback;
  // A default that depends on the machine computes it here in place of
  // fallback, and shownDefault tells --help what it is; both are null for
  // the other rows.
  std::string (*computedFallback)();
  const char* shownDefault;
  Parse parse;
  NumberRange range;  // for an option that takes a number; all zero for the others
  const char* help;   // what --help says of the option; it adds the default
};

// The options tarvex-host knows, in the order --help lists them.
const std::vector<OptionRow>& OptionTable();

// The default text of a row, as ParseOptions reads it; empty when the row
// has none.
std::string FallbackOf(const OptionRow& row);

struct ParsedOptions {
  std::optional<Options> options;  // empty when the command line is wrong
  std::string error;               // one line, set when options is empty
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

// What --help prints.
std::string HelpText();

}  // namespace tarvex::host
