#include "host/listen_socket.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tarvex::host {
namespace {

TEST(ListenSocket, PortZeroYieldsTheFreePortItGot) {
  std::string error;
  const std::optional<ListenSocket> socket = OpenListenSocket("127.0.0.1", 0, &error);
  ASSERT_TRUE(socket) << error;
  EXPECT_GE(socket->fd, 0);
  EXPECT_FALSE(socket->ipv6);
  EXPECT_EQ(socket->address, "127.0.0.1");
  EXPECT_NE(socket->port, 0);
  EXPECT_EQ(socket->Authority(), "127.0.0.1:" + std::to_string(socket->port));
  close(socket->fd);
}

TEST(ListenSocket, APortInUseIsSaidToBeInUse) {
  std::string error;
  const std::optional<ListenSocket> first = OpenListenSocket("127.0.0.1", 0, &error);
  ASSERT_TRUE(first) << error;
  const std::optional<ListenSocket> second = OpenListenSocket("127.0.0.1", first->port, &error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(first->port) + ": the port is in use");
  close(first->fd);
}

TEST(ListenSocket, AnAddressOfNoLocalInterfaceIsAnError) {
  // A documentation address: it resolves without any lookup and belongs to no interface here.
  std::string error;
  EXPECT_FALSE(OpenListenSocket("192.0.2.1", 0, &error));
  EXPECT_EQ(error.rfind("cannot listen on 192.0.2.1:0: ", 0), 0u) << error;
}

TEST(ListenSocket, IPv6AddressesGoInBrackets) {
  std::string error;
  const std::optional<ListenSocket> socket = OpenListenSocket("::1", 0, &error);
  if (!socket) GTEST_SKIP() << "no IPv6 loopback here: " << error;
  EXPECT_TRUE(socket->ipv6);
  EXPECT_EQ(socket->Authority(), "[::1]:" + std::to_string(socket->port));
  close(socket->fd);
}

}  // namespace
}  // namespace tarvex::host
