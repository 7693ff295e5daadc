#include "host/net/client_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarvex::host {
namespace {

boost::asio::ip::address Address(const char* text) { return boost::asio::ip::make_address(text); }

TEST(ClientLimits, AdmitsUpToTheLimitPerAddressAndInAll) {
  ClientLimits limits(3, 2);
  std::vector<ClientLimits::Admission> admitted;
  for (int i = 0; i < 2; ++i) {
    std::optional<ClientLimits::Admission> admission = limits.Admit(Address("10.0.0.1"));
    ASSERT_TRUE(admission);
    admitted.push_back(std::move(*admission));
  }
  EXPECT_FALSE(limits.Admit(Address("10.0.0.1")));
  // The same client by its IPv4-mapped IPv6 address.
  EXPECT_FALSE(limits.Admit(Address("::ffff:10.0.0.1")));
  std::optional<ClientLimits::Admission> other = limits.Admit(Address("10.0.0.2"));
  ASSERT_TRUE(other);
  EXPECT_EQ(limits.Open(), 3u);
  EXPECT_FALSE(limits.Admit(Address("10.0.0.3")));
}

TEST(ClientLimits, APlaceIsFreeAgainWhenItsConnectionGoes) {
  ClientLimits limits(10, 1);
  {
    std::optional<ClientLimits::Admission> first = limits.Admit(Address("::1"));
    ASSERT_TRUE(first);
    ClientLimits::Admission moved(std::move(*first));
    first.reset();
    EXPECT_EQ(limits.Open(), 1u) << "a moved place is still held";
    EXPECT_FALSE(limits.Admit(Address("::1")));
  }
  EXPECT_EQ(limits.Open(), 0u);
  EXPECT_TRUE(limits.Admit(Address("::1")));
}

}  // namespace
}  // namespace tarvex::host
