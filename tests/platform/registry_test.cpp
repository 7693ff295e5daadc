// These tests check registry reads and system messages (platform/registry.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/error_codes.h"
#include "platform/registry.h"
#include "tests/platform/platform_calls.h"
#include "tests/platform/registry_fixture.h"

namespace tarvex::platform {
namespace {

using testing::RegistryFixture;
using testing::kTestKey;
using testing::Query;
using testing::QueryResult;

constexpr char kVirtualRoots[] = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";

TEST(Registry, ReadsTheWebRootValue) {
  // The fixture is declared before the key is opened and outlives RegistryClose, so the key is
  // removed only once its handle is closed.
  RegistryFixture fixture(kVirtualRoots, {{"/", "C:\\web,,201"}});
  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen(kVirtualRoots, &key), kErrorSuccess);
  QueryResult result = Query(key, "/", 255);
  EXPECT_EQ(result.status, kErrorSuccess);
  EXPECT_EQ(result.text, "C:\\web,,201");
  EXPECT_EQ(result.size, 12u);  // the text and its NUL
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

// Both the key path and the value name are given in a different case from the one the fixture
// wrote.
TEST(Registry, MatchesNamesWithoutRegardToCase) {
  RegistryFixture fixture(kTestKey, {{"Root", "D:\\Site"}});
  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen("software\\TARVEX-TEST\\platform", &key), kErrorSuccess);
  EXPECT_EQ(Query(key, "rOOT", 255).text, "D:\\Site");
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

// The two values sit on either side of the limit: 254 characters and a NUL fill 255 bytes exactly,
// while 255 characters need 256.
TEST(Registry, QueryKeepsToTheCallersSize) {
  const std::string fits(254, 'f');
  const std::string tooLong(255, 'l');
  RegistryFixture fixture(kTestKey, {{"fits", fits}, {"long", tooLong}});
  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen(kTestKey, &key), kErrorSuccess);

  QueryResult read = Query(key, "fits", 255);
  EXPECT_EQ(read.status, kErrorSuccess);
  EXPECT_EQ(read.size, 255u);
  EXPECT_EQ(read.text, fits);

  // A value that does not fit is refused, not cut short, and the reported size tells the caller
  // how large a buffer to bring.
  QueryResult refused = Query(key, "long", 255);
  EXPECT_EQ(refused.status, kErrorMoreData);
  EXPECT_EQ(refused.size, 256u);  // what it would need

  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

// A missing key fails at open and a missing value at query, both with the same status.
TEST(Registry, MissingKeyOrValueFails) {
  RegistryFixture fixture(kTestKey, {{"present", "x"}});
  RegistryKey key = nullptr;
  EXPECT_EQ(RegistryOpen("SOFTWARE\\tarvex-test\\NoSuchKey", &key), kErrorFileNotFound);

  ASSERT_EQ(RegistryOpen(kTestKey, &key), kErrorSuccess);
  EXPECT_EQ(Query(key, "absent", 255).status, kErrorFileNotFound);
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

TEST(Registry, SystemMessages) {
  std::string notFound = SystemMessage(kErrorFileNotFound);
  EXPECT_FALSE(notFound.empty());
  // EXPECT_FALSE above does not stop the test, and substr throws when its start lies past the end,
  // so a text shorter than two characters is taken from 0. Only the line end is compared, since
  // Windows may give the wording in another language.
  EXPECT_EQ(notFound.substr(notFound.size() >= 2 ? notFound.size() - 2 : 0), "\r\n");
  EXPECT_EQ(SystemMessage(0x2000ABCDu), "");  // a customer code: the system has no text
}

}  // namespace
}  // namespace tarvex::platform
