// HTTP clients for the end-to-end tests: curl for ordinary requests, a raw
// socket where the test needs to control the bytes and their timing.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex::host::test {

struct HttpReply {
  int status = 0;  // 0: no answer could be read
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The field's value, or none; names match without regard to case.
  std::optional<std::string> Header(std::string_view name) const;
};

// One answer off the front of `text`: status line, fields, and a chunked
// body or one of Content-Length bytes (the rest, when there is neither).
// 1xx answers before it are skipped. *rest gets what follows the answer.
std::optional<HttpReply> ParseReply(std::string_view text, std::string* rest = nullptr);

// curl -sS -i --raw with a time limit and the given arguments; the answer it
// printed, its body framed as it came, parsed here.
HttpReply Curl(const std::vector<std::string>& arguments);

// A blocking TCP connection to 127.0.0.1, from the given local address
// (any address of 127.0.0.0/8 is this machine).
class RawConnection {
 public:
  explicit RawConnection(unsigned short port, const char* from = "127.0.0.1");
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection();

  bool Connected() const { return fd_ >= 0; }
  bool Send(std::string_view data);
  // Sends each piece at once (no Nagle), and each after the server has
  // read every byte before it, so that the server gets them apart.
  bool SendApart(const std::vector<std::string>& pieces);
  // True once the server has read every byte sent so far (its receive
  // queue for this connection is empty, or its end is gone), within timeoutMs.
  bool ServerHasRead(int timeoutMs);
  // Sends `block` over and over until the server answers or closes, or
  // `limit` bytes have gone out; returns how many did.
  std::size_t Flood(std::string_view block, std::size_t limit);
  // The next whole answer, waiting up to timeoutMs for it (0: only what has arrived).
  std::optional<HttpReply> Receive(int timeoutMs);
  // Everything the server sends until it closes the connection (EOF or
  // reset) or timeoutMs pass; *closed says which.
  std::string ReceiveUntilClosed(int timeoutMs, bool* closed);
  // True when the server closes the connection (EOF or reset) within timeoutMs.
  bool ClosedByServer(int timeoutMs);
  // True when something has come to be read, or the connection has ended,
  // within timeoutMs; reads nothing.
  bool Readable(int timeoutMs);
  // Whether a send or receive has failed because the server reset the connection.
  bool WasReset() const { return reset_; }
  void Close();

 private:
  void NoteError();

  int fd_ = -1;
  unsigned short serverPort_ = 0;
  std::string pending_;
  bool reset_ = false;
};

}  // namespace tarvex::host::test
