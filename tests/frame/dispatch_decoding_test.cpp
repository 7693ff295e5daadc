// These tests check the values layer: the decoding of text arguments, their
// conversion into the argument area, prepared values, the area's size, and
// the tokenizer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frame/argument_parsing.h"
#include "frame/argument_values.h"

namespace tarvex {
namespace {

TEST(DecodeArgumentText, Table) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  const Case cases[] = {
      {"%4", "?"},      {"%", "?"},         {"%zz", "?z"},  {"%4z", "?"},    {"%41", "A"},
      {"%4a", "J"},     {"+", " "},         {"%00", ""},    {"a%00b", "a"},  {"a+b%2Bc", "a b+c"},
      {"%2b%2B", "++"}, {"%%41", "?41"},    {"%4%41", "?41"}, {"ab%", "ab?"}, {"ab%4", "ab?"},
      {"%FF", "\xFF"},  {"%fG", "?"},       {"", ""},       {"plain", "plain"},
      // Plain bytes in front of the first '+' or '%', whichever comes first.
      {"x%41+y", "xA y"}, {"ab+c%41", "ab cA"}, {"abc+", "abc "}, {"abc%2", "abc?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    char* text = buffer.data();
    EXPECT_EQ(DecodeArgumentText(text, c.text.size()), text);
    EXPECT_EQ(std::string(text), c.decoded);
  }
}

// What a value looks like in the area, byte for byte.
template <typename T>
T ReadAt(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

TEST(ConvertArgument, WidthsAndValues) {
  alignas(8) unsigned char area[16];
  char number[] = "70000";
  EXPECT_EQ(ConvertArgument(area, argTypeShort, number), area + 4);
  EXPECT_EQ(ReadAt<std::uint32_t>(area), 0x1170u);  // low 16 bits, widened with zeros
  char minusOne[] = "-1";
  ConvertArgument(area, argTypeShort, minusOne);
  EXPECT_EQ(ReadAt<std::uint32_t>(area), 0xFFFFu);

  char big[] = "-2147483648";
  EXPECT_EQ(ConvertArgument(area, argTypeLong, big), area + 4);
  EXPECT_EQ(ReadAt<std::int32_t>(area), INT32_MIN);

  char tenth[] = "0.1";
  EXPECT_EQ(ConvertArgument(area, argTypeFloat, tenth), area + 4);
  EXPECT_EQ(ReadAt<float>(area), 0.1f);
  EXPECT_EQ(ConvertArgument(area, argTypeDouble, tenth), area + 8);
  EXPECT_EQ(ReadAt<double>(area), 0.1);

  char escaped[] = "%35";
  ConvertArgument(area, argTypeLong, escaped);
  EXPECT_EQ(ReadAt<std::int32_t>(area), 0);
  EXPECT_STREQ(escaped, "%35");  // numbers are not decoded

  char text[] = "a+b";
  EXPECT_EQ(ConvertArgument(area, argTypeText, text), area + sizeof(char*));
  EXPECT_EQ(ReadAt<char*>(area), text);
  EXPECT_STREQ(text, "a b");  // decoded where it stands

  char any[] = "1";
  EXPECT_EQ(ConvertArgument(area, argTypeNone, any), nullptr);
  EXPECT_EQ(ConvertArgument(area, argTypeRaw, any), nullptr);
}

// Numbers as Windows' C runtime converts them (msvcrt.dll under Wine gives
// these values on 32-bit and 64-bit Windows alike, where long is 32 bits): a
// number past 32 bits wraps around. glibc's atol, with its 64-bit long,
// stops at 2^63 - 1 instead and would give other values from the fourth row
// on; the native build converts as Windows does.
TEST(ConvertArgument, NumbersAsWindowsConvertsThem) {
  struct Case {
    const char* token;
    std::int32_t asLong;
    std::uint32_t asShort;
  };
  const Case cases[] = {
      {"4294967297", 1, 0x1},
      {"-4294967297", -1, 0xFFFF},
      {"2147483648", INT32_MIN, 0x0},
      {"99999999999999999999", 1661992959, 0xFFFF},
      {"-99999999999999999999", -1661992959, 0x1},
      {"9223372036854775808", 0, 0x0},
      {"18446744073709551617", 1, 0x1},
      {"-70000", -70000, 0xEE90},
      {" \t\n\v\f\r12", 12, 12},
      {"+7", 7, 7},
      {"12abc", 12, 12},
      {"+-1", 0, 0},
      {"0x10", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.token)));
    alignas(8) unsigned char area[8];
    std::string token = c.token;
    ConvertArgument(area, argTypeLong, token.data());
    EXPECT_EQ(ReadAt<std::int32_t>(area), c.asLong);
    ConvertArgument(area, argTypeShort, token.data());
    EXPECT_EQ(ReadAt<std::uint32_t>(area), c.asShort);
  }
}

// Decimal numbers as msvcrt.dll's atof reads them (the values it gives under
// Wine, 32-bit and 64-bit alike): an exponent after d or D too, but no
// hexadecimal number, "inf" or "nan", which glibc's atof would read (0x10 as
// 16, inf as infinity, 1d2 as 1).
TEST(ConvertArgument, FloatingPointAsWindowsReadsIt) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* token;
    double value;
  };
  const Case cases[] = {
      {"1d2", 100.0},       {"5.D-1", 0.5},     {"5.d3", 5000.0},     {"1e+2", 100.0},   {"1e", 1.0},
      {"1e+", 1.0},         {"1d", 1.0},        {"-.5", -0.5},        {"1.e2", 100.0},   {"\t\n 3.25", 3.25},
      {"00012.50e-1", 1.25}, {"1e-7x", 1e-7},   {"1,5", 1.0},         {"1e5000", infinity}, {"-1e5000", -infinity},
      {"2.4703282292062328e-324", 4.9406564584124654e-324},           {"0x10", 0.0},     {"-0x1p3", -0.0},
      {"inf", 0.0},         {"-inf", 0.0},      {"infinity", 0.0},    {"nan", 0.0},      {".", 0.0},
      {"+.e1", 0.0},        {"e5", 0.0},        {"  -  1", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.token)));
    alignas(8) unsigned char area[8];
    std::string token = c.token;
    ConvertArgument(area, argTypeDouble, token.data());
    const double read = ReadAt<double>(area);
    EXPECT_EQ(read, c.value);
    EXPECT_EQ(std::signbit(read), std::signbit(c.value));
    ConvertArgument(area, argTypeFloat, token.data());
    EXPECT_EQ(ReadAt<float>(area), static_cast<float>(c.value));
  }
}

TEST(StoreArgumentValue, CopiesAPreparedValue) {
  struct Case {
    char code;
    const char* token;
    std::size_t width;
  };
  const Case cases[] = {
      {argTypeShort, "-2", 4}, {argTypeLong, "123456", 4}, {argTypeFloat, "1.5", 4},
      {argTypeDouble, "2.25", 8}, {argTypeText, "t", sizeof(char*)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    std::string token = c.token;
    ArgumentSlot slot{};
    ConvertArgument(slot.bytes, c.code, token.data());
    alignas(8) unsigned char area[16];
    std::memset(area, 0xAB, sizeof area);
    EXPECT_EQ(StoreArgumentValue(area, c.code, slot), area + c.width);
    EXPECT_EQ(std::memcmp(area, slot.bytes, c.width), 0);
    EXPECT_EQ(area[c.width], 0xAB);  // nothing behind the value
  }
  ArgumentSlot slot{};
  unsigned char area[16];
  EXPECT_EQ(StoreArgumentValue(area, argTypeNone, slot), nullptr);
}

// The classic 32-bit sizes; a 64-bit build's pointers widen codes 5 and 7.
TEST(ArgumentBlockSize, Table) {
  struct Case {
    const char* codes;
    std::size_t size32;
    std::size_t size64;
  };
  const Case cases[] = {
      {"\x01", 4, 4},          {"\x02", 4, 4},     {"\x03", 4, 4}, {"\x04", 8, 8},
      {"\x05", 4, 8},          {"\x07", 8, 12},    {"\x06", 0, 0}, {"", 0, 0},
      {"\x01\x02\x03\x04\x05", 24, 28},            {"\x05\x06\x04", 4, 8},  // counts up to the first code 6
  };
  static_assert(sizeof(char*) == 4 || sizeof(char*) == 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.codes)));
    EXPECT_EQ(ArgumentBlockSize(c.codes), sizeof(char*) == 4 ? c.size32 : c.size64);
  }
}

TEST(ArgumentTokenizer, SkipsDelimitersAndKeepsItsPlace) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
    std::vector<bool> atEnd;  // after each token: nothing left behind it and its delimiter
  };
  const Case cases[] = {
      {"a&b", {"a", "b"}, {false, true}},
      {"&&a", {"a"}, {true}},
      {"a&", {"a"}, {true}},
      {"a&&", {"a"}, {false}},
      {"", {}, {}},
      {"&&&", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    ArgumentTokenizer tokens(text.data(), text.size(), '&');
    std::vector<std::string> seen;
    std::vector<bool> atEnd;
    while (char* token = tokens.Next()) {
      seen.push_back(token);
      atEnd.push_back(tokens.AtEnd());
    }
    EXPECT_EQ(seen, c.tokens);
    EXPECT_EQ(atEnd, c.atEnd);
  }
  // Two tokenizers over different texts at once do not disturb each other.
  std::string left = "1&2";
  std::string right = "x&y";
  ArgumentTokenizer a(left.data(), left.size(), '&');
  ArgumentTokenizer b(right.data(), right.size(), '&');
  EXPECT_STREQ(a.Next(), "1");
  EXPECT_STREQ(b.Next(), "x");
  EXPECT_STREQ(a.Next(), "2");
  EXPECT_STREQ(b.Next(), "y");
}

// Given the length of its text, the tokenizer stops at that end and reports
// each token's length, which the values behind it are decoded with.
TEST(ArgumentTokenizer, KnowsEachTokensLength) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"name=a+b&&x%41&", {"name=a+b", "x%41"}},
      {"&one", {"one"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    ArgumentTokenizer tokens(text.data(), text.size(), '&');
    std::vector<std::string> seen;
    while (char* token = tokens.Next()) {
      EXPECT_EQ(tokens.TokenLength(), std::strlen(token));
      seen.emplace_back(token, tokens.TokenLength());
    }
    EXPECT_EQ(seen, c.tokens);
    EXPECT_TRUE(tokens.AtEnd());
  }
}

}  // namespace
}  // namespace tarvex
