// The record decoder against the encoder: a record decodes only when
// encoding its text gives back the same bytes, and every text of up to
// 65535 bytes comes back from its record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "service/program_record.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  const RestoredProgram restored = RestoreProgram(data, size);
  if (restored.ok()) {
    std::vector<unsigned char> again(ProgramRecordLength(restored.text.size()));
    TARVEX_FUZZ_CHECK(ScrambleProgram(restored.text.data(), restored.text.size(), again.data()) == size);
    TARVEX_FUZZ_CHECK(std::memcmp(again.data(), data, size) == 0);
  } else {
    TARVEX_FUZZ_CHECK(restored.error != nullptr && restored.text.empty());
  }

  if (size <= kMaxProgramTextLength) {
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<unsigned char> record(ProgramRecordLength(size));
    TARVEX_FUZZ_CHECK(ScrambleProgram(text, size, record.data()) == record.size());
    const RestoredProgram back = RestoreProgram(record.data(), record.size());
    TARVEX_FUZZ_CHECK(back.ok() && back.text.size() == size && std::memcmp(back.text.data(), data, size) == 0);
  }
  return 0;
}
