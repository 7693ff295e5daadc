// This table holds the requests the host must read one way only, as raw
// bytes, with the answer each gets and whether the connection closes after
// it. The table is sent to the running host (whole and split) and given to
// the request reader in every split, so both are held to the same verdicts.
#pragma once
#include <string>
#include <vector>

namespace tarvex::host::test {

// The limits the table is written for.
inline constexpr std::size_t kTableMaxBody = 1000;
inline constexpr std::size_t kTableMaxHeader = 4096;
inline constexpr std::size_t kTableMaxChunkLine = 256;
inline constexpr std::size_t kTableMaxTrailer = 256;

// The host's options for those limits.
std::vector<std::string> TableOptions();

struct StrictnessRow {
  std::string name;
  std::string request;
  int status;   // the answer's
  bool closes;  // whether the connection ends after the answer
};

const std::vector<StrictnessRow>& StrictnessRows();

// Whether the host itself refuses the request while reading it (rather than
// answering it through the module or refusing it for its path or its
// expectation).
bool RefusedWhileRead(const StrictnessRow& row);

}  // namespace tarvex::host::test
