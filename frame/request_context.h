// The context holds what one request carries through the frame; it lives on
// the stack of the request entry.
#pragma once
#include <cstdint>

#include "frame/response_stream_slot.h"
#include "platform/isapi.h"

namespace tarvex {

class CRequestContext {
 public:
  explicit CRequestContext(EXTENSION_CONTROL_BLOCK* block) noexcept : controlBlock(block) {}
  CRequestContext(const CRequestContext&) = delete;
  CRequestContext& operator=(const CRequestContext&) = delete;
  virtual ~CRequestContext();

  // Empties the stream for new content, keeping its block.
  void ResetStream();

  // While true the frame sends status line, header text and body after
  // dispatch; a handler that answers by itself clears it.
  std::int32_t sendHeaders = 1;
  // When not all bits set at the end, returned to the host instead.
  DWORD extensionStatus = 0xFFFFFFFFu;
  EXTENSION_CONTROL_BLOCK* controlBlock;
  ResponseStreamSlot stream;
  std::uint32_t endOfHeaders = 0;
  std::uint32_t queryLength = 0;
  std::uint32_t writeChunkSize = 0;
};

}  // namespace tarvex
