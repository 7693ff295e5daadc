#include "frame/request_context.h"

namespace tarvex {

CRequestContext::~CRequestContext() = default;

void CRequestContext::ResetStream() {
  // A stream never made is empty already.
  if (CResponseStream* made = stream.Existing()) made->Rewind();
}

}  // namespace tarvex
