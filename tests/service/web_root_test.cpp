// These tests check the web root, which the extension reads from the web
// server's registry when it is made.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fault_injection.h"
#include "service/tarvex_extension.h"
#include "tests/platform/registry_fixture.h"

namespace tarvex {
namespace {

using testing::RegistryFixture;

TEST(WebRoot, TakenFromTheVirtualRootMapping) {
  struct Case {
    const char* name;
    std::optional<std::string> value;  // nullopt: no "/" value in the key
    std::string webRoot;
  };
  const Case cases[] = {
      {"root, flags", "C:\\web,,201", "C:\\web"},
      {"empty before the comma", ",x", ""},
      {"no comma", "C:\\web", ""},
      {"254 characters", std::string(250, 'd') + ",,20", std::string(250, 'd')},
      {"255 characters do not fit", std::string(251, 'd') + ",,20", kWebRootFallback},
      {"a value that reads like a failure", "Registry Error!!!,,201", kWebRootFallback},
      {"no value", std::nullopt, kWebRootFallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryFixture::Values values{{"other", "x"}};
    if (c.value) values.emplace_back("/", *c.value);
    RegistryFixture registry(kVirtualRootsKey, values);
    CTarvexExtension extension;
    EXPECT_EQ(extension.WebRoot(), c.webRoot);
    EXPECT_FALSE(extension.Initialized());
    EXPECT_EQ(extension.ScriptsDirectory(), "");
  }
}

TEST(WebRoot, MissingKeyGivesTheFallback) {
  RegistryFixture registry("SOFTWARE\\tarvex-test\\elsewhere\\", {{"/", "C:\\web,,201"}});
  CTarvexExtension extension;
  EXPECT_EQ(extension.WebRoot(), kWebRootFallback);
}

TEST(ReadRegistryString, ValueOrFailureReport) {
  RegistryFixture registry(kVirtualRootsKey, {{"/", "C:\\web,,201"}});
  EXPECT_EQ(ReadRegistryString(kVirtualRootsKey, "/"), "C:\\web,,201<BR>");
  EXPECT_EQ(ReadRegistryString(kVirtualRootsKey, "missing"), "Registry Error!!!RegQueryValueEx Open Failed<BR>");
  const std::string missingKey = ReadRegistryString("SOFTWARE\\no such key", "/");
  EXPECT_EQ(missingKey.rfind("Registry Error!!!RegOpenKeyEx Open Failed: ", 0), 0u) << missingKey;
  const std::string tail = ", SOFTWARE\\no such key<BR>";
  ASSERT_GT(missingKey.size(), tail.size());
  EXPECT_EQ(missingKey.substr(missingKey.size() - tail.size()), tail);
  {
    // The value was read, but a failed close fails the whole read.
    platform::FaultInjector close(platform::FaultPoint::RegistryClose, 1, 6);
    const std::string closed = ReadRegistryString(kVirtualRootsKey, "/");
    EXPECT_EQ(closed.rfind("Registry Error!!!", 0), 0u) << closed;
    EXPECT_EQ(closed.find("C:\\web"), std::string::npos);
  }
  // Every registry failure leaves the fallback in place, never a crash.
  for (auto point : {platform::FaultPoint::RegistryOpen, platform::FaultPoint::RegistryQuery,
                     platform::FaultPoint::RegistryClose}) {
    platform::FaultInjector fault(point, 1, 5);
    CTarvexExtension extension;
    EXPECT_EQ(extension.WebRoot(), kWebRootFallback);
  }
}

TEST(ExtensionVersion, InterfaceFourAndTheDescription) {
  RegistryFixture registry(kVirtualRootsKey, {{"/", "C:\\web,,201"}});
  CTarvexExtension extension;
  HSE_VERSION_INFO version;
  version.dwExtensionVersion = 0;
  std::fill(std::begin(version.lpszExtensionDesc), std::end(version.lpszExtensionDesc), 'z');
  EXPECT_EQ(extension.GetExtensionVersion(&version), 1);
  EXPECT_EQ(version.dwExtensionVersion, 0x40000u);
  EXPECT_STREQ(version.lpszExtensionDesc, "tarvex Extension");
  for (DWORD flags : {0u, HSE_TERM_ADVISORY_UNLOAD, HSE_TERM_MUST_UNLOAD, 0xFFFFFFFFu}) {
    EXPECT_EQ(extension.TerminateExtension(flags), 1);
  }
}

}  // namespace
}  // namespace tarvex
