#include "service/program_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tarvex/scrambler_key.h"

namespace tarvex {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes Le32(std::uint32_t value) {
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The record as the layout table describes it, field by field.
Bytes LayoutRecord(const std::string& text) {
  const std::size_t length = text.size();
  const std::size_t words = length / 4 + 1;
  std::vector<std::uint32_t> scrambled(words);
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t plain = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      const std::size_t at = 4 * i + b;
      const unsigned char byte = at < length ? static_cast<unsigned char>(text[at]) : 0;
      plain |= std::uint32_t{byte} << (8 * b);
    }
    scrambled[i] = plain + kScramblerKey[i % 12];
  }
  Bytes record(4 * words + 5, 0);
  for (std::size_t i = 0; i < words; ++i) {
    const Bytes word = Le32(scrambled[i]);
    std::copy(word.begin(), word.end(), record.begin() + 4 + 4 * i);
  }
  record[2] = static_cast<unsigned char>(length);
  record[3] = static_cast<unsigned char>(length >> 8);
  if (words >= 5) {
    record[0] = record[20];
    record[1] = record[21];
    record[20] = record[21] = 0;
  }
  record[4 + 4 * words] = 0x0A;
  return record;
}

// Bytes 1 to 255, high ones included, never a NUL.
std::string PatternText(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 37 + 0x80) % 255 + 1);
  return text;
}

std::string RandomText(std::size_t length, std::mt19937& random) {
  std::uniform_int_distribution<int> byte(1, 255);
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(byte(random));
  return text;
}

// The text in a block of exactly its own size, so that a read past its last
// byte is a fault the sanitizer reports.
std::vector<char> Exact(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// An area filled with one byte value that a record is written into; the bytes
// beyond the record must keep that value.
struct Area {
  static constexpr std::size_t kSize = 1100;
  explicit Area(unsigned char value) : bytes(kSize, value), fill(value) {}
  std::size_t Scramble(const std::string& text) {
    const std::vector<char> block = Exact(text);
    return ScrambleProgram(block.data(), block.size(), bytes.data());
  }
  Bytes Head(std::size_t size) const { return Bytes(bytes.begin(), bytes.begin() + size); }
  bool UntouchedFrom(std::size_t offset) const {
    return std::all_of(bytes.begin() + offset, bytes.end(), [this](unsigned char b) { return b == fill; });
  }
  Bytes bytes;
  unsigned char fill;
};

static_assert(ProgramRecordLength(0) == 9);
static_assert(ProgramRecordLength(3) == 9);
static_assert(ProgramRecordLength(4) == 13);
static_assert(ProgramRecordLength(15) == 21);
static_assert(ProgramRecordLength(1015) == 1021);
static_assert(ProgramRecordLength(1016) == 1025);
static_assert(ProgramRecordLength(65535) == 65541);
static_assert(ProgramRecordLength(65536) == 0);

TEST(ScrambleProgramTest, ShortRecordsByteForByte) {
  const std::uint32_t k0 = kScramblerKey[0];
  const struct {
    std::string text;
    Bytes record;
  } cases[] = {
      {"", Join({{0, 0, 0, 0}, Le32(k0), {0x0A}})},
      {"a", Join({{0, 0, 1, 0}, Le32(0x61 + k0), {0x0A}})},
      {"\xFF\x80", Join({{0, 0, 2, 0}, Le32(0x80FF + k0), {0x0A}})},
      {"abc", Join({{0, 0, 3, 0}, Le32(0x636261 + k0), {0x0A}})},
      {"abcd", Join({{0, 0, 4, 0}, Le32(0x64636261 + k0), Le32(kScramblerKey[1]), {0x0A}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Area area(0xA5);
    ASSERT_EQ(area.Scramble(c.text), c.record.size());
    EXPECT_EQ(area.Head(c.record.size()), c.record);
    EXPECT_TRUE(area.UntouchedFrom(c.record.size()));
  }
}

TEST(ScrambleProgramTest, TwelveToFifteenBytesPutTheTerminatorAtOffsetTwenty) {
  for (std::size_t length = 12; length <= 15; ++length) {
    SCOPED_TRACE(length);
    Area area(0xA5);
    ASSERT_EQ(area.Scramble(std::string(length, 'x')), 21u);
    EXPECT_EQ(area.bytes[0], 0);
    EXPECT_EQ(area.bytes[1], 0);
    EXPECT_EQ(area.bytes[20], 0x0A);
    EXPECT_TRUE(area.UntouchedFrom(21));
  }
}

TEST(ScrambleProgramTest, SixteenBytesMoveTheLowHalfOfKeyWordFourToTheFront) {
  Area area(0xA5);
  ASSERT_EQ(area.Scramble(std::string(16, 'x')), 25u);
  const Bytes key4 = Le32(kScramblerKey[4]);  // plain word 4 is zero
  EXPECT_EQ(area.Head(2), Bytes({key4[0], key4[1]}));
  EXPECT_EQ(area.bytes[20], 0);
  EXPECT_EQ(area.bytes[21], 0);
  EXPECT_EQ(area.bytes[22], key4[2]);
  EXPECT_EQ(area.bytes[23], key4[3]);
  EXPECT_EQ(area.bytes[24], 0x0A);
}

TEST(ScrambleProgramTest, WordTwelveStartsTheKeyOver) {
  Area area(0);
  ASSERT_EQ(area.Scramble(std::string(48, '\x01')), 57u);
  EXPECT_EQ(Bytes(area.bytes.begin() + 52, area.bytes.begin() + 56), Le32(kScramblerKey[0]));
  EXPECT_EQ(Bytes(area.bytes.begin() + 4, area.bytes.begin() + 8), Le32(0x01010101 + kScramblerKey[0]));
}

TEST(ScrambleProgramTest, MatchesTheLayoutAndWritesNothingBeyondTheRecord) {
  const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 15, 16, 17, 19, 20, 21, 47, 48, 49, 100, 1012, 1015};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string text = PatternText(length);
    const Bytes expected = LayoutRecord(text);
    for (unsigned char fill : {0x00, 0xFF}) {
      Area area(fill);
      ASSERT_EQ(area.Scramble(text), expected.size());
      EXPECT_EQ(area.Head(expected.size()), expected);
      EXPECT_TRUE(area.UntouchedFrom(expected.size()));
    }
  }
}

TEST(ScrambleProgramTest, SameTextAlwaysGivesTheSameRecord) {
  const std::string text = PatternText(321);
  Area first(0x00);
  Area second(0x5A);
  const std::size_t size = first.Scramble(text);
  second.Scramble(PatternText(1000));
  ASSERT_EQ(second.Scramble(text), size);
  EXPECT_EQ(first.Head(size), second.Head(size));
}

TEST(ScrambleProgramTest, LongTextsGetTheirFullRecordAndNotOneByteMore) {
  constexpr std::size_t kGuard = 16;
  for (std::size_t length : {0u, 1015u, 1016u, 1019u, 4096u, 65532u, 65535u}) {
    SCOPED_TRACE(length);
    const std::string text = PatternText(length);
    const Bytes expected = LayoutRecord(text);
    Bytes buffer(expected.size() + kGuard, 0xA5);
    ASSERT_EQ(ScrambleProgram(text.data(), length, buffer.data()), expected.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + expected.size()), expected);
    EXPECT_EQ(Bytes(buffer.end() - kGuard, buffer.end()), Bytes(kGuard, 0xA5));
  }
}

TEST(ScrambleProgramTest, TextBeyondTheLengthFieldGetsNoRecordAndNothingWritten) {
  for (std::size_t length : {65536u, 65539u, 200000u}) {
    SCOPED_TRACE(length);
    const std::string text = PatternText(length);
    Bytes buffer(64, 0xA5);
    EXPECT_EQ(ScrambleProgram(text.data(), length, buffer.data()), 0u);
    EXPECT_EQ(buffer, Bytes(64, 0xA5));
  }
}

Bytes Encoded(const std::string& text) {
  Bytes record(ProgramRecordLength(text.size()));
  ScrambleProgram(text.data(), text.size(), record.data());
  return record;
}

void ExpectRestores(const std::string& text) {
  const Bytes record = Encoded(text);
  const RestoredProgram restored = RestoreProgram(record.data(), record.size());
  ASSERT_TRUE(restored.ok()) << restored.error;
  EXPECT_EQ(restored.text, text);
}

TEST(RestoreProgramTest, RestoresEveryLengthUpTo1100) {
  std::mt19937 random(1100);
  for (std::size_t length = 0; length <= 1100; ++length) {
    SCOPED_TRACE(length);
    ExpectRestores(RandomText(length, random));
  }
}

TEST(RestoreProgramTest, RestoresLongTexts) {
  std::mt19937 random(65535);
  for (std::size_t length : {1016u, 4096u, 65534u, 65535u}) {
    SCOPED_TRACE(length);
    ExpectRestores(RandomText(length, random));
  }
}

TEST(RestoreProgramTest, RefusesMalformedRecords) {
  const Bytes nine = Encoded("abc");
  const Bytes long_ = Encoded(PatternText(20));  // 29 bytes, six words
  auto with = [](Bytes record, std::size_t at, unsigned char value) {
    record[at] = value;
    return record;
  };
  const struct {
    const char* name;
    Bytes record;
    const char* reason;
  } cases[] = {
      {"empty", {}, "too short"},
      {"eight bytes", Bytes(nine.begin(), nine.end() - 1), "too short"},
      {"truncated by one byte", Bytes(long_.begin(), long_.end() - 1), "does not match"},
      {"one byte too many", Join({long_, {0x0A}}), "does not match"},
      {"length field too big", with(nine, 2, 4), "does not match"},
      {"length field high byte", with(long_, 3, 1), "does not match"},
      {"terminator lost", with(nine, 8, 0x0B), "terminator"},
      {"terminator zero", with(long_, 28, 0x00), "terminator"},
      // 01 00 00 00, key word 0, 0A: the empty text with a moved half.
      {"moved half of the empty text", with(Encoded(""), 0, 0x01), "moved half (bytes 0-1)"},
      {"moved half of twelve bytes", with(Encoded(PatternText(12)), 1, 0x01), "moved half (bytes 0-1)"},
      {"bytes 20-21 of a long text", with(long_, 21, 0x01), "bytes 20-21"},
      {"\"a\" with byte 5 changed", with(Encoded("a"), 5, Encoded("a")[5] ^ 0xFF), "beyond the text length"},
      {"last word of a long text", with(long_, 27, long_[27] ^ 0x01), "beyond the text length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RestoredProgram restored = RestoreProgram(c.record.data(), c.record.size());
    ASSERT_FALSE(restored.ok());
    EXPECT_THAT(restored.error, testing::HasSubstr(c.reason));
    EXPECT_THAT(std::string(restored.error), testing::Not(testing::HasSubstr("\n")));
    EXPECT_TRUE(restored.text.empty());
  }
}

// Decoding succeeds only where encoding the result gives back the same
// bytes: every record one byte away from a real one is refused or is the
// record of another text.
TEST(RestoreProgramTest, AcceptsOnlyWhatTheEncoderMakes) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const Bytes record = Encoded(PatternText(length));
    for (std::size_t at = 0; at < record.size(); ++at) {
      for (unsigned char flip : {0x01, 0x80}) {
        Bytes changed = record;
        changed[at] ^= flip;
        const RestoredProgram restored = RestoreProgram(changed.data(), changed.size());
        if (restored.ok()) {
          EXPECT_EQ(Encoded(restored.text), changed) << "length " << length << ", byte " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvex
