/*
 * Turns an entry's names text, such as "id lang='en us'", into a list of names with converted
 * defaults. A first pass over the constant text counts the names, and the count must equal that of
 * the type codes before anything is allocated for them. A second pass cuts a private copy into
 * terminated strings, from which the defaults are converted. The entry receives the copy and the
 * list only when every step has succeeded.
 */
#include "frame/argument_list.h"

#include <cstring>
#include <memory>

#include "frame/argument_values.h"
#include "platform/code_page.h"

namespace tarvex {

namespace {

// Returns the byte behind the character at text: a lead byte takes its trail
// byte along.
template <typename Char>
Char* NextChar(Char* text) noexcept {
  // A lead byte directly before the terminator counts as one byte, so the step never passes the
  // end of the text.
  return text + ((platform::IsLeadByte(static_cast<unsigned char>(*text)) && text[1] != '\0') ? 2 : 1);
}

// A delimiter in a names text separates like a blank.
bool EndsName(char c, char delimiter) noexcept { return IsBlank(c) || c == delimiter; }

template <typename Char>
Char* SkipBlanks(Char* text, char delimiter) noexcept {
  while (*text != '\0' && EndsName(*text, delimiter)) ++text;
  return text;
}

// Takes the names copy apart in place into list.names (count entries).
DispatchResult SplitNames(char* text, char delimiter, ArgumentList& list) {
  // Names without a default must come first: "a b=1 c" fails at c.
  bool defaultSeen = false;
  for (std::int32_t index = 0; index < list.count; ++index) {
    text = SkipBlanks(text, delimiter);
    if (*text == '\'' || *text == '=') return dispatchUnbalancedQuote;
    char* name = text;
    while (*text != '\0' && !EndsName(*text, delimiter) && *text != '=') {
      if (*text == '\'') return dispatchUnbalancedQuote;
      text = NextChar(text);
    }
    // Null marks a required argument, while "b=" yields an empty string and so an optional one.
    char* value = nullptr;
    if (*text == '=') {
      *text++ = '\0';
      if (*text == '\'') {
        // Inside quotes only the closing quote ends the value, so it may hold blanks and the
        // delimiter.
        value = ++text;
        while (*text != '\0' && *text != '\'') text = NextChar(text);
        if (*text == '\0') return dispatchUnbalancedQuote;
      } else {
        value = text;
        while (*text != '\0' && !EndsName(*text, delimiter)) text = NextChar(text);
      }
      defaultSeen = true;
    } else if (defaultSeen) {
      return dispatchBadArgument;
    }
    // Overwrites the blank, delimiter or closing quote, which terminates the name or the value
    // before it.
    if (*text != '\0') *text++ = '\0';
    list.names[index] = {name, value};
  }
  return dispatchOk;
}

bool TakesNamedValues(const char* typeCodes, std::size_t count) noexcept {
  for (std::size_t k = 0; k < count; ++k) {
    if (typeCodes[k] < argTypeShort || typeCodes[k] > argTypeText) return false;
  }
  return true;
}

}  // namespace

DispatchResult CountArguments(const char* namesText, char delimiter, ArgumentList& list) {
  std::int32_t count = 0;
  const char* text = SkipBlanks(namesText, delimiter);
  while (*text != '\0') {
    if (*text == '\'') return count == 0 ? dispatchNoArgumentNames : dispatchUnbalancedQuote;
    ++count;
    bool quoted = false;
    while (*text != '\0') {
      // Blanks inside quotes do not end an entry: "a='x y' b" counts as 2.
      if (*text == '\'') quoted = !quoted;
      else if (!quoted && EndsName(*text, delimiter)) break;
      text = NextChar(text);
    }
    if (quoted) return dispatchUnbalancedQuote;
    text = SkipBlanks(text, delimiter);
  }
  if (count == 0) return dispatchNoArgumentNames;
  list.count = count;
  return dispatchOk;
}

DispatchResult PrepareArgumentList(CommandMapEntry& namesEntry, std::size_t typeCodeCount, const char* typeCodes,
                                   char delimiter) {
  // A prepared entry returns at once, without comparing the type codes again.
  if (namesEntry.preparedList != nullptr) return dispatchOk;
  const char* namesText = namesEntry.argumentText;
  if (namesText == nullptr || *namesText == '\0') return dispatchNoArgumentNames;

  auto list = std::make_unique<ArgumentList>();
  if (const DispatchResult counted = CountArguments(namesText, delimiter, *list); counted != dispatchOk) {
    return counted;
  }
  if (static_cast<std::size_t>(list->count) != typeCodeCount) return dispatchBadArgumentCount;
  // Named arguments are values: codes 6 and 7 belong to positional commands.
  if (!TakesNamedValues(typeCodes, typeCodeCount)) return dispatchBadArgument;

  const std::size_t length = std::strlen(namesText);
  // SplitNames writes terminators into its text, so it gets a copy and the entry's own text stays
  // intact.
  std::unique_ptr<char[]> copy(new char[length + 1]);
  std::memcpy(copy.get(), namesText, length + 1);
  list->names.reset(new ArgumentName[list->count]);
  list->defaults.reset(new ArgumentSlot[list->count]());
  if (const DispatchResult split = SplitNames(copy.get(), delimiter, *list); split != dispatchOk) return split;

  for (std::int32_t k = 0; k < list->count; ++k) {
    if (list->names[k].defaultText == nullptr) {
      // Since defaults come last, the required arguments are exactly the first requiredCount
      // names.
      ++list->requiredCount;
    } else {
      // A text default is decoded inside the copy and its slot points there.
      ConvertArgument(list->defaults[k].bytes, typeCodes[k], list->names[k].defaultText);
    }
  }
  // Names and text defaults point into the copy, so the entry must keep it as long as the list. It
  // is stored before the list is published, because a non-null preparedList tells others that
  // preparation is complete.
  namesEntry.namesCopy = copy.release();
  namesEntry.preparedList.Publish(list.release());
  return dispatchOk;
}

}  // namespace tarvex
