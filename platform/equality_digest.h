// The digest fingerprints which texts of one and two bytes a comparison calls
// equal. It checks one comparison against another (the POSIX stand-in's
// against lstrcmpiA under Wine) without keeping every answer.
#pragma once
#include <cstdint>

namespace tarvex::platform {

// Numbers the texts "", every byte and every pair of bytes by the first of
// them that each equals, and hashes the numbers (FNV-1a). Two comparisons
// with the same digest agree on every such text.
std::uint64_t EqualityDigest(int (*compare)(const char*, const char*));

}  // namespace tarvex::platform
