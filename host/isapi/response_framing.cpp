#include "host/isapi/response_framing.h"

#include <array>
#include <cctype>
#include <string_view>

#include "host/http/text.h"

namespace tarvex::host {
namespace {

// The code of a status line such as "404 Not Found", "302" or "HTTP/1.1 200 OK";
// 0 when it has none that can end a request.
unsigned StatusCode(std::string_view line) {
  line = Trim(line);
  if (line.substr(0, 5) == "HTTP/") {
    const std::size_t space = line.find(' ');
    line = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
  }
  if (line.size() < 3 || (line.size() > 3 && line[3] != ' ' && line[3] != '\t')) return 0;
  unsigned code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    code = code * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return code >= 200 && code <= 599 ? code : 0;
}

bool HostOwned(std::string_view name) {
  constexpr std::array<std::string_view, 4> kOwned = {"Content-Length", "Transfer-Encoding", "Connection",
                                                      "Keep-Alive"};
  for (const std::string_view owned : kOwned)
    if (SameText(name, owned)) return true;
  return false;
}

// Header lines end in CRLF; a bare LF is taken as well. The body keeps the
// stream's storage.
void SplitStream(std::string& stream, HttpAnswer* answer) {
  std::size_t pos = 0;
  while (pos < stream.size()) {
    const std::size_t lineFeed = stream.find('\n', pos);
    const std::size_t end = lineFeed == std::string::npos ? stream.size() : lineFeed;
    std::string_view line(stream.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = lineFeed == std::string::npos ? stream.size() : lineFeed + 1;
    if (line.empty()) {
      if (lineFeed != std::string::npos) {
        stream.erase(0, pos);
        answer->body = std::move(stream);
        return;
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;  // not a header field; nothing to pass on
    const std::string_view name = Trim(line.substr(0, colon));
    if (name.empty() || HostOwned(name)) continue;
    answer->headers.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
  }
}

}  // namespace

HttpAnswer FrameAnswer(ModuleOutput output, DWORD extensionResult) {
  if (!output.wroteAnything) {
    if (extensionResult == HSE_STATUS_ERROR) {
      HttpAnswer page = StatusPage(500);
      page.fault = "the module failed the request without answering";
      return page;
    }
    return HttpAnswer{};
  }
  HttpAnswer answer;
  if (!output.headerSent) {
    answer.body = std::move(output.stream);
    return answer;
  }
  if (!output.statusLine.empty()) {
    answer.status = StatusCode(output.statusLine);
    if (answer.status == 0) {
      HttpAnswer page = StatusPage(500);
      page.fault = "the module sent the unusable status line '" + output.statusLine + "'";
      return page;
    }
  }
  SplitStream(output.stream, &answer);
  // These answers carry no body on the wire.
  if (answer.status == 204 || answer.status == 304) answer.body.clear();
  return answer;
}

}  // namespace tarvex::host
