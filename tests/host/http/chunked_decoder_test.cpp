#include "host/http/chunked_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarvex::host {
namespace {

using Result = ChunkedDecoder::Result;

constexpr ChunkedDecoder::Limits kLimits{16, 16, 10};

struct Decoded {
  Result result;
  std::string body;
  std::size_t used;
};

// The whole input at once, or one byte at a time.
Decoded Decode(const std::string& in, bool byByte, const ChunkedDecoder::Limits& limits = kLimits) {
  ChunkedDecoder decoder(limits);
  Decoded out{Result::kMore, "", 0};
  if (!byByte) {
    out.used = decoder.Decode(in, &out.body);
  } else {
    for (std::size_t i = 0; i < in.size() && decoder.result() == Result::kMore; ++i)
      out.used += decoder.Decode(std::string_view(in).substr(i, 1), &out.body);
  }
  out.result = decoder.result();
  return out;
}

TEST(ChunkedDecoder, DecodesChunksWithExtensionsAndDropsTrailers) {
  struct Case {
    const char* name;
    std::string in;
    std::string body;
  };
  const Case cases[] = {
      {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"two chunks", "2\r\nab\r\n3\r\ncde\r\n0\r\n\r\n", "abcde"},
      {"hex in either case", "a\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
      {"hex in capitals", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
      {"leading zeros", "0002\r\nab\r\n000\r\n\r\n", "ab"},
      {"data holding CRLF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n"},
      {"extensions", "2;a;b=c;d=\"e\"\r\nab\r\n0;z=1\r\n\r\n", "ab"},
      {"whitespace around ';' and '='", "2 ;\ta = b ; c\r\nab\r\n0\r\n\r\n", "ab"},
      {"escapes and obs-text in a quoted value", "2;a=\"\\\"\\\\ \t\x80\xff\"\r\nab\r\n0\r\n\r\n", "ab"},
      {"trailer fields", "2\r\nab\r\n0\r\nX-A: b\r\nHost: evil.example\r\nY:\r\n\r\n", "ab"},
      {"a trailer value with obs-text", "0\r\nX: \x80\t\xff\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    for (const bool byByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byByte ? ", byte by byte" : ", whole"));
      const Decoded decoded = Decode(c.in + "GET", byByte, {64, 64, 64});
      EXPECT_EQ(decoded.result, Result::kDone);
      EXPECT_EQ(decoded.body, c.body);
      // What follows the body is left to the next request.
      EXPECT_EQ(decoded.used, c.in.size());
    }
  }
}

TEST(ChunkedDecoder, RefusesWhatIsNoChunkedBody) {
  const char* const cases[] = {
      "\r\n",                   // no size
      ";a\r\n",                 // no size before the extension
      "g\r\n",                  // not hex
      "-1\r\n",                 // a sign
      "0x2\r\nab\r\n",          // a hex prefix
      "2 \r\nab\r\n",           // whitespace not followed by ';'
      "2\n",                    // a bare LF
      "2\r\r\n",                // a bare CR
      "2;\r\n",                 // ';' without a name
      "2;=b\r\n",               // '=' without a name
      "2;a=\r\n",               // '=' without a value
      "2;a b\r\n",              // two names without ';'
      "2;a=b c\r\n",            // two values
      "2;a=\"b\"c\r\n",         // something right after a quoted value
      "2;a=\"b\r\n",            // a CR inside quotes, as in a quote left open
      "2;a=\"b\nc\"\r\n",       // a bare LF inside quotes
      "2;a=\"b\x01\"\r\n",      // a control byte inside quotes
      "2;a=\"b\x7f\"\r\n",      // DEL inside quotes
      "2;a=\"\\\r\"\r\n",       // an escaped CR
      "2;a=\"\\\x01\"\r\n",     // an escaped control byte
      "2;a\x01\r\n",            // a control byte in a name
      "2;a=b\x01\r\n",          // a control byte in a token value
      "2;a=@\r\n",              // a separator as a token value
      "2\r\nabc\r\n",           // data longer than its size
      "2\r\nab\n0\r\n\r\n",     // data ended by a bare LF
      "0\r\nX-A: b\r\n c\r\n\r\n",  // a folded trailer line
      "0\r\n b\r\n\r\n",        // a trailer line that starts with whitespace
      "0\r\nX-A\r\n\r\n",       // no colon
      "0\r\n: b\r\n\r\n",       // no name
      "0\r\nX-A : b\r\n\r\n",   // whitespace before the colon
      "0\r\nX-A: b\n\r\n",      // a bare LF ending a trailer line
      "0\r\nX-A: b\rc\r\n\r\n", // a bare CR in a trailer value
      "0\r\nX-A: \x7f\r\n\r\n", // DEL in a trailer value
      "0\r\n\n",                // a bare LF as the last line
      "0\r\n\rX",               // a CR not followed by LF as the last line
  };
  for (const char* in : cases) {
    for (const bool byByte : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(std::string(in)) + (byByte ? ", byte by byte" : ", whole"));
      EXPECT_EQ(Decode(in, byByte).result, Result::kMalformed);
    }
  }
}

// Limits of 16 bytes for a chunk-size line and for the trailer section, and of 10 for the data.
TEST(ChunkedDecoder, HoldsEachPartToItsLimit) {
  struct Case {
    const char* name;
    std::string in;
    Result result;
  };
  const Case cases[] = {
      {"a line at its limit", "2;" + std::string(12, 'e') + "\r\nab\r\n0\r\n\r\n", Result::kDone},
      {"a line over it", "2;" + std::string(13, 'e') + "\r\nab\r\n0\r\n\r\n", Result::kLineTooLong},
      {"a quoted value over it", "2;a=\"" + std::string(20, 'q'), Result::kLineTooLong},
      {"zeros over it", std::string(17, '0'), Result::kLineTooLong},
      {"the last chunk's line over it", "0;" + std::string(13, 'e') + "\r\n\r\n", Result::kLineTooLong},
      {"extensions at it together", "1;eeee\r\na\r\n1;eeee\r\nb\r\n0;eeeee\r\n\r\n", Result::kDone},
      {"extensions over it together", "1;eeee\r\na\r\n1;eeee\r\nb\r\n0;eeeeee\r\n\r\n", Result::kLineTooLong},
      {"data at its limit", "a\r\n0123456789\r\n0\r\n\r\n", Result::kDone},
      {"a size over it", "b\r\n", Result::kBodyTooLarge},
      {"sizes over it together", "5\r\nabcde\r\n6\r\n", Result::kBodyTooLarge},
      {"a size past 64 bits", "10000000000000000a\r\n", Result::kBodyTooLarge},
      {"trailers at their limit", "0\r\nX: " + std::string(11, 't') + "\r\n\r\n", Result::kDone},
      {"trailers over it", "0\r\nX: " + std::string(12, 't') + "\r\n\r\n", Result::kTrailerTooLarge},
      {"many small trailers over it", "0\r\nA:\r\nB:\r\nC:\r\nD:\r\nE:\r\n\r\n", Result::kTrailerTooLarge},
  };
  for (const Case& c : cases) {
    for (const bool byByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byByte ? ", byte by byte" : ", whole"));
      EXPECT_EQ(Decode(c.in, byByte).result, c.result);
    }
  }
  // Sizes near 64 bits, where the body may be as large.
  constexpr ChunkedDecoder::Limits kHuge{64, 16, UINT64_MAX};
  EXPECT_EQ(Decode("ffffffffffffffff\r\n", false, kHuge).result, Result::kMore);
  EXPECT_EQ(Decode("10000000000000000\r\n", false, kHuge).result, Result::kBodyTooLarge);
  EXPECT_EQ(Decode("0\r\n\r\n", false, {16, 0, 10}).result, Result::kDone);
  EXPECT_EQ(Decode("0\r\nX:\r\n\r\n", false, {16, 0, 10}).result, Result::kTrailerTooLarge);
}

// Each byte is looked at once: a line as long as its limit, a byte at a time,
// costs no more than one pass, however it is quoted.
TEST(ChunkedDecoder, AnOpenQuoteRunsToTheLineLimitInOnePass) {
  constexpr std::size_t kLimit = 1024 * 1024;
  ChunkedDecoder decoder({kLimit, 16, 10});
  std::string body;
  ASSERT_EQ(decoder.Decode("1;a=\"", &body), 5u);
  std::size_t line = 5;
  const std::string piece(1, 'q');
  while (decoder.result() == Result::kMore && line < kLimit + 1) line += decoder.Decode(piece, &body);
  EXPECT_EQ(decoder.result(), Result::kLineTooLong);
  EXPECT_EQ(line, kLimit + 1);
  EXPECT_EQ(body, "");
}

}  // namespace
}  // namespace tarvex::host
