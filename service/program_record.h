// The program record carries a program text as little-endian 32-bit words,
// each with a key word added, with one half of word 4 moved to the front and
// a 0x0A at the end. The layout, with offsets in bytes and n = L / 4 + 1 words
// for a text of L bytes, is:
//   0        2  moved half (low 16 bits of scrambled word 4; zero when n < 5)
//   2        2  text length L
//   4      4*n  word i = plain word i + key word (i mod 12); bytes 20-21 zero
//   4+4*n    1  terminator 0x0A
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {

// The 16-bit length field can describe no longer text.
inline constexpr std::size_t kMaxProgramTextLength = 65535;

inline constexpr std::size_t kMinProgramRecordLength = 9;
inline constexpr unsigned char kRecordTerminator = 0x0A;

// Returns the number of bytes in the record of a text of textLength bytes, or
// 0 for a text too long to have a record.
constexpr std::size_t ProgramRecordLength(std::size_t textLength) {
  return textLength > kMaxProgramTextLength ? 0 : textLength / 4 * 4 + kMinProgramRecordLength;
}

// Writes the record of text[0, length) to exactly ProgramRecordLength(length)
// bytes of record and returns that count. A text longer than
// kMaxProgramTextLength gets no record: nothing is written and 0 returned.
// The bytes beyond the record are left as they are. The function makes one
// pass and allocates nothing, so many threads may call it with separate areas.
std::size_t ScrambleProgram(const char* text, std::size_t length, unsigned char* record);

// RestoreProgram is the receiver's side. It accepts exactly the records
// ScrambleProgram makes: on success error is null and text holds the program
// text; otherwise error is a one-line reason naming the field that disagrees,
// and text is empty.
struct RestoredProgram {
  std::string text;
  const char* error = nullptr;

  bool ok() const { return error == nullptr; }
};

RestoredProgram RestoreProgram(const unsigned char* record, std::size_t size);

}  // namespace tarvex
