// The slot holds a request's response stream. It stays empty until the
// dispatcher gives the request a stream: one the extension made, or the
// frame's own, which is built in place, without the heap, the first time
// anything uses it. A request whose handler answers through the host never
// makes one.
#pragma once
#include <memory>
#include <optional>

#include "frame/response_stream.h"

namespace tarvex {

class ResponseStreamSlot {
 public:
  ResponseStreamSlot() noexcept = default;
  ResponseStreamSlot(const ResponseStreamSlot&) = delete;
  ResponseStreamSlot& operator=(const ResponseStreamSlot&) = delete;

  // Takes over a stream the extension made; none leaves the slot empty.
  ResponseStreamSlot& operator=(std::unique_ptr<CResponseStream> stream) noexcept;
  // Promises the frame's own stream, made on first use.
  void OfferFrameStream() noexcept {
    owned_.reset();
    offered_ = true;
  }

  // True when the request has a stream, made or promised.
  explicit operator bool() const noexcept { return owned_ != nullptr || offered_; }
  // The stream, null when there is none; the frame's own is made here.
  CResponseStream* get() const;
  CResponseStream* operator->() const { return get(); }
  CResponseStream& operator*() const { return *get(); }
  // The stream if it has been made, else null. A promised stream that was
  // never used is empty, so the ends of a request need not make it.
  CResponseStream* Existing() const noexcept {
    if (owned_ != nullptr) return owned_.get();
    return frame_ ? &*frame_ : nullptr;
  }

 private:
  std::unique_ptr<CResponseStream> owned_;
  // Made on first use, also through a const slot: using it is what makes it.
  mutable std::optional<CResponseStream> frame_;
  bool offered_ = false;
};

}  // namespace tarvex
