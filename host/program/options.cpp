/*
 * Turns the command line into an Options value or an error line, and builds the help text, both
 * from one table. Each row carries a function that checks a text and stores it in its member, so
 * default texts and given values pass the same checks. ParseOptions reads the defaults first and
 * then argv, where later values overwrite earlier ones and the first refusal ends the work.
 * HelpText walks the same rows in table order.
 */
#include "host/program/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <thread>
#include <type_traits>

#include <boost/asio/ip/address.hpp>

#include "host/program/default_module.h"

namespace tarvex::host {
namespace {

// --help wraps each option's text at this width, indented to this column.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpColumn = 22;
constexpr unsigned kMaxThreads = 1024;

// One thread per core, within the bounds of --threads.
std::string DefaultThreads() {
  // hardware_concurrency may return 0 when the count is unknown, and the clamp makes that 1. The
  // result is text because it goes through the row's parser like a typed value.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::to_string(std::clamp(cores, 1u, kMaxThreads));
}

// A decimal number within [low, high], nothing else.
bool ReadNumber(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t parsed = 0;
  // from_chars skips no space and stops at the first character that is no digit: for "10k" end
  // points at the k, and the text is refused. A number too large for 64 bits comes back as an
  // error and does not wrap.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// The member is a template argument, so each instantiation is a plain function that fits
// OptionRow::Parse, while the row supplies name, unit and bounds. "--threads 0" gives "--threads
// wants a number from 1 to 1024, not '0'".
template <auto member>
std::string Number(const OptionRow& row, std::string_view value, Options* options) {
  std::uint64_t number = 0;
  const NumberRange& range = row.range;
  if (!ReadNumber(value, range.low, range.high, &number))
    return std::string(row.name) + " wants " + range.unit + " from " + std::to_string(range.low) + " to " +
           std::to_string(range.high) + ", not '" + std::string(value) + "'";
  // The cast narrows to the member's own type, such as unsigned for threads. The row's high bound
  // must fit that type, or an accepted number would be cut.
  options->*member = static_cast<std::remove_reference_t<decltype(options->*member)>>(number);
  return {};
}

// The value is ignored, as ParseOptions refuses a flag written with "=value" before it gets here.
// A flag has no default text, so this runs only when the flag is given.
template <auto member>
std::string Flag(const OptionRow&, std::string_view, Options* options) {
  options->*member = true;
  return {};
}

// ADDR:PORT, with an IPv6 address in brackets.
std::string Listen(const OptionRow&, std::string_view value, Options* options) {
  const std::string refusal = "--listen wants ADDR:PORT, not '" + std::string(value) + "'";
  // The last colon splits, since an IPv6 address has colons of its own: "[::1]:8080" gives "[::1]"
  // and "8080".
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return refusal;
  std::string_view host = value.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::uint64_t port = 0;
  // "[]:80" has an empty host by now and is refused like ":80". Both members are set only after
  // host and port have passed.
  if (host.empty() || !ReadNumber(value.substr(colon + 1), 0, 65535, &port)) return refusal;
  options->listenHost = std::string(host);
  options->listenPort = static_cast<unsigned short>(port);
  return {};
}

std::string WebRoot(const OptionRow&, std::string_view value, Options* options) {
  if (value.empty()) return "--web-root needs a directory";
  options->webRoot = value;
  return {};
}

std::string ModulePath(const OptionRow&, std::string_view value, Options* options) {
  if (value.empty()) return "--module needs a path";
  options->modulePath = value;
  return {};
}

std::string MountUrl(const OptionRow&, std::string_view value, Options* options) {
  // The length test comes first because front and back need a character to look at. It also
  // refuses "/" alone.
  if (value.size() < 2 || value.front() != '/' || value.back() == '/')
    return "--url wants a path such as /scripts/tarvex.dll, not '" + std::string(value) + "'";
  options->mountUrl = value;
  return {};
}

std::string AccessLog(const OptionRow&, std::string_view value, Options* options) {
  // An empty accessLog means standard error, so an empty name is refused and not taken for that.
  if (value.empty()) return "--access-log needs a file";
  options->accessLog = value;
  return {};
}

// The address is kept in the form the log compares it with: the peer
// address as the host prints it.
std::string TrustedProxy(const OptionRow&, std::string_view value, Options* options) {
  boost::system::error_code ec;
  // Only numeric text is accepted; a host name is refused, not looked up. With ec the call reports
  // a bad address without throwing.
  const boost::asio::ip::address proxy = boost::asio::ip::make_address(std::string(value), ec);
  if (ec) return "--trusted-proxy wants a numeric address, not '" + std::string(value) + "'";
  // to_string gives one spelling for an address: "0:0:0:0:0:0:0:1" is stored as "::1".
  options->trustedProxy = proxy.to_string();
  return {};
}

// The columns follow the member order of OptionRow. A default must pass its own row's parser and
// range, or ParseOptions fails before it reads argv, whatever the user typed. An empty argument
// column marks a flag.
const std::vector<OptionRow> kOptionTable = {
    {"--listen", "ADDR:PORT", "127.0.0.1:8080", nullptr, nullptr, Listen, {},
     "address to listen on; port 0 picks a free port, and an IPv6 address goes in brackets, [::1]:8080"},
    // The example web root of the source tree, relative to the current
    // directory, so that the host started at the top of the tree serves it.
    // No build's own path goes into the program.
    {"--web-root", "DIR", "examples/www", nullptr, nullptr, WebRoot, {},
     "directory published to the module as the server's root; a relative one is taken from the current "
     "directory, so that the host started at the top of the source tree serves its example web root"},
    {"--module", "PATH", "", DefaultModulePath, "the module beside this program, tarvex.so or TARVEX.dll",
     ModulePath, {}, "the module to load"},
    {"--url", "PATH", "/scripts/tarvex.dll", nullptr, nullptr, MountUrl, {},
     "URL path the module answers, in any case; what follows it is the request's path info"},
    {"--threads", "N", "", DefaultThreads, "one per core", Number<&Options::threads>, {"a number", 1, kMaxThreads},
     "I/O threads, each serving its share of the connections and calling the module for them"},
    {"--max-stand-ins", "N", "256", nullptr, nullptr, Number<&Options::maxStandIns>, {"a number", 0, 4096},
     "threads that may stand in, all told, for I/O threads whose module calls block, or 0 for none; one that has "
     "had nothing to do for 30 s ends. When they are all in calls too, an I/O thread's connections are "
     "neither read nor accepted until one of its calls returns: a new client may wait as long as the "
     "shortest of those calls has still to run"},
    // The control block counts body bytes in 32 bits.
    {"--max-body", "BYTES", "1048576", nullptr, nullptr, Number<&Options::maxBody>, {"a byte count", 0, UINT32_MAX},
     "largest request body; larger ones get 413"},
    {"--max-header", "BYTES", "32768", nullptr, nullptr, Number<&Options::maxHeader>,
     {"a byte count", 1024, 1024 * 1024},
     "largest request line and header fields together, with any blank lines before them; larger ones get 431"},
    // A line of 64 bytes holds the size of any body the host takes, in hex, with room to spare.
    {"--max-chunk-line", "BYTES", "4096", nullptr, nullptr, Number<&Options::maxChunkLine>,
     {"a byte count", 64, 1024 * 1024},
     "longest line that starts a chunk of a chunked body, its size and extensions together, and the most a "
     "body's extensions may take in all; more get 413"},
    {"--max-trailer", "BYTES", "8192", nullptr, nullptr, Number<&Options::maxTrailer>,
     {"a byte count", 0, 1024 * 1024},
     "largest trailer section of a chunked body; larger ones get 431. Trailer fields are checked and then "
     "dropped: the module never sees them"},
    {"--timeout", "SECONDS", "30", nullptr, nullptr, Number<&Options::timeoutSeconds>, {"seconds", 1, 86400},
     "how long a kept-alive connection may idle, and a client may take to accept its answer"},
    {"--head-timeout", "SECONDS", "10", nullptr, nullptr, Number<&Options::headTimeoutSeconds>,
     {"seconds", 1, 86400},
     "time for a whole request head, from its first byte (from the connection on a new one); also the time a "
     "body gets on top of what --min-body-rate allows it"},
    {"--min-body-rate", "BYTES", "1024", nullptr, nullptr, Number<&Options::minBodyRate>,
     {"bytes per second", 0, UINT32_MAX},
     "slowest average rate, in bytes per second, at which a request body may arrive; 0 sets no minimum"},
    {"--max-connections", "N", "4096", nullptr, nullptr, Number<&Options::maxConnections>, {"a number", 1, 1000000},
     "connections at once; more get 503"},
    {"--max-per-client", "N", "256", nullptr, nullptr, Number<&Options::maxPerClient>, {"a number", 1, 1000000},
     "connections at once from one client address; more get 503"},
    {"--drain", "SECONDS", "10", nullptr, nullptr, Number<&Options::drainSeconds>, {"seconds", 0, 86400},
     "on stopping, how long running requests may take to finish and their clients to take the answers"},
    {"--quiet", "", "", nullptr, nullptr, Flag<&Options::quiet>, {},
     "no request log; errors and the start line still print"},
    {"--access-log", "FILE", "", nullptr, nullptr, AccessLog, {},
     "append the request log to FILE instead of standard error; SIGUSR1 reopens it, after a log rotation "
     "(not on Windows)"},
    {"--trusted-proxy", "ADDR", "", nullptr, nullptr, TrustedProxy, {},
     "a proxy in front, such as nginx: for its connections the log names the client that its "
     "X-Forwarded-For adds last"},
    {"--help", "", "", nullptr, nullptr, Flag<&Options::help>, {}, "show this text"},
};

// The whole name must match, so "--max-b" finds nothing. The pointer leads into the constant table
// and stays valid while that lives; null means an unknown name.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionTable)
    if (name == row.name) return &row;
  return nullptr;
}

ParsedOptions Fail(std::string error) { return {std::nullopt, std::move(error)}; }

// The words of a row's help text with its default; a default value is one
// word, so that no line break cuts it.
std::vector<std::string> HelpWords(const OptionRow& row) {
  std::string text = row.help;
  // The description of a computed default joins the text before the split, so it wraps like the
  // rest. A plain default is added after the split as one element, "(default 30)", with its space
  // inside.
  if (row.shownDefault != nullptr) text.append(" (default: ").append(row.shownDefault).append(")");
  std::vector<std::string> words;
  for (std::size_t pos = 0; pos < text.size();) {
    // After the last space find returns npos, which min turns into the end of the text. The last
    // word is then taken whole, and pos passes the end and stops the loop.
    const std::size_t space = std::min(text.find(' ', pos), text.size());
    words.push_back(text.substr(pos, space - pos));
    pos = space + 1;
  }
  if (*row.fallback != '\0') words.push_back(std::string("(default ") + row.fallback + ")");
  return words;
}

// The row's label, then its help wrapped in the column beside it; a long
// label has the column to itself on its own line.
void AppendOptionHelp(const OptionRow& row, std::string* help) {
  std::string line = std::string("  ") + row.name + (*row.argument != '\0' ? " " : "") + row.argument;
  // The 1 keeps a space between label and help. "  --listen ADDR:PORT" has 20 characters and
  // shares its line; "  --max-chunk-line BYTES" has 24 and stands alone.
  if (line.size() + 1 > kHelpColumn) {
    help->append(line).append("\n");
    line.clear();
  }
  line.resize(kHelpColumn, ' ');
  for (const std::string& word : HelpWords(row)) {
    // A line longer than the indent already holds a word. Without that test, a word too long for
    // the column would leave a blank line before it. A line of 70 characters takes a word of 9,
    // reaching 80, but breaks before one of 10.
    if (line.size() > kHelpColumn && line.size() + 1 + word.size() > kHelpWidth) {
      help->append(line).append("\n");
      line.assign(kHelpColumn, ' ');
    }
    if (line.size() > kHelpColumn) line.push_back(' ');
    line.append(word);
  }
  help->append(line).append("\n");
}

}  // namespace

const std::vector<OptionRow>& OptionTable() { return kOptionTable; }

std::string FallbackOf(const OptionRow& row) {
  return row.computedFallback != nullptr ? row.computedFallback() : std::string(row.fallback);
}

// On failure the caller gets the first error and no partly filled Options. "--help" only sets its
// flag, so a wrong argument after it still fails the command line.
ParsedOptions ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (const OptionRow& row : kOptionTable) {
    const std::string fallback = FallbackOf(row);
    // Parsers such as AccessLog and TrustedProxy refuse an empty text, so a row without a default
    // must not reach them.
    if (fallback.empty()) continue;
    if (std::string error = row.parse(row, fallback, &options); !error.empty()) return Fail(error);
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Empty means no "=" was seen. "--url=" holds an empty value instead, and so does not take the
    // next argument.
    std::optional<std::string_view> value;
    // The first "=" splits, so a value may contain others. The value is cut out before arg is
    // shortened, because it is a view into the longer text.
    if (const std::size_t equals = arg.find('='); arg.substr(0, 2) == "--" && equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    const OptionRow* row = FindOption(arg == "-h" ? "--help" : arg);
    if (row == nullptr) return Fail("unknown argument '" + std::string(argv[i]) + "' (try --help)");
    if (*row->argument == '\0' && value) return Fail(std::string(row->name) + " takes no value");
    if (*row->argument != '\0' && !value) {
      if (i + 1 >= argc) return Fail(std::string(row->name) + " needs a value");
      // The next argument is taken whatever it looks like: "--threads --quiet" hands "--quiet" to
      // the number parser, which refuses it. The increment keeps the loop from reading it again as
      // an option.
      value = argv[++i];
    }
    if (std::string error = row->parse(*row, value.value_or(""), &options); !error.empty()) return Fail(error);
  }
  return {std::move(options), {}};
}

std::string HelpText() {
  std::string help =
      "Usage: tarvex-host [OPTION]...\n"
      "Load an ISAPI extension module and serve it over HTTP.\n"
      "\n";
  for (const OptionRow& row : kOptionTable) AppendOptionHelp(row, &help);
  // These lines are broken by hand, as nothing wraps them. The signals, exit statuses and variable
  // names are plain text here, so a change to them in the code needs one here too.
  help.append(
      "\n"
      "On start the program prints the URL it serves, and logs each request on standard\n"
      "error, or in the --access-log file, in the Combined Log Format. SIGINT, SIGTERM\n"
      "or SIGHUP (Ctrl-C or Ctrl-Break on Windows) stops it: it stops accepting, ends\n"
      "the kept-alive connections that wait for their next request, answers the first\n"
      "request of a connection it has taken, lets running requests finish, unloads\n"
      "the module and exits 0. Each connection ends as after its last answer, without\n"
      "a reset. When the drain runs out it closes the connections still open; a module\n"
      "call still running then, or a second signal, ends it at once with status 1 and\n"
      "names the calls still running.\n"
      "Started by systemd with a listening socket (LISTEN_FDS, a .socket unit), it\n"
      "serves that socket and --listen is not used.\n"
      "Exit status 1 when it cannot start, 2 for a wrong command line.\n"
      "The web root reaches the module as the registry value \"/\" under\n"
      "HKLM\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots while it\n"
      "loads: on Linux in a .reg file named by TARVEX_REGISTRY (written for the load\n"
      "unless already set); on Windows in a private registry key that stands in for\n"
      "HKEY_LOCAL_MACHINE in this process alone.\n");
  return help;
}

}  // namespace tarvex::host
