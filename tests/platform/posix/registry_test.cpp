// These tests read the registry from the file TARVEX_REGISTRY names and check
// the system messages (platform/registry.h on POSIX).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/error_codes.h"
#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "tests/platform/temp_dir.h"

namespace tarvex::platform {
namespace {

using testing::TempDir;

// Points TARVEX_REGISTRY at a file (or nothing) for one test.
class RegistryFileTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("TARVEX_REGISTRY"); }
  void Use(const std::string& path) { ::setenv("TARVEX_REGISTRY", path.c_str(), 1); }

  TempDir dir_;
};

TEST_F(RegistryFileTest, OpenFailsWithoutAUsableFile) {
  RegistryKey key = nullptr;
  ::unsetenv("TARVEX_REGISTRY");
  EXPECT_EQ(RegistryOpen("SOFTWARE", &key), kErrorFileNotFound);

  Use(dir_.Path() + "/missing.reg");
  EXPECT_EQ(RegistryOpen("SOFTWARE", &key), kErrorFileNotFound);

  Use(dir_.Path());  // a directory
  EXPECT_NE(RegistryOpen("SOFTWARE", &key), kErrorSuccess);

  Use(dir_.Write("bad.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"v\"=\"x\n"));
  EXPECT_EQ(RegistryOpen("SOFTWARE", &key), kErrorRegistryCorrupt);
}

TEST_F(RegistryFileTest, ParentKeysExistAndTheFileIsReadAtOpen) {
  std::string path = dir_.Write("r.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n\"v\"=\"1\"\n");
  Use(path);
  RegistryKey parent = nullptr;
  ASSERT_EQ(RegistryOpen("SOFTWARE\\A\\", &parent), kErrorSuccess);
  EXPECT_EQ(RegistryClose(parent), kErrorSuccess);

  RegistryKey key = nullptr;
  ASSERT_EQ(RegistryOpen("SOFTWARE\\A\\B", &key), kErrorSuccess);
  dir_.Write("r.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n\"v\"=\"2\"\n");
  char data[8];
  std::uint32_t size = sizeof data;
  ASSERT_EQ(RegistryQuery(key, "v", data, &size), kErrorSuccess);
  EXPECT_STREQ(data, "1");  // the key holds what the file said when it was opened
  EXPECT_EQ(RegistryClose(key), kErrorSuccess);
}

// Section headers and lookups read a key path alike, as the registry does:
// empty steps vanish, spaces belong to their step, a CR ends a line. So
// every key the file holds can be opened, and only those.
TEST_F(RegistryFileTest, KeyPathsReadAsTheRegistryReadsThem) {
  const std::string file =
      "REGEDIT4\n"
      "[HKEY_LOCAL_MACHINE\\A\\\\]\n\"v\"=\"a\"\n"
      "[HKEY_LOCAL_MACHINE\\B\\\\C]\n\"v\"=\"c\"\n"
      "[HKEY_LOCAL_MACHINE\\S \\T]\n\"v\"=\"t\"\n"
      "[HKEY_LOCAL_MACHINE\\S ]\n\"v\"=\"s\"\n";
  std::optional<posix::RegistryImage> image = posix::ParseRegFile(file);
  ASSERT_TRUE(image.has_value());
  for (const auto& [path, values] : image->keys) {
    SCOPED_TRACE(path);
    EXPECT_EQ(posix::KeyPath(path), path);
  }
  Use(dir_.Write("keys.reg", file));
  const struct {
    const char* subKey;
    std::uint32_t status;
    const char* value;  // "v" of the key opened
  } cases[] = {
      {"A", kErrorSuccess, "a"},         {"a\\", kErrorSuccess, "a"},
      {"A\\\\", kErrorSuccess, "a"},     {"B\\C", kErrorSuccess, "c"},
      {"b\\\\\\c\\", kErrorSuccess, "c"}, {"B", kErrorSuccess, nullptr},
      {"S \\T", kErrorSuccess, "t"},     {"S ", kErrorSuccess, "s"},
      {"S", kErrorFileNotFound, nullptr}, {"S\\T", kErrorFileNotFound, nullptr},
      {"\\A", kErrorBadPathname, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subKey);
    RegistryKey key = nullptr;
    ASSERT_EQ(RegistryOpen(c.subKey, &key), c.status);
    if (c.status != kErrorSuccess) continue;
    char data[8] = {};
    std::uint32_t size = sizeof data;
    EXPECT_EQ(RegistryQuery(key, "v", data, &size), c.value ? kErrorSuccess : kErrorFileNotFound);
    if (c.value) {
      EXPECT_STREQ(data, c.value);
    }
    EXPECT_EQ(RegistryClose(key), kErrorSuccess);
  }

  // A CR alone ends a line: a header cut by one is no header.
  EXPECT_FALSE(posix::ParseRegFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\C\rD]\n").has_value());
  EXPECT_FALSE(posix::ParseRegFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"a\rb\"\n").has_value());
  std::optional<posix::RegistryImage> crLines = posix::ParseRegFile("REGEDIT4\r[HKEY_LOCAL_MACHINE\\K]\r\"v\"=\"x\"\r");
  ASSERT_TRUE(crLines.has_value());
  EXPECT_EQ(crLines->keys["hkey_local_machine\\k"]["v"], "x");
}

TEST(SystemMessage, WindowsTexts) {
  EXPECT_EQ(SystemMessage(kErrorFileNotFound), "The system cannot find the file specified.\r\n");
  EXPECT_EQ(SystemMessage(kErrorMoreData), "More data is available.\r\n");
  EXPECT_EQ(SystemMessage(4242), "");
}

}  // namespace
}  // namespace tarvex::platform
