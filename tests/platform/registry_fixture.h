// Creates a key under HKEY_LOCAL_MACHINE with string values for one test and
// removes it afterwards: in the real registry on Windows, in a .reg file that
// TARVEX_REGISTRY names elsewhere.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tarvex::testing {

class RegistryFixture {
 public:
  using Values = std::vector<std::pair<std::string, std::string>>;

  // subKey as a caller would pass it to RegistryOpen (a trailing '\' is fine).
  RegistryFixture(const std::string& subKey, const Values& values);
  ~RegistryFixture();
  RegistryFixture(const RegistryFixture&) = delete;
  RegistryFixture& operator=(const RegistryFixture&) = delete;

 private:
  std::string subKey_;
  std::string file_;      // the .reg file, where there is one
  std::string previous_;  // TARVEX_REGISTRY before, where there is one
  bool hadPrevious_ = false;
};

}  // namespace tarvex::testing
