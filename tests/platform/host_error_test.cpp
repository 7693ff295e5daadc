// These tests check the host's last-error value (platform/host_error.h).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/error_codes.h"
#include "platform/host_error.h"

namespace tarvex::platform {
namespace {

TEST(HostError, RoundTrips) {
  for (std::uint32_t error : {std::uint32_t{10054}, 0u, kErrorInvalidParameter}) {
    SetLastHostError(error);
    EXPECT_EQ(LastHostError(), error);
  }
}

}  // namespace
}  // namespace tarvex::platform
