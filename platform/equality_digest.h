// A fingerprint of which texts of one and two bytes a comparison calls
// equal, for checking one comparison against another (the POSIX stand-in's
// against lstrcmpiA under Wine) without keeping every answer.
#pragma once
#include <cstdint>

namespace tarvex::platform {

// The texts "", every byte and every pair of bytes, each numbered by the
// first of them it equals, hashed (FNV-1a). Two comparisons with the same
// digest agree on every such text.
std::uint64_t EqualityDigest(int (*compare)(const char*, const char*));

}  // namespace tarvex::platform
