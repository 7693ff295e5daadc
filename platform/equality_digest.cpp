#include "platform/equality_digest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarvex::platform {

std::uint64_t EqualityDigest(int (*compare)(const char*, const char*)) {
  std::vector<std::string> texts{""};
  for (int a = 1; a < 256; ++a) texts.emplace_back(1, static_cast<char>(a));
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  std::vector<std::uint32_t> order(texts.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return compare(texts[x].c_str(), texts[y].c_str()) < 0; });
  std::vector<std::uint32_t> first(texts.size());
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && compare(texts[order[start]].c_str(), texts[order[end]].c_str()) == 0) ++end;
    const std::uint32_t lowest = *std::min_element(order.begin() + start, order.begin() + end);
    for (std::size_t k = start; k < end; ++k) first[order[k]] = lowest;
    start = end;
  }
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (std::uint32_t number : first) {
    for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((number >> shift) & 0xFF)) * 0x100000001B3u;
  }
  return hash;
}

}  // namespace tarvex::platform
