#include "tests/differential/request_generator.h"

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace tarvex::testing {
namespace {

// The engine's output is fixed by the standard; the mapping onto ranges here
// is too, so both builds draw the same numbers.
class Random {
 public:
  Random(std::uint64_t seed, std::uint64_t index)
      : engine_(seed * 0x9E3779B97F4A7C15u ^ (index + 1) * 0xD1B54A32D192ED03u) {}

  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(engine_() % n); }
  bool Chance(std::size_t percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  std::mt19937_64 engine_;
};

using Texts = std::vector<std::string>;

const Texts kMissing = {"missing.htm", "sub/missing.htm", "nope/menu.htm", "menu", "menu.htm.htm", "sub/inner/x"};
const Texts kDevices = {"CON",     "con.txt", "sub/NUL",  "nul",     "AUX .htm", "COM1", "lpt9.log", "COM0",
                        "LPT1.x.y", "CONIN$", "conout$", "COM10",   "console.htm", "PRN.", "nul\\menu.htm"};
const Texts kOdd = {"",           ".",         "..",          "...",          "\\menu.htm",     "/menu.htm",
                    "\\\\srv\\share\\x", "C:menu.htm", "menu.htm:s", "c:\\menu.htm", "..\\secret.htm",
                    "../../secret.htm", "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\hostname",
                    "link-dir/../secret.htm", "link-dir\\..\\..\\secret.htm", "..\\scripts.htm", "../SCRIPTS.HTM",
                    "..\\scripts.htm\\..\\secret.htm", "..\\scripts\\..\\secret.htm"};
const Texts kPrefixes = {"nonexist\\..\\", "hello\\..\\",    "menu.htm\\..\\",          "..\\scripts\\",
                         "..\\SCRIPTS\\",  "../Scripts/",    "..\\..\\www\\scripts\\",  "..\\..\\WWW\\scripts\\",
                         ".\\",            "...\\..\\",      "sub\\..\\",               "sub.\\..\\",
                         "link-dir\\..\\", "..\\",           "..\\other\\..\\scripts\\", "..\\scripts.\\",
                         "sub/inner/../../", "..\\..\\"};
const Texts kSuffixes = {"\\", "/", "\\.", "\\..", "/.", ".", " ", "..", ". .", "\\..\\menu.htm", "::$DATA", "%"};
const Texts kTrailing = {".", "..", " ", ". ", " .", "...", "  "};
const Texts kCommands = {"default", "DEFAULT", "dEfAuLt", "Def\xAD" "ault",
                         "D\xC9" "FAULT", "Defaul", "Defaults", "Other", "\x82\x60", "De\x81" "fault"};
const Texts kArguments = {"PROGRAM", "Program", "pro\xAD" "gram", "programs", "x"};
const Texts kExplicit = {"MfcISAPICommand", "mfcisapicommand", "MFCISAPICOMMAND", "Mfc\xAD" "ISAPICommand"};
const Texts kPlainQueries = {"",        "Default",         "Default&",          "Default&x=1",
                             "Other&program=x", "MfcISAPICommand=", "MfcISAPICommand=Nope&program=x",
                             "?",       "&",               "=",                 "&&=&&",
                             "program=menu.htm&&", "Default&program=a&program=b"};
const Texts kMethods = {"HEAD", "get", "Get", "PoSt", "post", "PUT", "", "G\xAD" "ET", "GE", "GETX", "OPTIONS", "G\xC9T"};
const Texts kPostCommands = {"", "", "Default", "default", "Other", "MfcISAPICommand=Default", "Def\xAD" "ault"};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string RandomBytes(Random& r, const Fixture& f) {
  std::string bytes;
  const std::size_t count = 1 + r.Below(6);
  for (std::size_t i = 0; i < count; ++i) {
    switch (r.Below(6)) {
      case 0: bytes += static_cast<char>('a' + r.Below(26)); break;
      case 1: bytes += r.Pick(Texts{".", " ", "\\", "/", "-", "~"}); break;
      case 2: bytes += static_cast<char>(0x80 + r.Below(128)); break;
      case 3:
        if (!f.leadBytes.empty()) bytes += f.leadBytes[r.Below(f.leadBytes.size())];
        break;
      case 4:
        if (!f.doubleBytes.empty()) bytes += r.Pick(f.doubleBytes);
        break;
      default: bytes += static_cast<char>(1 + r.Below(0x7F)); break;
    }
  }
  return bytes;
}

// Positions just behind each step (at a separator, or the end).
std::vector<std::size_t> StepEnds(const std::string& name) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' || name[i] == '/') ends.push_back(i);
  }
  ends.push_back(name.size());
  return ends;
}

void Mutate(Random& r, const Fixture& f, std::string& name) {
  switch (r.Below(10)) {
    case 0: {
      const char from = r.Chance(50) ? '/' : '\\';
      for (char& c : name) {
        if (c == from) c = from == '/' ? '\\' : '/';
      }
      break;
    }
    case 1:
      for (char& c : name) {
        if (IsAsciiLetter(c) && r.Chance(50)) c = static_cast<char>(c ^ 0x20);
      }
      for (const auto& [lower, upper] : f.casePairs) {
        const std::string& from = r.Chance(50) ? lower : upper;
        const std::string& to = &from == &lower ? upper : lower;
        for (std::size_t at = name.find(from); at != std::string::npos; at = name.find(from, at + to.size())) {
          name.replace(at, from.size(), to);
        }
      }
      break;
    case 2: {
      const std::vector<std::size_t> ends = StepEnds(name);
      name.insert(ends[r.Below(ends.size())], r.Pick(kTrailing));
      break;
    }
    case 3: name = r.Pick(kPrefixes) + name; break;
    case 4: name += r.Pick(kSuffixes); break;
    case 5: {
      const std::vector<std::size_t> ends = StepEnds(name);
      const std::size_t at = ends[r.Below(ends.size())];
      name.insert(at, at < name.size() ? std::string(1, name[at]) : std::string("\\"));
      break;
    }
    case 6:
      if (!f.leadBytes.empty()) {
        const std::size_t at = r.Chance(50) ? name.size() : r.Below(name.size() + 1);
        name.insert(at, std::string(1, f.leadBytes[r.Below(f.leadBytes.size())]) + (r.Chance(50) ? "/" : ""));
      }
      break;
    case 7: {
      const std::vector<std::size_t> ends = StepEnds(name);
      const std::size_t at = ends[r.Below(ends.size())];
      name.insert(at < name.size() ? at + 1 : at, at < name.size() ? "..\\" : "\\..");
      break;
    }
    case 8:
      if (!f.doubleBytes.empty() && !name.empty()) name.replace(r.Below(name.size()), 1, r.Pick(f.doubleBytes));
      break;
    default: name += (r.Chance(50) ? "/" : "\\") + name; break;
  }
}

std::string ProgramName(Random& r, const Fixture& f) {
  std::string name;
  const std::size_t shape = r.Below(16);
  if (shape < 8) {
    name = r.Pick(f.names);
  } else if (shape == 8) {
    name = r.Pick(kMissing);
  } else if (shape == 9) {
    name = r.Pick(kDevices);
  } else if (shape == 10) {
    name = r.Pick(kOdd);
  } else if (shape == 11) {
    name = RandomBytes(r, f);
  } else if (shape == 12) {
    name = f.doubleBytes.empty() ? r.Pick(f.names) : r.Pick(f.doubleBytes) + ".htm";
  } else if (shape == 13) {
    Texts longNames;  // at the limit of 260 characters, and one or two over it
    for (const std::string& known : f.names) {
      if (known.rfind("long/", 0) == 0) longNames.push_back(known);
    }
    name = (longNames.empty() ? r.Pick(f.names) : r.Pick(longNames)) + std::string(r.Below(3), 'n');
  } else if (shape == 14) {
    name = std::string(200 + r.Below(200), 'w');
  } else {
    for (std::size_t i = r.Below(60); i > 0; --i) name += "sub\\..\\";
    name += r.Pick(f.names);
  }
  for (std::size_t i = r.Below(4); i > 0; --i) Mutate(r, f, name);
  return name;
}

// The name in a query: escaped mostly, some bytes as they are, '+' for some
// spaces, and now and then a broken escape.
std::string Encode(Random& r, const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    const bool plain = IsAsciiLetter(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                       c == '_' || c == '/' || c == '\\';
    if (c == ' ' && r.Chance(70)) {
      out += '+';
    } else if ((plain && r.Chance(80)) || (c >= 0x80 && r.Chance(30))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += r.Chance(80) ? kHex[c >> 4] : static_cast<char>(std::tolower(kHex[c >> 4]));
      out += r.Chance(80) ? kHex[c & 0xF] : static_cast<char>(std::tolower(kHex[c & 0xF]));
    }
  }
  if (r.Chance(5)) out.insert(r.Below(out.size() + 1), r.Pick(Texts{"%", "%4", "%zz", "%4z", "%%41"}));
  return out;
}

std::string Query(Random& r, const Fixture& f) {
  const std::string value = Encode(r, ProgramName(r, f));
  const std::string command = r.Chance(75) ? "Default" : r.Pick(kCommands);
  const std::string argument = r.Chance(85) ? "program" : r.Pick(kArguments);
  switch (r.Below(20)) {
    case 11: return argument + "=" + value;
    case 12: return value;
    case 13: return command + "&" + value;
    case 14: return command + "?" + argument + "=" + value;
    case 15: return r.Pick(kExplicit) + "=" + command + "&" + argument + "=" + value;
    case 16: return command + "&" + argument + "=" + value + "&" + argument + "=" + value;
    case 17: return command + "&&&" + value;
    case 18: return argument + "=" + value + r.Pick(Texts{"&", "&&", " ", "\t", "  ", "\r\n"});
    case 19:
      switch (r.Below(3)) {
        case 0: return r.Pick(kPlainQueries);
        case 1: return command + "&" + argument + "=" + value + "&x=" + value;
        default: {
          std::string query = command + "&" + argument + "=";
          while (query.size() < 3000) query += value.empty() ? "v" : value;
          return query;
        }
      }
    default: return command + "&" + argument + "=" + value;
  }
}

}  // namespace

GeneratedRequest GenerateRequest(std::uint64_t seed, std::uint64_t index, const Fixture& fixture) {
  Random r(seed, index);
  GeneratedRequest generated;
  HostRequest& request = generated.request;
  const std::size_t method = r.Below(100);
  request.method = method < 55 ? "GET" : method < 75 ? "POST" : r.Pick(kMethods);
  request.query = Query(r, fixture);
  if (request.method == "POST" || r.Chance(3)) {
    request.body = *request.query;
    request.query = r.Pick(kPostCommands);
    request.contentType = r.Chance(80) ? "application/x-www-form-urlencoded" : "";
    request.available = static_cast<DWORD>(r.Below(request.body.size() + 1));
    for (std::size_t i = r.Below(4); i > 0; --i) request.readPieces.push_back(static_cast<DWORD>(r.Below(16)));
    if (r.Chance(10)) request.totalBytes = static_cast<DWORD>(request.body.size() + r.Below(10));
    if (r.Chance(5)) request.totalBytes = static_cast<DWORD>(r.Below(request.body.size() + 1));
  }
  if (r.Chance(1)) request.query.reset();
  if (r.Chance(10)) request.AsModIsapi();

  HostFaults& faults = generated.faults;
  if (r.Chance(10)) {
    switch (r.Below(5)) {
      case 0: faults.failServerSupportCall = 1; faults.serverSupportError = 10054; break;
      case 1: faults.failWriteCall = static_cast<int>(1 + r.Below(2)); faults.writeError = 10054; break;
      case 2: faults.failReadCall = static_cast<int>(1 + r.Below(2)); faults.readError = 10054; break;
      case 3: faults.writeLimit = static_cast<DWORD>(1 + r.Below(16)); break;
      default: faults.failGetServerVariable = true; faults.getServerVariableError = 122; break;
    }
  }
  return generated;
}

}  // namespace tarvex::testing
