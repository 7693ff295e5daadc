#include "tests/host/strictness_table.h"

namespace tarvex::host::test {
namespace {

std::string Get(const std::string& target, const std::string& fields = "") {
  return "GET /scripts/tarvex.dll" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

// A GET whose head is `size` bytes long, padded in one field.
std::string HeadOfSize(std::size_t size) {
  const std::string bare = Get("?echo", "X-Pad: \r\n");
  return Get("?echo", "X-Pad: " + std::string(size - bare.size(), 'p') + "\r\n");
}

std::string Times(const std::string& text, std::size_t count) {
  std::string times;
  for (std::size_t i = 0; i < count; ++i) times += text;
  return times;
}

std::vector<StrictnessRow> MakeRows() {
  const std::string smuggled = "GET /scripts/tarvex.dll?echo&smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = "POST /scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string line = "GET /scripts/tarvex.dll?echo ";
  return {
      {"a plain request", Get("?echo"), 200, false},
      // Framing read two ways.
      {"space before the colon", post + "Content-Length : 56\r\n\r\n" + smuggled, 400, true},
      {"Content-Length and Transfer-Encoding",
       post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled, 400, true},
      {"Transfer-Encoding and Content-Length",
       post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + smuggled, 400, true},
      {"two lengths", post + "Content-Length: 0\r\nContent-Length: 56\r\n\r\n" + smuggled, 400, true},
      {"a length list", post + "Content-Length: 5, 5\r\n\r\nhello", 400, true},
      {"a negative length", post + "Content-Length: -1\r\n\r\n", 400, true},
      {"a signed length", post + "Content-Length: +5\r\n\r\nhello", 400, true},
      {"a folded field", Get("?echo", "X-A: a\r\n b\r\n"), 400, true},
      {"a folded name", post + "Content-: 56\r\n Length\r\n\r\n" + smuggled, 400, true},
      {"gzip alone", post + "Transfer-Encoding: gzip\r\n\r\n" + smuggled, 400, true},
      {"chunked twice", post + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400, true},
      {"identity", post + "Transfer-Encoding: identity\r\n\r\n" + smuggled, 400, true},
      {"an unknown coding before chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501, true},
      {"codings over two fields", post + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       501, true},
      {"chunked in capitals", post + "Transfer-Encoding: Chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", 200, false},
      // Bytes that do not belong in a head.
      {"a bare CR", Get("?echo", "X-A: a\rb\r\n"), 400, true},
      {"a field ended by a bare LF", Get("?echo", "X-A: a\n"), 400, true},
      {"a request line ended by a bare LF", line + "HTTP/1.1\nHost: x\r\n\r\n", 400, true},
      {"a bare LF before the request line", "\n" + Get("?echo"), 400, true},
      {"a NUL in the target", std::string("GET /scripts/tarvex.dll?a\0b HTTP/1.1\r\nHost: x\r\n\r\n", 49), 400, true},
      {"a control byte in the target", "GET /scripts/tarvex.dll?a\x01" "b HTTP/1.1\r\nHost: x\r\n\r\n", 400, true},
      {"a NUL in a field", Get("?echo", std::string("X-A: a\0b\r\n", 10)), 400, true},
      {"a control byte in a field", Get("?echo", "X-A: a\x01" "b\r\n"), 400, true},
      // Blank lines before a request line are passed over, and count against the head's limit.
      {"an empty line before the request line", "\r\n" + Get("?echo"), 200, false},
      {"two empty lines before the request line", "\r\n\r\n" + Get("?echo"), 200, false},
      {"an empty line after a body", post + "Content-Length: 2\r\n\r\nab\r\n", 200, false},
      {"blank lines past the head's limit", Times("\r\n", kTableMaxHeader / 2) + Get("?echo"), 431, true},
      // Host.
      {"HTTP/1.1 without Host", line + "HTTP/1.1\r\n\r\n", 400, true},
      {"two Hosts", Get("?echo", "Host: y\r\n"), 400, true},
      {"an empty Host", line + "HTTP/1.1\r\nHost:\r\n\r\n", 400, true},
      {"a Host with a space", line + "HTTP/1.1\r\nHost: a b\r\n\r\n", 400, true},
      {"a Host with a bad port", line + "HTTP/1.1\r\nHost: a:b\r\n\r\n", 400, true},
      {"a Host with a path", line + "HTTP/1.1\r\nHost: a/b\r\n\r\n", 400, true},
      {"an IPv6 Host", line + "HTTP/1.1\r\nHost: [::1]:80\r\n\r\n", 200, false},
      {"HTTP/1.0 without Host", line + "HTTP/1.0\r\n\r\n", 200, true},
      // The target.
      {"an encoded slash", Get("/..%2f..%2fetc%2fpasswd?echo"), 400, true},
      {"an encoded slash in capitals", Get("/a%2Fb?echo"), 400, true},
      {"an encoded NUL", Get("/a%00b?echo"), 400, true},
      {"an absolute target", "GET http://x/scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\n\r\n", 200, false},
      {"an absolute https target in capitals", "GET HTTPS://X:81/scripts/tarvex.dll?echo HTTP/1.1\r\nHost: y\r\n\r\n",
       200, false},
      {"an absolute target with user information",
       "GET http://u@x/scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\n\r\n", 400, true},
      {"an absolute target of another scheme", "GET ftp://x/scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\n\r\n",
       400, true},
      {"an absolute target without a host", "GET http:///scripts/tarvex.dll?echo HTTP/1.1\r\nHost: x\r\n\r\n", 400,
       true},
      {"an absolute target without Host", "GET http://x/scripts/tarvex.dll?echo HTTP/1.1\r\n\r\n", 400, true},
      {"an asterisk target", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 400, true},
      // The version: a later HTTP/1 is read as HTTP/1.1, another major version is not read.
      {"HTTP/1.2", line + "HTTP/1.2\r\nHost: x\r\n\r\n", 200, false},
      {"HTTP/1.9", line + "HTTP/1.9\r\nHost: x\r\n\r\n", 200, false},
      {"HTTP/1.10", line + "HTTP/1.10\r\nHost: x\r\n\r\n", 400, true},
      {"HTTP/2.0", line + "HTTP/2.0\r\nHost: x\r\n\r\n", 400, true},
      {"HTTP/1.0 keep-alive", line + "HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, false},
      // HTTP/1.0 with a transfer coding: answered, then the connection ends.
      {"HTTP/1.0 with a chunked body",
       "POST /scripts/tarvex.dll?echo HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", 200, true},
      {"HTTP/1.0 keep-alive with a chunked body",
       "POST /scripts/tarvex.dll?echo HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\nab\r\n0\r\n\r\n",
       200, true},
      // Chunk-size lines.
      {"a chunk extension", chunked + "2;name=value;x\r\nab\r\n0;last\r\n\r\n", 200, false},
      {"a quoted chunk extension", chunked + "2;a=\"b \\\" c\\\\\"\r\nab\r\n0\r\n\r\n", 200, false},
      {"whitespace around an extension's parts", chunked + "2 ; a = b\t;c\r\nab\r\n0\r\n\r\n", 200, false},
      {"a bare LF in a quoted extension", chunked + "2;a=\"b\nc\"\r\nab\r\n0\r\n\r\n", 400, true},
      {"a CR in a quoted extension", chunked + "2;a=\"b\rc\"\r\nab\r\n0\r\n\r\n", 400, true},
      {"a control byte in a quoted extension", chunked + "2;a=\"b\x01" "c\"\r\nab\r\n0\r\n\r\n", 400, true},
      {"a quoted extension across lines", chunked + "2;a=\"b\r\nab\r\n0\r\n\r\n\"\r\n" + smuggled, 400, true},
      {"an escaped control byte in a quoted extension", chunked + "2;a=\"\\\x01\"\r\nab\r\n0\r\n\r\n", 400, true},
      {"an extension without a name", chunked + "2;=b\r\nab\r\n0\r\n\r\n", 400, true},
      {"an extension without a value", chunked + "2;a=\r\nab\r\n0\r\n\r\n", 400, true},
      {"whitespace after a chunk size", chunked + "2 \r\nab\r\n0\r\n\r\n", 400, true},
      {"a chunk-size line ended by a bare LF", chunked + "2\nab\r\n0\r\n\r\n", 400, true},
      {"no chunk size", chunked + "\r\nab\r\n0\r\n\r\n", 400, true},
      {"a hex prefix", chunked + "0x2\r\nab\r\n0\r\n\r\n", 400, true},
      {"a chunk longer than its size", chunked + "2\r\nabc\r\n0\r\n\r\n" + smuggled, 400, true},
      {"a chunk-size line over the limit", chunked + "2;" + std::string(kTableMaxChunkLine, 'e') + "\r\nab\r\n0\r\n\r\n",
       413, true},
      {"chunk extensions over the line's limit together",
       chunked + Times("1;" + std::string(kTableMaxChunkLine / 2, 'e') + "\r\nx\r\n", 3) + "0\r\n\r\n", 413, true},
      {"a chunk size past the body's limit", chunked + "3e9\r\n" + std::string(1001, 'a') + "\r\n0\r\n\r\n", 413, true},
      {"a chunk size past 64 bits", chunked + "10000000000000002\r\nab\r\n0\r\n\r\n", 413, true},
      // Trailer fields: checked like a head's, then dropped.
      {"a trailer field", chunked + "2\r\nab\r\n0\r\nX-Trailer: a\r\n\r\n", 200, false},
      {"a trailer Host", chunked + "2\r\nab\r\n0\r\nHost: evil.example\r\n\r\n", 200, false},
      {"a folded trailer field", chunked + "0\r\nX-Trailer: a\r\n b\r\n\r\n" + smuggled, 400, true},
      {"a trailer line without a colon", chunked + "0\r\nX-Trailer\r\n\r\n", 400, true},
      {"a trailer name with a space", chunked + "0\r\nX-Trailer : a\r\n\r\n", 400, true},
      {"a bare LF in a trailer field", chunked + "0\r\nX-Trailer: a\n\r\n", 400, true},
      {"a control byte in a trailer field", chunked + "0\r\nX-Trailer: a\x01\r\n\r\n", 400, true},
      {"trailer fields over the limit",
       chunked + "0\r\nX-Trailer: " + std::string(kTableMaxTrailer, 't') + "\r\n\r\n", 431, true},
      // Limits and expectations.
      {"a head at the limit", HeadOfSize(kTableMaxHeader), 200, false},
      {"a head over the limit", HeadOfSize(kTableMaxHeader + 1), 431, true},
      {"a long field over the limit", Get("?echo", "X-Large: " + std::string(5000, 'h') + "\r\n"), 431, true},
      {"a length over the limit", post + "Content-Length: 1001\r\n\r\n", 413, true},
      {"an unknown expectation", post + "Expect: something\r\nContent-Length: 2\r\n\r\nab", 417, true},
  };
}

}  // namespace

std::vector<std::string> TableOptions() {
  return {"--max-body",       std::to_string(kTableMaxBody),      "--max-header",  std::to_string(kTableMaxHeader),
          "--max-chunk-line", std::to_string(kTableMaxChunkLine), "--max-trailer", std::to_string(kTableMaxTrailer)};
}

const std::vector<StrictnessRow>& StrictnessRows() {
  static const std::vector<StrictnessRow> rows = MakeRows();
  return rows;
}

bool RefusedWhileRead(const StrictnessRow& row) {
  return row.status == 400 || row.status == 413 || row.status == 431 || row.status == 501;
}

}  // namespace tarvex::host::test
