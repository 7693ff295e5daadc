// The generator makes the requests of a differential run: the same seed gives
// the same requests on every build, each one made from its own index alone.
#pragma once
#include <cstdint>

#include "tests/differential/fixture.h"
#include "tests/support/host_double.h"

namespace tarvex::testing {

struct GeneratedRequest {
  HostRequest request;
  HostFaults faults;
};

// The index-th request of the run seeded with seed: a method (GET mostly,
// POST, HEAD and odd ones), a query in any of the dispatcher's forms with
// escapes good and broken, a program name of any shape made from the
// fixture's names, a POST body split between lpbData and ReadClient, and now
// and then a failing host callback.
GeneratedRequest GenerateRequest(std::uint64_t seed, std::uint64_t index, const Fixture& fixture);

}  // namespace tarvex::testing
