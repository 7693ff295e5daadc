#include "frame/command_dispatch.h"

#include <string_view>

#include "frame/ansi_text.h"
#include "frame/command_lookup.h"
#include "frame/server_extension.h"
#include "platform/text_compare.h"

namespace tarvex {

namespace {

constexpr char kExplicitCommand[] = "MfcISAPICommand";

// True when the text in front of position equals the explicit-command key.
bool IsExplicitCommandKey(char* text, std::size_t position) noexcept {
  const char saved = text[position];
  text[position] = '\0';
  const bool matches = platform::CompareNoCase(text, kExplicitCommand) == 0;
  text[position] = saved;
  return matches;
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

  const char delimiter = extension.delimiter;
  const CommandMap* map = extension.GetCommandMap();
  const auto call = [&](const FoundCommand& found, char* argumentText) {
    // The frame's own stream does nothing at its start, so one not yet made needs no call.
    if (CResponseStream* stream = context.stream.Existing()) stream->StartStream();
    return CallCommand(extension, context, *found.command, found.names, argumentText);
  };
  const std::string_view whole(text);
  const std::size_t equals = FindAnsiChar(whole, '=');

  // The explicit form MfcISAPICommand=Name, its arguments behind the first delimiter.
  if (equals != kNotFound && IsExplicitCommandKey(text, equals)) {
    char* name = text + equals + 1;
    char* argumentText = name;  // empty name: empty argument text
    char* cut = nullptr;
    if (*name != '\0') {
      const std::size_t end = FindAnsiChar(std::string_view(name), delimiter);
      argumentText = nullptr;
      if (end != kNotFound) {
        cut = name + end;
        *cut = '\0';
        argumentText = cut + 1;
      }
    }
    const FoundCommand found = FindCommand(map, name);
    if (found.command != nullptr) return call(found, argumentText);
    if (cut != nullptr) *cut = delimiter;
  }

  char* commandName = nullptr;
  char* argumentText = text;
  if (commandText != nullptr) {
    // A POST names its command in the query string; the body holds only arguments.
    commandName = commandText;
  } else if (!whole.empty()) {
    std::size_t separator = kNotFound;
    const std::size_t delimiterAt = FindAnsiChar(whole, delimiter);
    std::size_t questionAt = FindAnsiChar(whole, '?');
    if (delimiterAt != kNotFound && (questionAt == kNotFound || questionAt > delimiterAt)) {
      separator = delimiterAt;
    } else if (questionAt != kNotFound) {
      if (questionAt + 1 == whole.size()) text[questionAt] = '\0';  // a trailing '?' is dropped
      else separator = questionAt;
    }

    // The first word names the command unless it is itself an argument.
    if (*text != '\0' && (equals == kNotFound || separator == kNotFound || equals > separator)) {
      char* rest = nullptr;
      char separatorChar = '\0';
      if (separator != kNotFound) {
        separatorChar = text[separator];
        text[separator] = '\0';
        rest = text + separator + 1;
      }
      const FoundCommand found = FindCommand(map, text);
      if (found.command != nullptr) return call(found, rest);
      if (separator != kNotFound) text[separator] = separatorChar;
    }
  }

  if (commandName != nullptr && *commandName == '\0') commandName = nullptr;
  if (*argumentText == '\0') argumentText = nullptr;
  const FoundCommand found = FindCommand(map, commandName);
  if (found.command == nullptr) return dispatchNoSuchCommand;
  return call(found, argumentText);
}

}  // namespace tarvex
