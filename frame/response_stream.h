// The response stream buffers one request's answer: header text up to the
// context's endOfHeaders, then the body. It grows linearly, in whole steps.
#pragma once
#include <cstdint>

namespace tarvex {

class CResponseStream {
 public:
  static constexpr std::uint32_t kDefaultGrowStep = 4096;

  explicit CResponseStream(std::uint32_t growStep) noexcept;
  CResponseStream(const CResponseStream&) = delete;
  CResponseStream& operator=(const CResponseStream&) = delete;

  virtual void AbandonStream();
  virtual void DropBuffer();
  virtual void StartStream();
  virtual void Rewind();
  virtual void AppendBytes(const void* data, std::uint32_t count);
  virtual void* AllocateBlock(std::uint32_t size);
  virtual void* ResizeBlock(void* block, std::uint32_t size);
  virtual void* CopyBlock(void* target, const void* source, std::uint32_t count);
  virtual void EnsureCapacity(std::uint32_t length);
  virtual void FreeBlock(void* block);
  virtual ~CResponseStream();

  // Appends the text before its NUL; a null text appends nothing.
  CResponseStream& AppendText(const char* text);
  // Appends one zero byte behind the content and hands the block over (null
  // when nothing was ever written); the stream is left empty. Read
  // contentSize before calling: the block holds that many bytes and the zero.
  unsigned char* TakeBuffer();

  std::uint32_t contentSize = 0;
  std::uint32_t growStep;
  std::uint32_t writeOffset = 0;
  std::uint32_t capacity = 0;
  unsigned char* block = nullptr;
};

}  // namespace tarvex
