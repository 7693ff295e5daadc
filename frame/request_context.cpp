#include "frame/request_context.h"

namespace tarvex {

CRequestContext::~CRequestContext() = default;

void CRequestContext::ResetStream() {
  if (stream) stream->Rewind();
}

}  // namespace tarvex
