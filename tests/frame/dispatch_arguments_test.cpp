// These tests check argument types, defaults and names texts end to end,
// through the exported entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/frame/dispatch_recording.h"

namespace tarvex::testing {
namespace {

// Enough digits that a float narrowed from a double shows.
std::string Show(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

class CArgumentExtension : public CRecordingExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }

  void Numbers(CRequestContext&, std::int16_t s, std::int32_t l, float f, double d) {
    ++handlerCalls;
    Note(std::to_string(s));
    Note(std::to_string(l));
    Note(Show(f));
    Note(Show(d));
  }
  void Scale(CRequestContext&, std::int32_t factor, std::int32_t offset, double ratio) {
    ++handlerCalls;
    Note(std::to_string(factor));
    Note(std::to_string(offset));
    Note(Show(ratio));
  }
  void Texts(CRequestContext&, const char* a, const char* b) {
    ++handlerCalls;
    Note(a);
    Note(b);
  }
  void Three(CRequestContext&, const char* a, const char* b, const char* c) {
    ++handlerCalls;
    Note(a);
    Note(b);
    Note(c);
  }
  void Text(CRequestContext&, const char* text) {
    ++handlerCalls;
    Note(text);
  }
  void Ping(CRequestContext&) { ++handlerCalls; }
  void Raw(CRequestContext&, char* text, std::uint32_t length) {
    ++handlerCalls;
    Note(text);
    Note(std::to_string(length));
  }

  static const CommandMap commandMap;
};

TARVEX_CONSTINIT CommandMapEntry argumentEntries[] = {
    CommandEntry<&CArgumentExtension::Numbers>("Numbers"),
    CommandEntry<&CArgumentExtension::Scale>("Scale"),
    ArgumentNames("factor offset=12 ratio=2.5"),
    CommandEntry<&CArgumentExtension::Texts>("Pair"),
    ArgumentNames("a b='x y'"),
    CommandEntry<&CArgumentExtension::Text>("Decoded"),
    ArgumentNames("text='x+y%21'"),
    CommandEntry<&CArgumentExtension::Three>("Spaced"),
    ArgumentNames(" \ta\nb\v\fc=1\r "),
    CommandEntry<&CArgumentExtension::Ping>("Ping"),
    CommandEntry<&CArgumentExtension::Raw>("Raw"),
};

// Names texts that cannot be prepared, each in front of its command.
class CMalformedExtension : public CRecordingExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  void One(CRequestContext&, const char*) { ++handlerCalls; }
  void Two(CRequestContext&, const char*, const char*) { ++handlerCalls; }
  static const CommandMap commandMap;
};

TARVEX_CONSTINIT CommandMapEntry malformedEntries[] = {
    CommandEntry<&CMalformedExtension::Two>("DefaultFirst"),  ArgumentNames("a=1 b"),
    CommandEntry<&CMalformedExtension::One>("QuoteFirst"),    ArgumentNames("'a"),
    CommandEntry<&CMalformedExtension::Two>("QuoteLater"),    ArgumentNames("a 'b"),
    CommandEntry<&CMalformedExtension::One>("QuoteOpen"),     ArgumentNames("a='x"),
    CommandEntry<&CMalformedExtension::Two>("QuoteInName"),   ArgumentNames("a b'c'"),
    CommandEntry<&CMalformedExtension::Two>("EqualsFirst"),   ArgumentNames("a =b"),
    CommandEntry<&CMalformedExtension::One>("TwoNames"),      ArgumentNames("a b"),
    CommandEntry<&CMalformedExtension::Two>("OneName"),       ArgumentNames("a"),
    CommandEntry<&CMalformedExtension::One>("Empty"),         ArgumentNames(""),
    CommandEntry<&CMalformedExtension::One>("Blanks"),        ArgumentNames(" \t\r\n"),
    CommandEntry<&CMalformedExtension::One>("Fine"),          ArgumentNames("a"),
};

}  // namespace

TARVEX_CONSTINIT const CommandMap CArgumentExtension::commandMap{&EntryCountOf<argumentEntries>,
                                                                &CServerExtension::commandMap, argumentEntries};
TARVEX_CONSTINIT const CommandMap CMalformedExtension::commandMap{&EntryCountOf<malformedEntries>,
                                                                 &CServerExtension::commandMap, malformedEntries};

namespace {

struct Case {
  HostRequest request;
  DispatchResult result;
  std::vector<std::string> received;  // the handler's arguments, when it runs
};

template <typename Extension>
void CheckCases(Extension& extension, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.request.query + (c.request.body.empty() ? "" : " | " + c.request.body));
    const DispatchRun run = Dispatch(extension, c.request);
    EXPECT_EQ(run.dispatched, c.result);
    EXPECT_EQ(run.result, HostResultFor(c.result));
    EXPECT_EQ(run.handlerCalls, c.result == dispatchOk ? 1 : 0);
    EXPECT_EQ(run.received, c.received);
  }
}

class DispatchArguments : public ::testing::Test {
 protected:
  CArgumentExtension extension;
};

// Numbers are converted as received, never decoded; a short keeps the low 16
// bits; a float is narrowed from the double atof gives.
TEST_F(DispatchArguments, NumericCodesByPosition) {
  CheckCases(extension, {
      {Get("Numbers&1&2&3.5&4.25"), dispatchOk, {"1", "2", "3.5", "4.25"}},
      {Get("Numbers&70000&-70000&0.1&0.1"), dispatchOk, {"4464", "-70000", "0.100000001", "0.1"}},
      {Get("Numbers&32768&2147483647&1e3&-2.5e-1"), dispatchOk, {"-32768", "2147483647", "1000", "-0.25"}},
      {Get("Numbers&-1&-0&+7&.5"), dispatchOk, {"-1", "0", "7", "0.5"}},
      {Get("Numbers&%35&%35&%35&%35"), dispatchOk, {"0", "0", "0", "0"}},
      {Get("Numbers&abc&12abc&2.5x&x"), dispatchOk, {"0", "12", "2.5", "0"}},
      {Get("Numbers&1&2&3"), dispatchBadArgumentCount, {}},
      {Get("Numbers&1&2&3&4&5"), dispatchBadArgumentCount, {}},
  });
}

TEST_F(DispatchArguments, NumericNamesAndDefaults) {
  CheckCases(extension, {
      {Get("Scale&factor=3"), dispatchOk, {"3", "12", "2.5"}},
      {Get("Scale&3&offset=7"), dispatchOk, {"3", "7", "2.5"}},
      {Get("Scale&RATIO=0.5&4"), dispatchOk, {"4", "12", "0.5"}},
      {Get("Scale&1&2&3"), dispatchOk, {"1", "2", "3"}},
      {Get("Scale&factor=%35"), dispatchOk, {"0", "12", "2.5"}},
      // An empty value keeps a default; a required argument converts it.
      {Get("Scale&factor=&offset="), dispatchOk, {"0", "12", "2.5"}},
      {Get("Scale"), dispatchBadArgumentCount, {}},
      {Get("Scale&offset=1"), dispatchBadArgumentCount, {}},
      {Get("Scale&factor=1&factor=2"), dispatchBadArgument, {}},
      {Get("Scale&scale=1"), dispatchBadArgument, {}},
  });
}

// Names a b='x y' over two texts.
TEST_F(DispatchArguments, TextDefaultsAndTheOrderOfNamedAndPositional) {
  CheckCases(extension, {
      {Get("Pair&1"), dispatchOk, {"1", "x y"}},
      {Get("Pair&b=2&1"), dispatchOk, {"1", "2"}},
      {Get("Pair&a=1&b="), dispatchOk, {"1", "x y"}},
      {Get("Pair&A=1&B=2"), dispatchOk, {"1", "2"}},
      {Get("Pair&1&2"), dispatchOk, {"1", "2"}},
      {Get("Pair&1&b=%41"), dispatchOk, {"1", "A"}},
      {Get("Pair&a=1&2"), dispatchBadArgument, {}},     // positional after a required named one
      {Get("Pair&b=2"), dispatchBadArgumentCount, {}},  // a is missing
      {Get("Pair&1&a=2"), dispatchBadArgument, {}},     // a already filled
      {Get("Pair&b=1&b=2"), dispatchBadArgument, {}},   // given twice
      {Get("Pair&c=1"), dispatchBadArgument, {}},
      {Get("Pair&1&2&3"), dispatchBadArgumentCount, {}},
      {Get("Pair&1&2&"), dispatchOk, {"1", "2"}},
      {Get("Pair&1&2&&"), dispatchBadArgumentCount, {}},
      {Get("Pair"), dispatchBadArgumentCount, {}},
  });
}

TEST_F(DispatchArguments, DefaultsArePreparedOnceAndDecoded) {
  CheckCases(extension, {
      {Get("Decoded"), dispatchOk, {"x y!"}},
      {Get("Decoded&"), dispatchOk, {"x y!"}},
      {Get("Decoded"), dispatchOk, {"x y!"}},
      {Get("Decoded&text=a%21"), dispatchOk, {"a!"}},
      // Any of the six blanks separates names.
      {Get("Spaced&1&2"), dispatchOk, {"1", "2", "1"}},
      {Get("Spaced&c=3&b=2&a=1"), dispatchOk, {"1", "2", "3"}},
  });
}

TEST_F(DispatchArguments, CommandWithoutArguments) {
  CheckCases(extension, {
      {Get("Ping"), dispatchOk, {}},
      {Get("ping"), dispatchOk, {}},
      {Get("Ping&"), dispatchBadArgumentCount, {}},
      {Get("Ping&x"), dispatchBadArgumentCount, {}},
      {Post("Ping", ""), dispatchOk, {}},
  });
}

// The raw code passes the argument text undecoded and the query length as
// received: the query string before trimming, the announced size of a body.
TEST_F(DispatchArguments, RawArgumentText) {
  CheckCases(extension, {
      {Get("Raw&a%20b&c"), dispatchOk, {"a%20b&c", "11"}},
      {Get("Raw&a%20b&c \r\n"), dispatchOk, {"a%20b&c", "14"}},
      {Get("Raw&"), dispatchOk, {"", "4"}},
      {Get("MfcISAPICommand=Raw&x=1"), dispatchOk, {"x=1", "23"}},
      {Post("Raw", "a%20b&c"), dispatchOk, {"a%20b&c", "7"}},
      {Get("Raw"), dispatchBadArgumentCount, {}},
  });
}

// A failed preparation is the request's result; the entry keeps no list, so
// every later request prepares again and meets the same failure.
TEST(DispatchNamesTexts, MalformedNamesTextsFailEveryRequest) {
  struct Row {
    const char* query;
    DispatchResult result;
    DWORD status;
  };
  const Row rows[] = {
      {"DefaultFirst&1&2", dispatchBadArgument, 400},  {"QuoteFirst&1", dispatchNoArgumentNames, 500},
      {"QuoteLater&1&2", dispatchUnbalancedQuote, 500}, {"QuoteOpen&1", dispatchUnbalancedQuote, 500},
      {"QuoteInName&1&2", dispatchUnbalancedQuote, 500}, {"EqualsFirst&1&2", dispatchUnbalancedQuote, 500},
      {"TwoNames&1", dispatchBadArgumentCount, 400},   {"OneName&1&2", dispatchBadArgumentCount, 400},
      {"Empty&1", dispatchNoArgumentNames, 500},        {"Blanks&1", dispatchNoArgumentNames, 500},
  };
  CMalformedExtension extension;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.query);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const DispatchRun run = Dispatch(extension, Get(row.query));
      EXPECT_EQ(run.dispatched, row.result);
      EXPECT_EQ(run.status, row.status);
      EXPECT_EQ(run.handlerCalls, 0);
    }
  }
  for (const CommandMapEntry& entry : malformedEntries) {
    if (entry.handler != nullptr) continue;
    EXPECT_EQ(entry.preparedList, nullptr) << entry.argumentText;
    EXPECT_EQ(entry.namesCopy, nullptr) << entry.argumentText;
  }
  // The map's good command is not held back by its neighbours.
  EXPECT_EQ(Dispatch(extension, Get("Fine&a=1")).dispatched, dispatchOk);
}

TEST(DispatchNamesTexts, MapWithoutDefaultCommand) {
  CMalformedExtension extension;
  const char* const queries[] = {"", "Nope", "Nope&a=1", "a=1", "Nope?x", "MfcISAPICommand=Nope"};
  for (const char* query : queries) {
    SCOPED_TRACE(query);
    const DispatchRun run = Dispatch(extension, Get(query));
    EXPECT_EQ(run.dispatched, dispatchNoSuchCommand);
    EXPECT_EQ(run.status, 501u);
  }
  EXPECT_EQ(Dispatch(extension, Post("", "a=1")).dispatched, dispatchNoSuchCommand);
}

}  // namespace
}  // namespace tarvex::testing
