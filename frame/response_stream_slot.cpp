#include "frame/response_stream_slot.h"

#include <utility>

namespace tarvex {

ResponseStreamSlot& ResponseStreamSlot::operator=(std::unique_ptr<CResponseStream> stream) noexcept {
  frame_.reset();
  offered_ = false;
  owned_ = std::move(stream);
  return *this;
}

CResponseStream* ResponseStreamSlot::get() const {
  if (owned_ != nullptr) return owned_.get();
  if (!offered_) return nullptr;
  if (!frame_) frame_.emplace(CResponseStream::kDefaultGrowStep);
  return &*frame_;
}

}  // namespace tarvex
