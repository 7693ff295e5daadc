#include "host/posix/registry_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "host/web_root/published_web_root.h"

namespace tarvex::host {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Sets or clears TARVEX_REGISTRY for one test and puts back what was there.
class RegistryVariable {
 public:
  explicit RegistryVariable(const char* value) {
    if (const char* old = std::getenv(kRegistryVariable)) saved_ = old;
    if (value != nullptr)
      setenv(kRegistryVariable, value, 1);
    else
      unsetenv(kRegistryVariable);
  }
  ~RegistryVariable() {
    if (saved_)
      setenv(kRegistryVariable, saved_->c_str(), 1);
    else
      unsetenv(kRegistryVariable);
  }

 private:
  std::optional<std::string> saved_;
};

TEST(RegistryFile, MapsTheRootUrlToTheWebRoot) {
  EXPECT_EQ(RegistryFileText("/srv/www"),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots]\n"
            "\"/\"=\"/srv/www,,201\"\n");
}

TEST(RegistryFile, EscapesBackslashesAndQuotesInTheValue) {
  const std::string text = RegistryFileText("/srv/a\\b \"c\"");
  EXPECT_NE(text.find("\"/\"=\"/srv/a\\\\b \\\"c\\\",,201\"\n"), std::string::npos) << text;
}

TEST(RegistryFile, WritesTheFileAndNamesItWhenNoneIsSetThenRemovesIt) {
  RegistryVariable unset(nullptr);
  std::string error;
  std::string written;
  {
    PublishedWebRoot published;
    ASSERT_TRUE(published.Publish("/srv/www", &error)) << error;
    written = published.Made();
    ASSERT_FALSE(written.empty());
    const char* named = std::getenv(kRegistryVariable);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(written, named);
    EXPECT_EQ(std::filesystem::path(written).extension(), ".reg");
    EXPECT_EQ(ReadFile(written), RegistryFileText("/srv/www"));
  }
  EXPECT_FALSE(std::filesystem::exists(written));
}

TEST(RegistryFile, LeavesARegistryTheUserNamedAlone) {
  RegistryVariable preset("/etc/tarvex/registry.reg");
  std::string error;
  PublishedWebRoot published;
  ASSERT_TRUE(published.Publish("/srv/www", &error)) << error;
  EXPECT_TRUE(published.Made().empty());
  EXPECT_STREQ(std::getenv(kRegistryVariable), "/etc/tarvex/registry.reg");
}

}  // namespace
}  // namespace tarvex::host
