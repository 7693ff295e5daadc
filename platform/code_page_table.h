// A CodePageTable holds what the POSIX stand-in knows of a Windows code page,
// as Wine answers for it: lead bytes, which byte sequences are whole
// characters, how file names match without regard to case, and when the
// case-insensitive comparison of names (lstrcmpiA) calls two texts equal. The
// tables are tabulated once by tarvex-tabulate-code-page under Wine and kept
// as data (platform/posix/code_pages/); this header holds their form and the
// queries over them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tarvex::platform {

// A CharCode gives a character as one number: a single byte b is b; a lead
// byte l with the byte t after it is l * 256 + t; a lead byte that ends the
// text is l alone.
using CharCode = std::uint16_t;

// These marks take the place of a comparison class: kIgnorable for a
// character that the comparison skips entirely, kExpanded for one that stands
// for a sequence of classes.
inline constexpr CharCode kIgnorable = 0xFFFF;
inline constexpr CharCode kExpanded = 0xFFFE;

struct CharMapping {
  CharCode from;
  CharCode to;
};

// A CharExpansion names a character that compares as the sequence of up to
// three classes.
struct CharExpansion {
  CharCode from;
  CharCode classes[3];  // unused places hold kIgnorable
};

// A PairRule makes two characters in a row compare as two others (for the
// pairs whose comparison depends on the neighbour, e.g. a prolonged-sound mark
// that repeats the character before it).
struct PairRule {
  CharCode first;
  CharCode second;
  CharCode asFirst;
  CharCode asSecond;
};

struct CodePageTable {
  std::uint32_t id;
  std::uint8_t leadRow[256];             // holds 0 for a byte that is no lead byte, else 1 + its row in trailValid
  std::uint32_t singleValid[8];          // bit b is set when the byte b alone is a whole character
  const std::uint32_t (*trailValid)[8];  // per lead byte, bit t is set when lead and t form a whole character

  // File names: a character matches another when both map to the same
  // character here (a character not listed maps to itself).
  const CharMapping* nameFolds;  // holds the folds sorted by from
  std::size_t nameFoldCount;

  // Windows reads these characters as the digit of a COM or LPT device
  // besides 0 to 9: the superscripts one to three, where the page has them.
  const CharCode* superscriptDigits;
  std::size_t superscriptDigitCount;

  // Comparison classes: each character compares as the class named by a
  // representative character, as nothing (kIgnorable) or as an expansion.
  CharCode compareSingle[256];       // holds each single byte's class (a lead byte's: alone at the end)
  const CharMapping* compareDouble;  // maps two-byte characters not in their default class, sorted
  std::size_t compareDoubleCount;
  CharCode invalidClass;  // is the default class of a lead byte with a byte that does not complete it
  const CharExpansion* expansions;  // holds the expansions sorted by from
  std::size_t expansionCount;
  const PairRule* pairRules;  // holds the rules sorted by first, then second
  std::size_t pairRuleCount;

  // Holds the EqualityDigest (equality_digest.h) of lstrcmpiA as tabulated.
  std::uint64_t equalityDigest;
};

// Returns the character that starts at text[pos] (pos < size), with its length
// in bytes.
CharCode CharAt(const CodePageTable& table, const char* text, std::size_t size, std::size_t pos,
                std::size_t* length) noexcept;

bool IsWholeChar(const CodePageTable& table, CharCode code) noexcept;

// Returns the character that code folds to in file names.
CharCode NameFold(const CodePageTable& table, CharCode code) noexcept;

bool IsSuperscriptDigit(const CodePageTable& table, CharCode code) noexcept;

// Compares two NUL-terminated texts by their comparison classes: 0 exactly
// when lstrcmpiA calls them equal. The order of unequal texts is consistent
// but is not the order of Windows' sort weights.
int CompareByClasses(const CodePageTable& table, const char* left, const char* right) noexcept;

}  // namespace tarvex::platform
