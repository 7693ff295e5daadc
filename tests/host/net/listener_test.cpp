#include "host/net/listener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/net/listen_options.h"

namespace tarvex::host {
namespace {

class ListenerTest : public ::testing::Test {
 protected:
  std::vector<boost::asio::io_context*> Contexts(std::size_t count) {
    while (contexts_.size() < count) contexts_.push_back(std::make_unique<boost::asio::io_context>());
    std::vector<boost::asio::io_context*> pointers;
    for (std::size_t i = 0; i < count; ++i) pointers.push_back(contexts_[i].get());
    return pointers;
  }

  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
};

TEST_F(ListenerTest, PortZeroYieldsTheFreePortItGot) {
  std::string error;
  const std::optional<Listeners> listeners = Listen("127.0.0.1", 0, Contexts(1), &error);
  ASSERT_TRUE(listeners) << error;
  ASSERT_EQ(listeners->acceptors.size(), 1u);
  EXPECT_FALSE(listeners->address.ipv6);
  EXPECT_EQ(listeners->address.address, "127.0.0.1");
  EXPECT_NE(listeners->address.port, 0);
  EXPECT_EQ(listeners->acceptors.front().local_endpoint().port(), listeners->address.port);
  EXPECT_EQ(listeners->address.Authority(), "127.0.0.1:" + std::to_string(listeners->address.port));
}

TEST_F(ListenerTest, EachLoopGetsASocketOnTheOnePortWhereTheSystemSpreadsConnections) {
  std::string error;
  std::optional<Listeners> listeners = Listen("127.0.0.1", 0, Contexts(4), &error);
  ASSERT_TRUE(listeners) << error;
  ASSERT_EQ(listeners->acceptors.size(), ListenerCount(4));
  for (std::size_t i = 0; i < listeners->acceptors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(listeners->acceptors[i].local_endpoint().port(), listeners->address.port);
    EXPECT_EQ(&listeners->acceptors[i].get_executor().context(), contexts_[i].get());
  }
}

TEST_F(ListenerTest, APortInUseIsSaidToBeInUseEvenByAHostThatSharesIt) {
  for (const std::size_t loops : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(loops);
    std::string error;
    const std::optional<Listeners> first = Listen("127.0.0.1", 0, Contexts(loops), &error);
    ASSERT_TRUE(first) << error;
    std::vector<std::unique_ptr<boost::asio::io_context>> others;
    std::vector<boost::asio::io_context*> otherContexts;
    for (std::size_t i = 0; i < loops; ++i) {
      others.push_back(std::make_unique<boost::asio::io_context>());
      otherContexts.push_back(others.back().get());
    }
    EXPECT_FALSE(Listen("127.0.0.1", first->address.port, otherContexts, &error));
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(first->address.port) + ": the port is in use");
  }
}

TEST_F(ListenerTest, AnAddressOfNoLocalInterfaceIsAnError) {
  // A documentation address: it resolves without any lookup and belongs to no interface here.
  std::string error;
  EXPECT_FALSE(Listen("192.0.2.1", 0, Contexts(1), &error));
  EXPECT_EQ(error.rfind("cannot listen on 192.0.2.1:0: ", 0), 0u) << error;
}

TEST_F(ListenerTest, IPv6AddressesGoInBrackets) {
  std::string error;
  const std::optional<Listeners> listeners = Listen("::1", 0, Contexts(1), &error);
  if (!listeners) GTEST_SKIP() << "no IPv6 loopback here: " << error;
  EXPECT_TRUE(listeners->address.ipv6);
  EXPECT_EQ(listeners->address.Authority(), "[::1]:" + std::to_string(listeners->address.port));
}

}  // namespace
}  // namespace tarvex::host
