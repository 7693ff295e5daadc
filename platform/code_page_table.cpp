#include "platform/code_page_table.h"

#include <algorithm>
#include <cstring>

namespace tarvex::platform {
namespace {

const CharMapping* FindMapping(const CharMapping* items, std::size_t count, CharCode code) noexcept {
  const CharMapping* end = items + count;
  const CharMapping* found =
      std::lower_bound(items, end, code, [](const CharMapping& item, CharCode key) { return item.from < key; });
  return (found != end && found->from == code) ? found : nullptr;
}

const PairRule* FindPairRule(const CodePageTable& table, CharCode first, CharCode second) noexcept {
  const PairRule* end = table.pairRules + table.pairRuleCount;
  const PairRule* found = std::lower_bound(table.pairRules, end, first, [second](const PairRule& rule, CharCode key) {
    return rule.first < key || (rule.first == key && rule.second < second);
  });
  return (found != end && found->first == first && found->second == second) ? found : nullptr;
}

CharCode ClassOf(const CodePageTable& table, CharCode code) noexcept {
  if (code < 256) return table.compareSingle[code];
  if (const CharMapping* exception = FindMapping(table.compareDouble, table.compareDoubleCount, code)) {
    return exception->to;
  }
  return IsWholeChar(table, code) ? code : table.invalidClass;
}

// A ClassStream gives the comparison classes of one text, one after another:
// each character is looked at together with the next one, for the pairs that
// compare as others.
class ClassStream {
 public:
  ClassStream(const CodePageTable& table, const char* text) noexcept
      : table_(table), text_(text), size_(std::strlen(text)) {
    haveNext_ = ReadChar(&next_);
  }

  bool Next(CharCode* result) noexcept {
    while (pendingPos_ == pendingCount_) {
      if (!haveNext_) return false;
      CharCode code = next_;
      haveNext_ = ReadChar(&next_);
      if (haveNext_ && table_.pairRuleCount != 0) {
        if (const PairRule* rule = FindPairRule(table_, code, next_)) {
          code = rule->asFirst;
          next_ = rule->asSecond;
        }
      }
      Expand(code);
    }
    *result = pending_[pendingPos_++];
    return true;
  }

 private:
  bool ReadChar(CharCode* code) noexcept {
    if (pos_ >= size_) return false;
    std::size_t length = 0;
    *code = CharAt(table_, text_, size_, pos_, &length);
    pos_ += length;
    return true;
  }

  void Expand(CharCode code) noexcept {
    pendingPos_ = 0;
    pendingCount_ = 0;
    const CharCode cls = ClassOf(table_, code);
    if (cls == kIgnorable) return;
    if (cls != kExpanded) {
      pending_[pendingCount_++] = cls;
      return;
    }
    const CharExpansion* end = table_.expansions + table_.expansionCount;
    const CharExpansion* found = std::lower_bound(
        table_.expansions, end, code, [](const CharExpansion& item, CharCode key) { return item.from < key; });
    if (found == end || found->from != code) return;  // tables always list an expanded character
    for (CharCode part : found->classes) {
      if (part != kIgnorable) pending_[pendingCount_++] = part;
    }
  }

  const CodePageTable& table_;
  const char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool haveNext_ = false;
  CharCode next_ = 0;
  CharCode pending_[3] = {};
  int pendingCount_ = 0;
  int pendingPos_ = 0;
};

}  // namespace

CharCode CharAt(const CodePageTable& table, const char* text, std::size_t size, std::size_t pos,
                std::size_t* length) noexcept {
  const auto first = static_cast<unsigned char>(text[pos]);
  if (table.leadRow[first] != 0 && pos + 1 < size) {
    *length = 2;
    return static_cast<CharCode>(first << 8 | static_cast<unsigned char>(text[pos + 1]));
  }
  *length = 1;
  return first;
}

bool IsWholeChar(const CodePageTable& table, CharCode code) noexcept {
  if (code < 256) return table.leadRow[code] == 0 && (table.singleValid[code >> 5] >> (code & 31) & 1) != 0;
  const std::uint8_t row = table.leadRow[code >> 8];
  const unsigned trail = code & 0xFF;
  return row != 0 && (table.trailValid[row - 1][trail >> 5] >> (trail & 31) & 1) != 0;
}

CharCode NameFold(const CodePageTable& table, CharCode code) noexcept {
  const CharMapping* fold = FindMapping(table.nameFolds, table.nameFoldCount, code);
  return fold != nullptr ? fold->to : code;
}

bool IsSuperscriptDigit(const CodePageTable& table, CharCode code) noexcept {
  const CharCode* end = table.superscriptDigits + table.superscriptDigitCount;
  return std::find(table.superscriptDigits, end, code) != end;
}

int CompareByClasses(const CodePageTable& table, const char* left, const char* right) noexcept {
  if (std::strcmp(left, right) == 0) return 0;  // this is the usual case, and equal bytes are equal classes
  // Names that differ mostly differ in a leading single byte of one class of
  // its own, such as the first letter: the comparison is decided there, with
  // the answer the class streams give, since such bytes stand for exactly
  // their class.
  if (table.pairRuleCount == 0) {
    for (std::size_t pos = 0;; ++pos) {
      const auto a = static_cast<unsigned char>(left[pos]);
      const auto b = static_cast<unsigned char>(right[pos]);
      if (a == 0 || b == 0 || table.leadRow[a] != 0 || table.leadRow[b] != 0) break;
      const CharCode classA = table.compareSingle[a];
      const CharCode classB = table.compareSingle[b];
      if (classA == kIgnorable || classA == kExpanded || classB == kIgnorable || classB == kExpanded) break;
      if (classA != classB) return classA < classB ? -1 : 1;
    }
  }
  ClassStream l(table, left);
  ClassStream r(table, right);
  for (;;) {
    CharCode a = 0;
    CharCode b = 0;
    const bool haveLeft = l.Next(&a);
    const bool haveRight = r.Next(&b);
    if (!haveLeft || !haveRight) return static_cast<int>(haveLeft) - static_cast<int>(haveRight);
    if (a != b) return a < b ? -1 : 1;
  }
}

}  // namespace tarvex::platform
