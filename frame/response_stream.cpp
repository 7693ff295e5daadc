#include "frame/response_stream.h"

#include <cstring>
#include <limits>

#include "platform/exceptions.h"
#include "platform/memory.h"

namespace tarvex {

CResponseStream::CResponseStream(std::uint32_t step) noexcept : growStep(step) {}

CResponseStream::~CResponseStream() {
  if (block != nullptr) CResponseStream::DropBuffer();
  growStep = writeOffset = contentSize = capacity = 0;
}

void CResponseStream::AbandonStream() { DropBuffer(); }

void CResponseStream::DropBuffer() {
  growStep = writeOffset = capacity = contentSize = 0;
  if (block != nullptr) FreeBlock(block);
  block = nullptr;
}

void CResponseStream::StartStream() {}

void CResponseStream::Rewind() { writeOffset = contentSize = 0; }

void CResponseStream::AppendBytes(const void* data, std::uint32_t count) {
  if (count == 0) return;
  if (count > std::numeric_limits<std::uint32_t>::max() - writeOffset) throw CMemoryException();
  const std::uint32_t end = writeOffset + count;
  if (end > capacity) EnsureCapacity(end);
  CopyBlock(block + writeOffset, data, count);
  writeOffset = end;
  if (writeOffset > contentSize) contentSize = writeOffset;
}

void* CResponseStream::AllocateBlock(std::uint32_t size) { return platform::HeapAllocate(size); }

void* CResponseStream::ResizeBlock(void* old, std::uint32_t size) { return platform::HeapResize(old, size); }

void* CResponseStream::CopyBlock(void* target, const void* source, std::uint32_t count) {
  return std::memcpy(target, source, count);
}

void CResponseStream::EnsureCapacity(std::uint32_t length) {
  if (length <= capacity) return;
  if (growStep == 0) throw CMemoryException();
  // The smallest capacity + k * growStep (k >= 1) that covers length.
  const std::uint64_t steps = (static_cast<std::uint64_t>(length) - capacity + growStep - 1) / growStep;
  const std::uint64_t wanted = capacity + steps * growStep;
  if (wanted > std::numeric_limits<std::uint32_t>::max()) throw CMemoryException();
  const auto newCapacity = static_cast<std::uint32_t>(wanted);
  void* grown = block == nullptr ? AllocateBlock(newCapacity) : ResizeBlock(block, newCapacity);
  if (grown == nullptr) throw CMemoryException();
  block = static_cast<unsigned char*>(grown);
  capacity = newCapacity;
}

void CResponseStream::FreeBlock(void* old) { platform::HeapFree(old); }

CResponseStream& CResponseStream::AppendText(const char* text) {
  if (text != nullptr) {
    const std::size_t length = std::strlen(text);
    if (length > std::numeric_limits<std::uint32_t>::max()) throw CMemoryException();
    AppendBytes(text, static_cast<std::uint32_t>(length));
  }
  return *this;
}

unsigned char* CResponseStream::TakeBuffer() {
  if (block != nullptr) {
    const unsigned char zero = 0;
    AppendBytes(&zero, 1);
  }
  unsigned char* taken = block;
  block = nullptr;
  capacity = contentSize = writeOffset = 0;
  return taken;
}

}  // namespace tarvex
