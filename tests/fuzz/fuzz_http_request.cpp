// The host's request path as a connection drives it: raw bytes arrive in
// pieces, are held, and go to the request reader until it needs more; each
// complete request is taken and the next read from what is left, until one
// is refused or ends its connection. The input is a line of piece sizes
// (comma-separated, used in turn; none: the bytes come whole), then the
// bytes. Findings: bytes held past the head's limit, a body past its limit,
// or an outcome that changes when the same bytes come whole instead.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/http/request_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace tarvex::fuzzing {
namespace {

using host::RequestReader;
using State = RequestReader::State;

// Small, so that inputs of a few KiB reach every limit.
constexpr host::RequestLimits kLimits{1024, 2048, 64, 128};

std::vector<std::size_t> PieceSizes(const std::string& line) {
  std::vector<std::size_t> sizes;
  for (std::size_t at = 0; at < line.size() && sizes.size() < 16;) {
    sizes.push_back(std::strtoul(line.c_str() + at, nullptr, 10) % 4096);
    const std::size_t comma = line.find(',', at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return sizes;
}

// What the connection would have made of the bytes: each request in turn,
// and how the last one ended.
std::string Read(std::string_view bytes, const std::vector<std::size_t>& sizes) {
  RequestReader reader(kLimits);
  std::string outcome;
  std::string held;
  std::size_t next = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t size = sizes.empty() ? bytes.size() : sizes[next++ % sizes.size()];
    if (size == 0) size = 1;
    const std::string_view piece = bytes.substr(at, size);
    at += piece.size();
    held.append(piece);
    while (true) {
      held.erase(0, reader.Put(held));
      // A head is held only while it is shorter than its limit; a body is never held.
      if (reader.state() == State::kHead) TARVEX_FUZZ_CHECK(held.size() < kLimits.maxHeader);
      if (reader.state() == State::kBody) TARVEX_FUZZ_CHECK(held.empty());
      TARVEX_FUZZ_CHECK(reader.Body().size() <= kLimits.maxBody);
      if (reader.state() == State::kHeadDone) {
        reader.BeginBody();
        continue;
      }
      if (reader.state() == State::kRefused) return outcome + "refused " + std::to_string(reader.Refusal());
      if (reader.state() != State::kDone) break;
      const auto& head = reader.Head();
      outcome.append(head.method_string()).append(" ").append(reader.Target().path).append("?");
      outcome.append(reader.Target().query).append(" ").append(reader.Target().authority);
      outcome.append(" ").append(std::to_string(head.version())).append(" body ").append(reader.Body()).append("\n");
      if (!reader.KeepAlive()) return outcome + "closed";
      reader.Reset();
    }
  }
  return outcome + (reader.state() == State::kHead ? "waiting for a head" : "waiting for a body");
}

}  // namespace
}  // namespace tarvex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex::fuzzing;
  Lines in(data, size);
  const std::vector<std::size_t> sizes = PieceSizes(in.Next());
  const std::string bytes = in.Rest();
  const std::string inPieces = Read(bytes, sizes);
  TARVEX_FUZZ_CHECK(inPieces == Read(bytes, {}));
  return 0;
}
