// These tests check command maps: the entry builders, the lookup along the
// chain of maps, the prepared lists and their release, and entries written by
// hand with type codes no handler would derive.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/command_lookup.h"
#include "tests/frame/dispatch_recording.h"

namespace tarvex::testing {
namespace {

// Type codes come from the handler's parameter types.
struct CTypes : CServerExtension {
  CTypes() : CServerExtension('&') {}
  // One parameter for each plain type code: 16-bit integer 1, 32-bit signed integer 2, float 3,
  // double 4. Both pointer kinds give 5, so constness of the text doesn't show in the codes.
  void All(CRequestContext&, std::int16_t, std::int32_t, float, double, char*, const char*) {}
  // A handler with nothing but the context still gets a code, 6, rather than an empty code string.
  void None(CRequestContext&) {}
  // A text pointer followed by an unsigned 32-bit value folds into the single code 7. With a
  // signed one, as in TextAndLong, the two stay separate parameters, 5 and 2.
  void Raw(CRequestContext&, const char*, std::uint32_t) {}
  void TextAndLong(CRequestContext&, const char*, std::int32_t) {}
  // Neither the return type nor noexcept reaches the codes: only the double counts.
  int Returns(CRequestContext&, double) noexcept { return 0; }
};
constexpr CommandMapEntry kAll = CommandEntry<&CTypes::All>("All");
static_assert(std::string_view(kAll.argumentText) == "\x01\x02\x03\x04\x05\x05");
static_assert(std::string_view(CommandEntry<&CTypes::None>("None").argumentText) == "\x06");
static_assert(std::string_view(CommandEntry<&CTypes::Raw>("Raw").argumentText) == "\x07");
static_assert(std::string_view(CommandEntry<&CTypes::TextAndLong>("TL").argumentText) == "\x05\x02");
static_assert(std::string_view(CommandEntry<&CTypes::Returns>("R").argumentText) == "\x04");
static_assert(DefaultCommandEntry<&CTypes::All>("All").argumentText == nullptr);
// A default entry has no type codes of its own, so an equal handler value is what ties it to the
// command entry that does.
static_assert(DefaultCommandEntry<&CTypes::All>("All").handler == kAll.handler, "same handler, same binding");
static_assert(ArgumentNames("a b").handler == nullptr);

TEST(CommandMapEntries, TheFrameMapIsEmpty) {
  EXPECT_EQ(CServerExtension::commandMap.getEntryCount(), 0u);
  EXPECT_EQ(CServerExtension::commandMap.baseMap, nullptr);
  CTypes extension;
  // The frame's own method answers null rather than its empty map, so a class that doesn't
  // override it has no map to search.
  EXPECT_EQ(extension.CServerExtension::GetCommandMap(), nullptr);
}

class CBaseCommands : public CRecordingExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  // The "base " prefix tells this handler from the derived Hello of the same name, so a test can
  // see which map won.
  void Hello(CRequestContext&, const char* who) {
    ++handlerCalls;
    Note(std::string("base ") + who);
  }
  void BaseOnly(CRequestContext&) { ++handlerCalls; }
  void Shared(CRequestContext&, std::int32_t n) {
    ++handlerCalls;
    Note(std::to_string(n));
  }
  // No command entry lists this handler; only a default entry designates it, which lets the lookup
  // fail on an existing but unlisted handler.
  void Unlisted(CRequestContext&) { ++handlerCalls; }
  static const CommandMap commandMap;
};

// A names entry belongs to the command directly in front of it, so "who" goes with Hello. "orphan"
// stands first on purpose: a lookup that ran past the end of the derived map would take it for the
// names of Last. The tests address these entries by index, so a new one belongs at the end.
TARVEX_CONSTINIT CommandMapEntry baseEntries[] = {
    ArgumentNames("orphan"),
    CommandEntry<&CBaseCommands::Hello>("Hello"),
    ArgumentNames("who"),
    CommandEntry<&CBaseCommands::BaseOnly>("BaseOnly"),
    CommandEntry<&CBaseCommands::Shared>("Shared"),
};

class CDerivedCommands : public CBaseCommands {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  void Hello(CRequestContext&, const char* who) {
    ++handlerCalls;
    Note(std::string("derived ") + who);
  }
  void Last(CRequestContext&, const char* text) {
    ++handlerCalls;
    Note(text);
  }
  static const CommandMap commandMap;
};

// The first default entry is called "Hello" but designates Shared, so a default lookup that went
// by name would end at the wrong command. The second one designates Last and must be ignored.
TARVEX_CONSTINIT CommandMapEntry derivedEntries[] = {
    DefaultCommandEntry<&CBaseCommands::Shared>("Hello"),
    CommandEntry<&CDerivedCommands::Hello>("HELLO"),
    DefaultCommandEntry<&CDerivedCommands::Last>("Second"),
    CommandEntry<&CDerivedCommands::Last>("Last"),
};

// The first default entry designates a handler no command entry has.
TARVEX_CONSTINIT CommandMapEntry unlistedDefaultEntries[] = {
    DefaultCommandEntry<&CBaseCommands::Unlisted>("Unlisted"),
    DefaultCommandEntry<&CBaseCommands::Hello>("Hello"),
};

// Entries written without the builders, for the dispatcher's own checks.
void NeverCalled(CServerExtension&, CRequestContext&, const unsigned char*) {
  // The refusal test doesn't check the call count; this failure is what reports a handler that
  // ran.
  ADD_FAILURE() << "the handler of a refused command ran";
}

// The asserts above show codes 6 and 7 standing alone for a whole handler. Here they follow a text
// code or come with argument names, which makes the combination invalid.
TARVEX_CONSTINIT CommandMapEntry handWrittenEntries[] = {
    CommandMapEntry("Huge", &NeverCalled, "\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04"),
    CommandMapEntry("TextThenNone", &NeverCalled, "\x05\x06"),
    CommandMapEntry("TextThenRaw", &NeverCalled, "\x05\x07"),
    CommandMapEntry("NamedNone", &NeverCalled, "\x06"),
    ArgumentNames("a"),
    CommandMapEntry("NamedRaw", &NeverCalled, "\x07"),
    ArgumentNames("a"),
};

class CHandWritten : public CRecordingExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  static const CommandMap commandMap;
};

class CReleasing : public CRecordingExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  // Keeps the address to show which copy of the text arrived, and a copy of the text because the
  // address may not outlive the request.
  void Greet(CRequestContext&, const char* who) {
    ++handlerCalls;
    greetedAt = who;
    greeted = who;
  }
  const char* greetedAt = nullptr;  // may point into a request's gone query text
  std::string greeted;
  static const CommandMap commandMap;
};

// The quotes let the default hold a space, and having a default makes the argument optional. The
// list test expects these entries unprepared at its start, so no other test should dispatch to
// them.
TARVEX_CONSTINIT CommandMapEntry releasingEntries[] = {
    CommandEntry<&CReleasing::Greet>("Greet"),
    ArgumentNames("who='every one'"),
};

}  // namespace

TARVEX_CONSTINIT const CommandMap CBaseCommands::commandMap{&EntryCountOf<baseEntries>, &CServerExtension::commandMap,
                                                           baseEntries};
// Completes the chain derived, base, frame, which the lookup walks in that order.
TARVEX_CONSTINIT const CommandMap CDerivedCommands::commandMap{&EntryCountOf<derivedEntries>,
                                                              &CBaseCommands::commandMap, derivedEntries};
TARVEX_CONSTINIT const CommandMap CHandWritten::commandMap{&EntryCountOf<handWrittenEntries>, nullptr,
                                                          handWrittenEntries};
TARVEX_CONSTINIT const CommandMap CReleasing::commandMap{&EntryCountOf<releasingEntries>, nullptr, releasingEntries};

namespace {

// Its base map does list Hello, so the second default entry would succeed if it were tried; the
// expected null proves that it isn't.
TARVEX_CONSTINIT const CommandMap unlistedDefaultMap{&EntryCountOf<unlistedDefaultEntries>,
                                                     &CBaseCommands::commandMap, unlistedDefaultEntries};

TEST(FindCommand, AlongTheChain) {
  // A null name asks for the default command. A null command means not found, and null names mean
  // that no names entry follows the command.
  struct Case {
    const CommandMap* map;
    const char* name;
    const CommandMapEntry* command;
    const CommandMapEntry* names;
  };
  const CommandMap* derived = &CDerivedCommands::commandMap;
  const CommandMap* base = &CBaseCommands::commandMap;
  const Case cases[] = {
      {derived, "hello", &derivedEntries[1], nullptr},  // own map first, without regard to case
      {base, "hello", &baseEntries[1], &baseEntries[2]},
      {derived, "BaseOnly", &baseEntries[3], nullptr},
      {derived, "Last", &derivedEntries[3], nullptr},  // the next map's first entry is not its names
      {derived, nullptr, &baseEntries[4], nullptr},     // default: the command of the designated handler
      {derived, "Second", nullptr, nullptr},            // default entries are no commands
      {derived, "orphan", nullptr, nullptr},            // names entries never match
      {derived, "", nullptr, nullptr},
      {derived, "Hell", nullptr, nullptr},
      {base, nullptr, nullptr, nullptr},
      {&unlistedDefaultMap, nullptr, nullptr, nullptr},  // only the first default entry counts
      {nullptr, "Hello", nullptr, nullptr},
      {&CServerExtension::commandMap, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(default)");
    const FoundCommand found = FindCommand(c.map, c.name);
    // Compares addresses, not contents, so an equal-looking entry from another map would fail.
    EXPECT_EQ(found.command, c.command);
    EXPECT_EQ(found.names, c.names);
  }
}

TEST(FindCommand, DispatchReachesHandlersOfEveryMapInTheChain) {
  CDerivedCommands extension;
  struct Case {
    const char* query;
    std::vector<std::string> received;
  };
  // "7" names no command, so it becomes the argument of the default command: Shared receives the
  // integer 7 and notes it as "7". "Hello&x" must stop at the derived handler.
  const Case cases[] = {
      {"Hello&x", {"derived x"}},
      {"BaseOnly", {}},
      {"Last&y", {"y"}},
      {"7", {"7"}},
      {"Shared&-3", {"-3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const DispatchRun run = Dispatch(extension, Get(c.query));
    EXPECT_EQ(run.dispatched, dispatchOk);
    EXPECT_EQ(run.handlerCalls, 1);
    EXPECT_EQ(run.received, c.received);
  }
  CBaseCommands baseExtension;
  // Only the base Hello has a names entry, so "who=z" arrives there as "z".
  EXPECT_EQ(Dispatch(baseExtension, Get("Hello&who=z")).received, std::vector<std::string>{"base z"});
}

TEST(CommandMapEntries, HandWrittenTypeCodesTheDispatcherRefuses) {
  struct Case {
    const char* query;
    DispatchResult result;
    DWORD status;
  };
  // "Huge&1" brings one argument for many doubles, yet the result is an internal error and not a
  // wrong count: the size check comes before the count.
  const Case cases[] = {
      {"Huge&1", dispatchInternalError, 500},  // its arguments would not fit the argument area
      {"TextThenNone&x", dispatchBadArgument, 400},
      {"TextThenRaw&x", dispatchBadArgument, 400},
      {"NamedNone&a=1", dispatchBadArgument, 400},
      {"NamedRaw", dispatchBadArgument, 400},
  };
  CHandWritten extension;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const DispatchRun run = Dispatch(extension, Get(c.query));
    EXPECT_EQ(run.dispatched, c.result);
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(ArgumentLists, PreparedOnceReleasedOncePerMap) {
  // The prepared list hangs on the names entry, not on the command entry in front of it.
  CommandMapEntry& names = releasingEntries[1];
  const CommandMap& map = CReleasing::commandMap;
  CReleasing extension;
  ASSERT_EQ(names.preparedList, nullptr);
  ASSERT_EQ(names.namesCopy, nullptr);

  ASSERT_EQ(Dispatch(extension, Get("Greet")).dispatched, dispatchOk);
  const ArgumentList* list = names.preparedList;
  ASSERT_NE(list, nullptr);
  ASSERT_NE(names.namesCopy, nullptr);
  EXPECT_EQ(list->count, 1);
  // The default covers the only argument, which is why a bare "Greet" dispatches.
  EXPECT_EQ(list->requiredCount, 0);
  EXPECT_STREQ(list->names[0].name, "who");
  EXPECT_STREQ(list->names[0].defaultText, "every one");
  // A text default reaches the handler as the one shared copy.
  EXPECT_EQ(extension.greetedAt, list->names[0].defaultText);

  ASSERT_EQ(Dispatch(extension, Get("Greet&who=me")).dispatched, dispatchOk);
  // The same address shows that the second request reused the list instead of building another.
  EXPECT_EQ(names.preparedList, list);
  EXPECT_EQ(extension.greeted, "me");

  // This ends the life of the list, so `list` and the address in greetedAt must not be read below.
  ReleaseArgumentLists(map);
  EXPECT_TRUE(map.released);
  EXPECT_EQ(names.preparedList, nullptr);
  EXPECT_EQ(names.namesCopy, nullptr);

  // A list built after the release stays: the map's release has run.
  ASSERT_EQ(Dispatch(extension, Get("Greet")).dispatched, dispatchOk);
  ASSERT_NE(names.preparedList, nullptr);
  EXPECT_EQ(extension.greeted, "every one");
  ReleaseArgumentLists(map);
  EXPECT_NE(names.preparedList, nullptr);
  EXPECT_NE(names.namesCopy, nullptr);

  // Releasing a single entry doesn't depend on the map's released flag, so it clears the late list
  // that the map's second release left in place.
  ReleaseArgumentList(names);
  EXPECT_EQ(names.preparedList, nullptr);
  EXPECT_EQ(names.namesCopy, nullptr);
}

}  // namespace
}  // namespace tarvex::testing
