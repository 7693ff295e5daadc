// These are the outcomes of a dispatch; the request entry maps them to HTTP
// statuses.
#pragma once
#include <cstdint>

namespace tarvex {

enum DispatchResult : std::int32_t {
  dispatchOk = 0,
  dispatchBadArgumentCount = 2,
  dispatchNoSuchCommand = 3,
  dispatchInternalError = 4,
  dispatchNoStream = 5,
  dispatchUnbalancedQuote = 6,
  dispatchNoArgumentNames = 7,
  dispatchBadArgument = 8,
};

}  // namespace tarvex
