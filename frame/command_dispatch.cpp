#include "frame/command_dispatch.h"

#include <string_view>

#include "frame/ansi_text.h"
#include "frame/command_lookup.h"
#include "frame/server_extension.h"
#include "platform/text_compare.h"

namespace tarvex {

namespace {

constexpr char kExplicitCommand[] = "MfcISAPICommand";

// A NUL written over one byte of a text, so that the part in front of it reads
// as a text of its own. The byte comes back when the cut goes, unless Keep was
// called: a found command keeps its name cut off from its arguments.
class TextCut {
 public:
  TextCut(char* text, std::size_t at) noexcept : at_(text + at), saved_(*at_) { *at_ = '\0'; }
  TextCut(const TextCut&) = delete;
  TextCut& operator=(const TextCut&) = delete;
  ~TextCut() {
    if (at_ != nullptr) *at_ = saved_;
  }

  // The text that follows the cut byte.
  char* Behind() const noexcept { return at_ + 1; }
  void Keep() noexcept { at_ = nullptr; }

 private:
  char* at_;
  char saved_;
};

// The query text as the three lookups see it. Each lookup leaves the text as
// it found it unless it finds its command.
struct Query {
  const CommandMap* map;
  char* text;
  std::string_view whole;  // the text up to its NUL
  std::size_t equals;  // the first '=', or kNotFound
  char delimiter;
};

// A command that a lookup found, and the argument text it is called with:
// the rest of the query text, so its length is known here.
struct NamedCommand {
  FoundCommand found;
  char* arguments = nullptr;
  std::size_t argumentLength = 0;
};

// The arguments of a command found in the query text run from arguments to
// the end of the whole text.
NamedCommand CommandWithArguments(FoundCommand found, const Query& query, char* arguments) {
  return {found, arguments, query.whole.size() - static_cast<std::size_t>(arguments - query.text)};
}

// The explicit form MfcISAPICommand=Name, with the arguments behind the first
// delimiter after the name. An empty name gets an empty argument text.
NamedCommand FindExplicitCommand(const Query& query) {
  if (query.equals == kNotFound) return {};
  {
    const TextCut key(query.text, query.equals);
    if (platform::CompareNoCase(query.text, kExplicitCommand) != 0) return {};
  }
  char* name = query.text + query.equals + 1;
  if (*name == '\0') return {FindCommand(query.map, name), name, 0};
  const std::size_t end = FindAnsiChar(query.whole.substr(query.equals + 1), query.delimiter);
  if (end == kNotFound) return {FindCommand(query.map, name), nullptr};
  TextCut cut(name, end);
  const NamedCommand named = CommandWithArguments(FindCommand(query.map, name), query, cut.Behind());
  if (named.found.command != nullptr) cut.Keep();
  return named;
}

// The first word of a GET's query text names the command, unless it is
// itself a name=value argument. It ends at the first delimiter, or at a '?'
// in front of it. A '?' that ends the whole text is dropped for good, so
// the default command does not see it either.
NamedCommand FindFirstWordCommand(Query& query) {
  if (query.whole.empty()) return {};
  std::size_t separator = FindAnsiChar(query.whole, query.delimiter);
  const std::size_t questionAt = FindAnsiChar(query.whole, '?');
  if (questionAt != kNotFound && (separator == kNotFound || questionAt <= separator)) {
    separator = questionAt;
    if (questionAt + 1 == query.whole.size()) {
      query.text[questionAt] = '\0';
      query.whole.remove_suffix(1);
      separator = kNotFound;
    }
  }
  if (*query.text == '\0') return {};
  if (query.equals != kNotFound && separator != kNotFound && query.equals <= separator) return {};
  if (separator == kNotFound) return {FindCommand(query.map, query.text), nullptr};
  TextCut cut(query.text, separator);
  const NamedCommand named = CommandWithArguments(FindCommand(query.map, query.text), query, cut.Behind());
  if (named.found.command != nullptr) cut.Keep();
  return named;
}

// The command a POST names in its query string, or else the map's default
// command, with the whole text as its arguments. Empty texts count as none.
NamedCommand FindDefaultCommand(const Query& query, char* commandText) {
  if (commandText != nullptr && *commandText == '\0') commandText = nullptr;
  if (*query.text == '\0') return {FindCommand(query.map, commandText), nullptr};
  return CommandWithArguments(FindCommand(query.map, commandText), query, query.text);
}

}  // namespace

DispatchResult DispatchQuery(CServerExtension& extension, CRequestContext& context, char* text, char* commandText) {
  if (extension.streamCreation == streamOnFirstUse) {
    context.stream.OfferFrameStream();
  } else {
    context.stream = extension.CreateResponseStream();
    if (!context.stream) return dispatchNoStream;
  }
  if (text == nullptr) return dispatchNoSuchCommand;

  const std::string_view whole(text);
  Query query{extension.GetCommandMap(), text, whole, FindAnsiChar(whole, '='), extension.delimiter};
  NamedCommand named = FindExplicitCommand(query);
  // A POST names its command in the query string; its body holds only arguments.
  if (named.found.command == nullptr && commandText == nullptr) named = FindFirstWordCommand(query);
  if (named.found.command == nullptr) named = FindDefaultCommand(query, commandText);
  if (named.found.command == nullptr) return dispatchNoSuchCommand;

  // The frame's own stream does nothing at its start, so one not yet made needs no call.
  if (CResponseStream* stream = context.stream.Existing()) stream->StartStream();
  return CallCommand(extension, context, *named.found.command, named.found.names, named.arguments,
                     named.argumentLength);
}

}  // namespace tarvex
