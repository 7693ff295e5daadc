/*
 * Turns a program text into its scrambled record and back; both directions share the key, the word
 * helpers and the offsets, so a change to one side needs its counterpart in the other. Encoding
 * adds key words to the text in one pass, then fills the header, because the moved half is taken
 * from a word already scrambled. Decoding checks size, terminator and zeroed bytes before it
 * subtracts the key, and hands out text only when the padding proves zero too.
 */
#include "service/program_record.h"

#include "tarvex/scrambler_key.h"

namespace tarvex {

namespace {

constexpr std::size_t kKeyWords = sizeof(kScramblerKey) / sizeof(kScramblerKey[0]);
constexpr std::size_t kWordsOffset = 4;
constexpr std::size_t kMovedWord = 4;  // its low half travels to offset 0
// This works out to 4 + 4 * 4 = 20, the byte where word 4 starts in the record.
constexpr std::size_t kMovedHalfOffset = kWordsOffset + 4 * kMovedWord;

std::uint32_t LoadWord(const unsigned char* bytes) {
  // Each byte is widened to unsigned before its shift; as a promoted int, a byte of 0x80 or more
  // shifted by 24 would reach the sign bit.
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void StoreWord(unsigned char* bytes, std::uint32_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
  bytes[2] = static_cast<unsigned char>(value >> 16);
  bytes[3] = static_cast<unsigned char>(value >> 24);
}

void StoreHalf(unsigned char* bytes, std::uint32_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

std::size_t ScrambleProgram(const char* text, std::size_t length, unsigned char* record) {
  const std::size_t recordLength = ProgramRecordLength(length);
  if (recordLength == 0) return 0;

  // The tail word exists even when the length divides by 4: 16 bytes give 4 full words and one of
  // zeros, 5 in all, the first length that moves a half.
  const std::size_t words = length / 4 + 1;
  const std::size_t fullWords = length / 4;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  unsigned char* out = record + kWordsOffset;
  std::size_t key = 0;
  for (std::size_t i = 0; i < fullWords; ++i) {
    // Unsigned addition wraps at 32 bits, so the subtraction in RestoreProgram recovers the word
    // exactly.
    StoreWord(out, LoadWord(bytes) + kScramblerKey[key]);
    bytes += 4;
    out += 4;
    if (++key == kKeyWords) key = 0;
  }
  // The last word holds the 0 to 3 bytes left over, zero above them.
  unsigned char tail[4] = {};
  for (std::size_t b = 0; b < length % 4; ++b) tail[b] = bytes[b];
  StoreWord(out, LoadWord(tail) + kScramblerKey[key]);

  StoreHalf(record + 2, static_cast<std::uint32_t>(length));
  if (words > kMovedWord) {
    record[0] = record[kMovedHalfOffset];
    record[1] = record[kMovedHalfOffset + 1];
    record[kMovedHalfOffset] = 0;
    record[kMovedHalfOffset + 1] = 0;
  } else {
    StoreHalf(record, 0);
  }
  record[recordLength - 1] = kRecordTerminator;
  return recordLength;
}

RestoredProgram RestoreProgram(const unsigned char* record, std::size_t size) {
  RestoredProgram result;
  if (size < kMinProgramRecordLength) {
    result.error = "record too short: a record has at least 9 bytes";
    return result;
  }
  const std::size_t length = std::size_t{record[2]} | std::size_t{record[3]} << 8;
  const std::size_t words = length / 4 + 1;
  // Equal sizes keep the word loop within the record, but lengths 4 to 7 all give 13 bytes, so
  // this cannot tell them apart.
  if (size != ProgramRecordLength(length)) {
    result.error = "record size does not match the text length it declares";
    return result;
  }
  if (record[size - 1] != kRecordTerminator) {
    result.error = "record does not end with the terminator byte 0x0A";
    return result;
  }
  // Each text has exactly one record: the bytes the encoder fixes must be as
  // it fixes them, or the record is not one of its.
  if (words > kMovedWord) {
    if (record[kMovedHalfOffset] != 0 || record[kMovedHalfOffset + 1] != 0) {
      result.error = "bytes 20-21 are not zero: their value travels in the moved half at bytes 0-1";
      return result;
    }
  } else if (record[0] != 0 || record[1] != 0) {
    result.error = "moved half (bytes 0-1) is not zero: a text of fewer than 16 bytes moves nothing there";
    return result;
  }

  std::string plainText(4 * words, '\0');
  auto* plain = reinterpret_cast<unsigned char*>(plainText.data());
  const unsigned char* in = record + kWordsOffset;
  std::size_t key = 0;
  for (std::size_t i = 0; i < words; ++i) {
    unsigned char word[4] = {in[0], in[1], in[2], in[3]};
    if (i == kMovedWord) {
      word[0] = record[0];
      word[1] = record[1];
    }
    StoreWord(plain, LoadWord(word) - kScramblerKey[key]);
    in += 4;
    plain += 4;
    if (++key == kKeyWords) key = 0;
  }
  // The buffer runs 1 to 4 bytes past length: for length 5 it holds 8, and bytes 5 to 7 must be
  // zero.
  if (plainText.find_first_not_of('\0', length) != std::string::npos) {
    result.error = "last word holds bytes beyond the text length: the encoder leaves them zero";
    return result;
  }
  plainText.resize(length);
  result.text = std::move(plainText);
  return result;
}

}  // namespace tarvex
