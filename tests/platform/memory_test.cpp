// These tests check the C runtime heap (platform/memory.h).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory.h"

namespace tarvex::platform {
namespace {

TEST(Heap, ResizeKeepsTheContent) {
  auto* block = static_cast<char*>(HeapAllocate(16));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "0123456789abcde", 16);
  auto* grown = static_cast<char*>(HeapResize(block, 1 << 20));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "0123456789abcde");
  grown[(1 << 20) - 1] = 'z';
  HeapFree(grown);
}

}  // namespace
}  // namespace tarvex::platform
