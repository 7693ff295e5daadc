/*
 * Checks the growing byte buffer that responses are written into: how it grows, hands over its
 * block, starts again and fails. Appends go to writeOffset, and when capacity is too small the
 * stream gets memory through AllocateBlock the first time and ResizeBlock later. WatchedStream
 * overrides both calls to count or refuse them, and the tests compare those counts with the
 * stream's own fields. TakeBuffer gives the block away and leaves a usable stream, Rewind keeps
 * the block, and DropBuffer leaves a stream that cannot grow again.
 */
#include "frame/response_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/exceptions.h"

namespace tarvex {
namespace {

// Counts the heap calls and can refuse them, to see growth as it happens.
class WatchedStream : public CResponseStream {
 public:
  WatchedStream() : CResponseStream(kDefaultGrowStep) {}
  void* AllocateBlock(std::uint32_t size) override {
    // Counted before the refusal, so a refused attempt shows in the counters too.
    ++allocations;
    lastSize = size;
    return refuse ? nullptr : CResponseStream::AllocateBlock(size);
  }
  void* ResizeBlock(void* old, std::uint32_t size) override {
    ++resizes;
    lastSize = size;
    // A refused resize returns null and leaves the old block allocated, as realloc does, so the
    // stream still owns its earlier content.
    return refuse ? nullptr : CResponseStream::ResizeBlock(old, size);
  }
  int allocations = 0;
  int resizes = 0;
  std::uint32_t lastSize = 0;
  bool refuse = false;
};

// Takes the length from contentSize, since the content has no zero byte at its end until
// TakeBuffer adds one.
std::string Content(const CResponseStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.block), stream.contentSize);
}

TEST(ResponseStream, GrowsInWholeStepsOfFourKilobytes) {
  struct Case {
    std::uint32_t firstAppend;
    std::uint32_t secondAppend;
    std::uint32_t capacity;
  };
  // The capacity is the content size rounded up to a multiple of 4096: 4000 + 8000 = 12000 gives
  // 12288. An exact fit stays as it is, so 4096 bytes need one step and the next byte brings the
  // second.
  const Case cases[] = {
      {1, 0, 4096},     {25, 0, 4096},      {4096, 0, 4096}, {4097, 0, 8192},
      {4096, 1, 8192},  {4096, 8192, 12288}, {4000, 8000, 12288}, {12289, 0, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstAppend) + " then " + std::to_string(c.secondAppend));
    WatchedStream stream;
    const std::string first(c.firstAppend, 'a');
    const std::string second(c.secondAppend, 'b');
    stream.AppendBytes(first.data(), c.firstAppend);
    stream.AppendBytes(second.data(), c.secondAppend);
    EXPECT_EQ(stream.capacity, c.capacity);
    EXPECT_EQ(stream.contentSize, c.firstAppend + c.secondAppend);
    EXPECT_EQ(stream.writeOffset, stream.contentSize);
    EXPECT_EQ(Content(stream), first + second);
    // Each growth is one allocation or resize, never a doubling series.
    EXPECT_LE(stream.allocations + stream.resizes, 2);
  }
}

TEST(ResponseStream, EmptyAppendsTouchNothing) {
  WatchedStream stream;
  stream.AppendBytes(nullptr, 0);
  stream.AppendText(nullptr);
  stream.AppendText("");
  EXPECT_EQ(stream.allocations, 0);
  EXPECT_EQ(stream.block, nullptr);
  EXPECT_EQ(stream.contentSize, 0u);
  // With nothing written there is no block to hand over; TakeBuffer returns null rather than
  // allocating one for the zero byte alone.
  EXPECT_EQ(stream.TakeBuffer(), nullptr);
  EXPECT_EQ(stream.allocations, 0);
}

TEST(ResponseStream, AppendTextChains) {
  CResponseStream stream(CResponseStream::kDefaultGrowStep);
  stream.AppendText("ab").AppendText("cd");
  EXPECT_EQ(Content(stream), "abcd");
}

TEST(ResponseStream, TakeBufferEndsContentWithOneZeroByte) {
  struct Case {
    std::uint32_t length;
    std::uint32_t capacityBeforeTake;
    std::uint32_t resizes;  // growth needed for the zero byte
  };
  // The zero byte needs a place after the content. 4095 bytes leave one free in the first step,
  // while 4096 and 8192 fill their blocks and force one resize.
  const Case cases[] = {{5, 4096, 0}, {4095, 4096, 0}, {4096, 4096, 1}, {8192, 8192, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WatchedStream stream;
    const std::string text(c.length, 'x');
    stream.AppendBytes(text.data(), c.length);
    EXPECT_EQ(stream.capacity, c.capacityBeforeTake);
    // Read before the call, because TakeBuffer sets contentSize back to 0 and the size would be
    // lost. The zero byte is not part of it.
    const std::uint32_t size = stream.contentSize;
    unsigned char* block = stream.TakeBuffer();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, c.length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), text);
    EXPECT_EQ(block[size], 0);
    EXPECT_EQ(stream.resizes, static_cast<int>(c.resizes));
    EXPECT_EQ(stream.block, nullptr);
    EXPECT_EQ(stream.capacity, 0u);
    EXPECT_EQ(stream.contentSize, 0u);
    EXPECT_EQ(stream.writeOffset, 0u);
    // The block now belongs to the caller, who gives it back through FreeBlock; the stream itself
    // no longer refers to it.
    stream.FreeBlock(block);

    // Empty and usable again, with the same step.
    stream.AppendText("again");
    EXPECT_EQ(stream.capacity, 4096u);
    EXPECT_EQ(Content(stream), "again");
  }
}

TEST(ResponseStream, RewindKeepsTheBlockAndOverwritesFromTheStart) {
  WatchedStream stream;
  stream.AppendText("first content");
  unsigned char* block = stream.block;
  stream.Rewind();
  EXPECT_EQ(stream.contentSize, 0u);
  EXPECT_EQ(stream.writeOffset, 0u);
  EXPECT_EQ(stream.capacity, 4096u);
  // Shorter than the first text, so a stale content size would let the end of "first content" show
  // through.
  stream.AppendText("second");
  EXPECT_EQ(stream.block, block);
  EXPECT_EQ(Content(stream), "second");
  EXPECT_EQ(stream.allocations, 1);
}

TEST(ResponseStream, AfterDropBufferEveryAppendFails) {
  for (bool hadBlock : {false, true}) {
    SCOPED_TRACE(hadBlock ? "with a block" : "without a block");
    CResponseStream stream(CResponseStream::kDefaultGrowStep);
    if (hadBlock) stream.AppendText("x");
    stream.DropBuffer();
    EXPECT_EQ(stream.block, nullptr);
    // A step of 0 is what keeps the stream from growing again. TakeBuffer, in contrast, leaves the
    // step alone, and its stream can be filled anew.
    EXPECT_EQ(stream.growStep, 0u);
    EXPECT_THROW(stream.AppendText("y"), CMemoryException);
    stream.AppendBytes(nullptr, 0);  // nothing to grow for
  }
}

TEST(ResponseStream, AbandonStreamDropsTheBuffer) {
  CResponseStream stream(CResponseStream::kDefaultGrowStep);
  stream.AppendText("x");
  stream.AbandonStream();
  EXPECT_EQ(stream.block, nullptr);
  EXPECT_THROW(stream.AppendText("y"), CMemoryException);
}

TEST(ResponseStream, RefusedGrowthKeepsEarlierContent) {
  WatchedStream stream;
  stream.AppendText("kept");
  stream.refuse = true;
  // 4 + 5000 bytes exceed the first step, so this append has to go through ResizeBlock, which now
  // refuses.
  const std::string big(5000, 'z');
  EXPECT_THROW(stream.AppendText(big.c_str()), CMemoryException);
  EXPECT_EQ(stream.capacity, 4096u);
  EXPECT_EQ(Content(stream), "kept");
  EXPECT_EQ(stream.writeOffset, 4u);

  // The same refusal on the first allocation, where there is no earlier block to fall back on; the
  // fields must stay as in a new stream.
  WatchedStream fresh;
  fresh.refuse = true;
  EXPECT_THROW(fresh.AppendText("a"), CMemoryException);
  EXPECT_EQ(fresh.block, nullptr);
  EXPECT_EQ(fresh.capacity, 0u);
  EXPECT_EQ(fresh.contentSize, 0u);
}

TEST(ResponseStream, GrowthPastFourGigabytesFailsCleanly) {
  WatchedStream stream;
  stream.AppendText("abc");
  // Should the stream ask for memory after all, the request is refused here instead of reaching
  // the heap.
  stream.refuse = true;
  // In 32 bits, 3 + 0xFFFFFFFF wraps around to 2, which would seem to fit the 4096 bytes at hand.
  // The overflow has to be noticed before any copying, as the source holds far fewer bytes than
  // the length claims.
  EXPECT_THROW(stream.AppendBytes("x", 0xFFFFFFFFu), CMemoryException);
  // No resize was tried, so the failure came from the size check and not from the refusal.
  EXPECT_EQ(stream.resizes, 0);
  EXPECT_EQ(Content(stream), "abc");
}

}  // namespace
}  // namespace tarvex
