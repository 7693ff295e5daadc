#include "host/web_root/web_root.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tarvex::host {
namespace {

class WebRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-web-root-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = std::filesystem::canonical(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

TEST_F(WebRootTest, GivesTheDirectoryAbsoluteWithoutLinksOrDotSteps) {
  std::filesystem::create_directories(dir_ / "www" / "sub");
  std::filesystem::create_directory_symlink(dir_ / "www", dir_ / "link");
  std::string error;
  for (const std::filesystem::path& given : {dir_ / "www", dir_ / "link", dir_ / "www" / "sub" / ".."}) {
    SCOPED_TRACE(given.string());
    EXPECT_EQ(CheckWebRoot(given.string(), &error), (dir_ / "www").string()) << error;
  }
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  EXPECT_EQ(CheckWebRoot("www", &error), (dir_ / "www").string()) << error;
  std::filesystem::current_path(saved);
}

TEST_F(WebRootTest, RefusesWhatTheModuleWouldMisreadInOneLine) {
  std::ofstream(dir_ / "file") << "x";
  // The longest root that fits: the value "ROOT,,201" and its NUL take 255 bytes.
  const std::size_t room = kRegistryValueRoom - 1 - std::string(",,201").size() - dir_.string().size() - 1;
  const std::string fits(room, 'f');
  const std::string over(room + 1, 'o');
  for (const std::string& name : {std::string("a,b"), std::string("tab\there"), std::string("\x7f"), fits, over})
    std::filesystem::create_directory(dir_ / name);
  std::string error;
  EXPECT_TRUE(CheckWebRoot((dir_ / fits).string(), &error)) << error;
  struct Case {
    std::string given;
    std::string mention;
  };
  const Case cases[] = {
      {(dir_ / "missing").string(), "is not a directory"},
      {(dir_ / "file").string(), "is not a directory"},
      {(dir_ / "a,b").string(), "contains a ','"},
      {(dir_ / "tab\there").string(), "contains a control character"},
      {(dir_ / "\x7f").string(), "contains a control character"},
      {(dir_ / over).string(), "longer than the module can read (249 bytes at most)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    error.clear();
    EXPECT_FALSE(CheckWebRoot(c.given, &error));
    EXPECT_NE(error.find(c.mention), std::string::npos) << error;
    EXPECT_EQ(error.find_first_of("\t\n\x7f"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tarvex::host
