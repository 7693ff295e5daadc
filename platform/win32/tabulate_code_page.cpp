// tarvex-tabulate-code-page writes, as C++ data, what the POSIX stand-in
// needs to know of the process's ANSI code page (platform/code_page_table.h),
// exactly as this system answers for it. Run under Wine once per code page:
//
//   LC_ALL=ja_JP.UTF-8 wine tarvex-tabulate-code-page.exe > platform/posix/code_pages/cp932.inc
//
// MultiByteToWideChar with MB_ERR_INVALID_CHARS tells whole characters.
// File-name folding: two characters match when the file system's upper case
// (RtlUpcaseUnicodeChar) of their Unicode values is the same; with
// --check-names DIR (an empty directory) every character is also created as a
// file name there and the folding checked against the file system's own
// case-blind matching (slow: minutes for a double-byte page). Comparison:
// every text of one and two bytes is sorted with lstrcmpiA, and the classes
// of equal texts become the tables, which are then checked to give the same
// classes. The tool ends non-zero, with the reason on stderr, if they do not.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/code_page_table.h"
#include "platform/equality_digest.h"

namespace tarvex::platform {
namespace {

using TrailRow = std::array<std::uint32_t, 8>;

struct Tabulation {
  UINT codePage = 0;
  CodePageTable table{};
  std::vector<TrailRow> trailRows;
  std::vector<CharMapping> nameFolds;
  std::vector<CharCode> superscriptDigits;
  std::vector<CharMapping> compareDouble;
  std::vector<CharExpansion> expansions;
  std::vector<PairRule> pairRules;

  // Points the table at the vectors (after every change of them).
  void Link() {
    table.trailValid = trailRows.empty() ? nullptr : reinterpret_cast<const std::uint32_t(*)[8]>(trailRows.data());
    table.nameFolds = nameFolds.data();
    table.nameFoldCount = nameFolds.size();
    table.superscriptDigits = superscriptDigits.data();
    table.superscriptDigitCount = superscriptDigits.size();
    table.compareDouble = compareDouble.data();
    table.compareDoubleCount = compareDouble.size();
    table.expansions = expansions.data();
    table.expansionCount = expansions.size();
    table.pairRules = pairRules.data();
    table.pairRuleCount = pairRules.size();
  }
};

bool Fail(const char* what) {
  std::fprintf(stderr, "tarvex-tabulate-code-page: %s\n", what);
  return false;
}

std::string TextOf(CharCode code) {
  if (code < 256) return std::string(1, static_cast<char>(code));
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Lists every character code of the page in ascending order: single bytes (a
// lead byte standing alone), then each lead byte with each byte after it.
std::vector<CharCode> AllChars(const CodePageTable& table) {
  std::vector<CharCode> codes;
  for (unsigned b = 1; b < 256; ++b) codes.push_back(static_cast<CharCode>(b));
  for (unsigned lead = 1; lead < 256; ++lead) {
    if (table.leadRow[lead] == 0) continue;
    for (unsigned trail = 1; trail < 256; ++trail) codes.push_back(static_cast<CharCode>(lead << 8 | trail));
  }
  return codes;
}

bool Unicode(UINT codePage, CharCode code, WCHAR* unicode) {
  const std::string text = TextOf(code);
  WCHAR wide[4];
  if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide, 4) !=
      1) {
    return false;
  }
  *unicode = wide[0];
  return true;
}

void TabulateCharacters(Tabulation& t) {
  for (unsigned b = 1; b < 256; ++b) {
    if (::IsDBCSLeadByteEx(t.codePage, static_cast<BYTE>(b))) {
      t.trailRows.push_back(TrailRow{});
      t.table.leadRow[b] = static_cast<std::uint8_t>(t.trailRows.size());
    }
  }
  t.Link();
  for (CharCode code : AllChars(t.table)) {
    WCHAR unicode;
    if (!Unicode(t.codePage, code, &unicode)) continue;
    if (code < 256) {
      t.table.singleValid[code >> 5] |= 1u << (code & 31);
    } else {
      const unsigned trail = code & 0xFF;
      t.trailRows[t.table.leadRow[code >> 8] - 1][trail >> 5] |= 1u << (trail & 31);
    }
  }
}

void TabulateNames(Tabulation& t) {
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  const auto upcase = reinterpret_cast<Upcase>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlUpcaseUnicodeChar")));
  std::map<WCHAR, CharCode> first;
  for (CharCode code : AllChars(t.table)) {
    WCHAR unicode;
    if (!Unicode(t.codePage, code, &unicode)) continue;
    const auto [it, added] = first.emplace(upcase(unicode), code);
    if (!added) t.nameFolds.push_back({code, it->second});
    if (unicode == 0xB9 || unicode == 0xB2 || unicode == 0xB3) t.superscriptDigits.push_back(code);
  }
  t.Link();
}

// Creates each whole character, between two letters, as a file in dir, in
// ascending order: a name that the file system says exists already must be
// one the folding matches, and a character that folds to an earlier one
// must find that one's file.
bool CheckNamesOnFileSystem(const Tabulation& t, const std::string& dir) {
  std::vector<bool> created(0x10000);
  int mismatches = 0;
  for (CharCode code : AllChars(t.table)) {
    if (!IsWholeChar(t.table, code)) continue;
    const std::string name = dir + "\\n" + TextOf(code) + "n";
    HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CharCode matched = code;
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(file, &code, sizeof code, &written, nullptr);
      ::CloseHandle(file);
      created[code] = true;
      if (NameFold(t.table, code) != code && created[NameFold(t.table, code)]) ++mismatches;
    } else if (::GetLastError() == ERROR_FILE_EXISTS) {
      file = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      DWORD got = 0;
      ::ReadFile(file, &matched, sizeof matched, &got, nullptr);
      ::CloseHandle(file);
      if (NameFold(t.table, code) != NameFold(t.table, matched)) ++mismatches;
    }  // else the code is no character of file names (a wildcard, a separator, ...)
  }
  if (mismatches != 0) return Fail("the file system folds names otherwise than the tables");
  return true;
}

// Returns the primary weights in a sort key: the byte pairs before the first 1.
std::vector<std::string> PrimaryWeights(const std::string& text) {
  char key[256];
  const int size = ::LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text.c_str(), -1, key,
                                  sizeof key);
  std::vector<std::string> weights;
  const char* end = static_cast<const char*>(std::memchr(key, 1, size > 0 ? static_cast<std::size_t>(size) : 0));
  if (end == nullptr || (end - key) % 2 != 0) return weights;
  for (const char* p = key; p < end; p += 2) weights.emplace_back(p, 2);
  return weights;
}

struct Domain {
  std::vector<std::string> texts;  // holds "", every byte and every pair of bytes
  std::vector<int> cls;            // numbers each text's class of equal texts, by lstrcmpiA
};

bool SortDomain(Domain& d) {
  d.texts.push_back("");
  for (int a = 1; a < 256; ++a) d.texts.push_back(std::string(1, static_cast<char>(a)));
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) d.texts.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  std::vector<int> order(d.texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int x, int y) { return ::lstrcmpiA(d.texts[x].c_str(), d.texts[y].c_str()) < 0; });
  d.cls.assign(d.texts.size(), 0);
  int cls = 0;
  std::size_t runStart = 0;
  for (std::size_t i = 1; i <= order.size(); ++i) {
    if (i < order.size() && ::lstrcmpiA(d.texts[order[i - 1]].c_str(), d.texts[order[i]].c_str()) == 0) continue;
    // A run of equal neighbours must be equal end to end.
    if (::lstrcmpiA(d.texts[order[runStart]].c_str(), d.texts[order[i - 1]].c_str()) != 0) {
      return Fail("lstrcmpiA is not transitive on this page");
    }
    for (std::size_t k = runStart; k < i; ++k) d.cls[order[k]] = cls;
    ++cls;
    runStart = i;
  }
  return true;
}

// Returns the characters of a domain text (one or two).
std::vector<CharCode> CharsOf(const CodePageTable& table, const std::string& text) {
  std::vector<CharCode> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    chars.push_back(CharAt(table, text.data(), text.size(), pos, &length));
    pos += length;
  }
  return chars;
}

using Classes = std::map<CharCode, std::vector<CharCode>>;  // maps each character to its sequence of classes

// Writes the classes into the comparison tables: single bytes directly, pairs
// where they differ from their default (themselves, or invalidClass).
bool StoreClasses(Tabulation& t, const Classes& classes) {
  std::map<CharCode, int> invalidVotes;
  for (const auto& [code, seq] : classes) {
    if (code >= 256 && !IsWholeChar(t.table, code) && seq.size() == 1) ++invalidVotes[seq[0]];
  }
  t.table.invalidClass = 0;
  int best = 0;
  for (const auto& [cls, votes] : invalidVotes) {
    if (votes > best) best = votes, t.table.invalidClass = cls;
  }
  t.compareDouble.clear();
  t.expansions.clear();
  for (const auto& [code, seq] : classes) {
    CharCode value = seq.empty() ? kIgnorable : seq.size() == 1 ? seq[0] : kExpanded;
    if (seq.size() > 3) return Fail("a character expands to more than three classes");
    if (value == kExpanded) {
      CharExpansion expansion{code, {kIgnorable, kIgnorable, kIgnorable}};
      std::copy(seq.begin(), seq.end(), expansion.classes);
      t.expansions.push_back(expansion);
    }
    if (code < 256) {
      t.table.compareSingle[code] = value;
    } else if (value != (IsWholeChar(t.table, code) ? code : t.table.invalidClass)) {
      t.compareDouble.push_back({code, value});
    }
  }
  t.Link();
  return true;
}

// Groups the domain by CompareByClasses and lists, for each lstrcmpiA class,
// the runs it falls into. Returns the number of runs that mix classes.
int RunsByTables(const Tabulation& t, const Domain& d, std::map<int, std::vector<std::vector<int>>>* runsOfClass) {
  std::vector<int> order(d.texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  auto compare = [&](int x, int y) { return CompareByClasses(t.table, d.texts[x].c_str(), d.texts[y].c_str()); };
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return compare(x, y) < 0; });
  int mixed = 0;
  runsOfClass->clear();
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && compare(order[start], order[end]) == 0) ++end;
    std::vector<int> run(order.begin() + start, order.begin() + end);
    for (int i : run) {
      if (d.cls[i] != d.cls[run[0]]) ++mixed;
    }
    (*runsOfClass)[d.cls[run[0]]].push_back(run);
    start = end;
  }
  return mixed;
}

bool TabulateComparison(Tabulation& t) {
  Domain d;
  if (!SortDomain(d)) return false;
  const int emptyClass = d.cls[0];

  // Each character's class is named by its smallest character code.
  std::map<int, CharCode> representative;
  std::map<CharCode, int> classOfChar;
  for (std::size_t i = 1; i < d.texts.size(); ++i) {
    const std::vector<CharCode> chars = CharsOf(t.table, d.texts[i]);
    if (chars.size() != 1) continue;
    classOfChar[chars[0]] = d.cls[i];
    auto [it, added] = representative.emplace(d.cls[i], chars[0]);
    if (!added) it->second = std::min(it->second, chars[0]);
  }
  Classes classes;
  for (const auto& [code, cls] : classOfChar) {
    classes[code] = cls == emptyClass ? std::vector<CharCode>{} : std::vector<CharCode>{representative[cls]};
  }

  // A character expands when it equals a text of two characters, or (from its
  // sort key) a longer text of single characters.
  std::map<int, std::vector<std::vector<CharCode>>> pairsOfClass;
  for (std::size_t i = 1; i < d.texts.size(); ++i) {
    const std::vector<CharCode> chars = CharsOf(t.table, d.texts[i]);
    if (chars.size() == 2) pairsOfClass[d.cls[i]].push_back(chars);
  }
  for (int pass = 0; pass < 4; ++pass) {
    for (auto& [code, seq] : classes) {
      auto pairs = pairsOfClass.find(classOfChar[code]);
      if (pairs == pairsOfClass.end() || seq.empty()) continue;
      for (const std::vector<CharCode>& pair : pairs->second) {
        const std::vector<CharCode>& a = classes[pair[0]];
        const std::vector<CharCode>& b = classes[pair[1]];
        if (a.empty() || b.empty()) continue;
        std::vector<CharCode> joined = a;
        joined.insert(joined.end(), b.begin(), b.end());
        seq = joined;
        break;
      }
    }
  }
  std::map<std::string, CharCode> byPrimary;  // holds characters of one primary weight and one class
  for (const auto& [code, seq] : classes) {
    if (seq.size() != 1) continue;
    const std::vector<std::string> weights = PrimaryWeights(TextOf(code));
    if (weights.size() == 1) byPrimary.emplace(weights[0], code);
  }
  for (auto& [code, seq] : classes) {
    if (seq.size() != 1 || (code >= 256 && !IsWholeChar(t.table, code))) continue;
    const std::vector<std::string> weights = PrimaryWeights(TextOf(code));
    if (weights.size() < 3) continue;
    std::string spelled;
    std::vector<CharCode> joined;
    for (const std::string& weight : weights) {
      auto part = byPrimary.find(weight);
      if (part == byPrimary.end()) break;
      spelled += TextOf(part->second);
      joined.push_back(classes[part->second][0]);
    }
    if (joined.size() == weights.size() && ::lstrcmpiA(TextOf(code).c_str(), spelled.c_str()) == 0) seq = joined;
  }
  if (!StoreClasses(t, classes)) return false;

  // Pairs that compare as another pair each get a rule towards the first
  // text of their class.
  std::map<int, std::vector<std::vector<int>>> runsOfClass;
  RunsByTables(t, d, &runsOfClass);
  for (const auto& [cls, runs] : runsOfClass) {
    if (runs.size() < 2) continue;
    int target = runs[0][0];
    for (const auto& run : runs) target = std::min(target, *std::min_element(run.begin(), run.end()));
    const std::vector<CharCode> to = CharsOf(t.table, d.texts[target]);
    for (const auto& run : runs) {
      if (std::find(run.begin(), run.end(), target) != run.end()) continue;
      for (int i : run) {
        const std::vector<CharCode> from = CharsOf(t.table, d.texts[i]);
        if (from.size() != 2 || to.size() != 2) return Fail("texts of unequal length compare equal");
        t.pairRules.push_back({from[0], from[1], to[0], to[1]});
      }
    }
  }
  std::sort(t.pairRules.begin(), t.pairRules.end(), [](const PairRule& a, const PairRule& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  t.Link();

  if (RunsByTables(t, d, &runsOfClass) != 0) return Fail("the tables call texts equal that lstrcmpiA does not");
  for (const auto& [cls, runs] : runsOfClass) {
    if (runs.size() != 1) return Fail("the tables tell apart texts that lstrcmpiA calls equal");
  }
  return true;
}

// ---------------------------------------------------------------- output

void PrintCodes(const char* type, const char* name, const std::vector<std::string>& items, std::size_t perLine = 6) {
  if (items.empty()) return;
  std::printf("constexpr %s %s = {\n", type, name);
  for (std::size_t i = 0; i < items.size(); i += perLine) {
    std::printf("   ");
    for (std::size_t k = i; k < items.size() && k < i + perLine; ++k) std::printf(" %s,", items[k].c_str());
    std::printf("\n");
  }
  std::printf("};\n");
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string Mapping(const CharMapping& m) { return "{" + Hex(m.from, 4) + ", " + Hex(m.to, 4) + "}"; }

void Print(const Tabulation& t) {
  const CodePageTable& table = t.table;
  std::printf("// Code page %u as Wine answers for it, written by tarvex-tabulate-code-page\n", t.codePage);
  std::printf("// (platform/win32/tabulate_code_page.cpp); regenerate rather than edit.\n");
  std::printf("namespace cp%u {\n\n", t.codePage);

  std::vector<std::string> rows;
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (table.leadRow[lead] == 0) continue;
    std::string row;
    for (std::uint32_t word : t.trailRows[table.leadRow[lead] - 1]) row += (row.empty() ? "{" : ", ") + Hex(word, 8);
    rows.push_back("/* " + Hex(lead, 2) + " */ " + row + "}");
  }
  PrintCodes("std::uint32_t", "kTrailValid[][8]", rows, 1);

  std::vector<std::string> items;
  for (const CharMapping& m : t.nameFolds) items.push_back(Mapping(m));
  PrintCodes("CharMapping", "kNameFolds[]", items);
  items.clear();
  for (CharCode code : t.superscriptDigits) items.push_back(Hex(code, 4));
  PrintCodes("CharCode", "kSuperscriptDigits[]", items);
  items.clear();
  for (const CharMapping& m : t.compareDouble) items.push_back(Mapping(m));
  PrintCodes("CharMapping", "kCompareDouble[]", items);
  items.clear();
  for (const CharExpansion& e : t.expansions) {
    items.push_back("{" + Hex(e.from, 4) + ", {" + Hex(e.classes[0], 4) + ", " + Hex(e.classes[1], 4) + ", " +
                    Hex(e.classes[2], 4) + "}}");
  }
  PrintCodes("CharExpansion", "kExpansions[]", items, 4);
  items.clear();
  for (const PairRule& r : t.pairRules) {
    items.push_back("{" + Hex(r.first, 4) + ", " + Hex(r.second, 4) + ", " + Hex(r.asFirst, 4) + ", " +
                    Hex(r.asSecond, 4) + "}");
  }
  PrintCodes("PairRule", "kPairRules[]", items, 4);

  auto array = [](bool present, const char* name) {
    return present ? std::string(name) + ", std::size(" + name + ")" : std::string("nullptr, 0");
  };
  std::printf("\nconstexpr CodePageTable kTable = {\n    %u,\n    {", t.codePage);
  for (unsigned b = 0; b < 256; ++b) std::printf("%s%u,", b % 32 == 0 ? "\n     " : " ", table.leadRow[b]);
  std::printf("\n    },\n    {");
  for (std::uint32_t word : table.singleValid) std::printf("%s,", Hex(word, 8).c_str());
  std::printf("},\n    %s,\n", t.trailRows.empty() ? "nullptr" : "kTrailValid");
  std::printf("    %s,\n", array(!t.nameFolds.empty(), "kNameFolds").c_str());
  std::printf("    %s,\n    {", array(!t.superscriptDigits.empty(), "kSuperscriptDigits").c_str());
  for (unsigned b = 0; b < 256; ++b) std::printf("%s%s,", b % 8 == 0 ? "\n     " : " ", Hex(table.compareSingle[b], 4).c_str());
  std::printf("\n    },\n    %s,\n", array(!t.compareDouble.empty(), "kCompareDouble").c_str());
  std::printf("    %s,\n", Hex(table.invalidClass, 4).c_str());
  std::printf("    %s,\n", array(!t.expansions.empty(), "kExpansions").c_str());
  std::printf("    %s,\n", array(!t.pairRules.empty(), "kPairRules").c_str());
  std::printf("    0x%016llXu,\n};\n\n}  // namespace cp%u\n", static_cast<unsigned long long>(table.equalityDigest),
              t.codePage);
}

int Run(int argc, char** argv) {
  Tabulation t;
  t.codePage = ::GetACP();
  t.table.id = t.codePage;
  TabulateCharacters(t);
  TabulateNames(t);
  if (argc == 3 && std::strcmp(argv[1], "--check-names") == 0) {
    if (!CheckNamesOnFileSystem(t, argv[2])) return 1;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: tarvex-tabulate-code-page [--check-names EMPTY-DIRECTORY]\n");
    return 2;
  }
  if (!TabulateComparison(t)) return 1;
  t.table.equalityDigest = EqualityDigest([](const char* a, const char* b) { return ::lstrcmpiA(a, b); });
  Print(t);
  return 0;
}

}  // namespace
}  // namespace tarvex::platform

int main(int argc, char** argv) { return tarvex::platform::Run(argc, argv); }
