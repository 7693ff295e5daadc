// The flag search on AVX2's 32-byte registers, for the x86 processors that
// have them; built for AVX2 function by function, so the rest of the module
// runs on any x86 processor.
#include "platform/wide_flag_search.h"

#include <immintrin.h>

#include "platform/flag_filter.h"

namespace tarvex::platform {

namespace {

struct Bytes32 {
  using Vector = unsigned char __attribute__((vector_size(kWideVectorBytes)));

  [[gnu::target("avx2")]] static unsigned ZeroMask(const Vector& v) noexcept {
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8((__m256i)v, _mm256_setzero_si256())));
  }
  [[gnu::target("avx2")]] static bool AnyZero(const Vector& v) noexcept { return ZeroMask(v) != 0; }
  [[gnu::target("avx2")]] static std::size_t FirstZero(const Vector& v) noexcept {
    const unsigned mask = ZeroMask(v);
    return mask != 0 ? static_cast<std::size_t>(__builtin_ctz(mask)) : sizeof(Vector);
  }
};

// flatten: the filter's functions, templates of no processor, are compiled
// into this one for AVX2.
[[gnu::target("avx2"), gnu::flatten]] std::size_t WideSearch(const unsigned char* text, std::size_t pos,
                                                               const FlagBytes& bytes, bool seekPair) noexcept {
  return seekPair ? FirstFlagged<Bytes32, true>(text, pos, bytes) : FirstFlagged<Bytes32, false>(text, pos, bytes);
}

}  // namespace

FlagSearch WideFlagSearch() noexcept {
  // The AVX2 bit is set only when the operating system also saves the
  // registers' upper halves.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &WideSearch : nullptr;
}

}  // namespace tarvex::platform
