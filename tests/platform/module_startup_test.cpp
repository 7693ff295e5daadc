// These tests check the loaded module's start-up (platform/module_startup.h).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/error_mode.h"
#include "platform/module_startup.h"
#include "platform/string_resources.h"

namespace tarvex::platform {
namespace {

TEST(ErrorMode, ModuleStartupAddsTheTwoFlags) {
  std::uint32_t saved = GetErrorMode();
  SetErrorMode(0);
  EXPECT_EQ(GetErrorMode(), 0u);
  ModuleStartup(nullptr);
  EXPECT_EQ(GetErrorMode(), 0x8001u);

  EXPECT_EQ(SetErrorMode(0x0002), 0x8001u);  // returns the previous mode
  ModuleStartup(nullptr);
  EXPECT_EQ(GetErrorMode(), 0x8003u);  // adds, keeps what was there

  // A null module handle leaves the texts where they were.
  char buffer[32];
  EXPECT_EQ(LoadResourceString(102, buffer, sizeof buffer), 16);
  SetErrorMode(saved);
}

}  // namespace
}  // namespace tarvex::platform
