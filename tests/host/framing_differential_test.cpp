// The framing differential sends the same raw requests, a seeded table of
// several hundred, to tarvex-host and to Node's HTTP server (whose parser is
// llhttp) on loopback. For each, the number of answers, their status classes
// and whether the connection goes on must agree, except in the rows that
// name the RFC section that decides their difference. Node is a reference,
// not the truth: where it is the one that departs from the RFC, the row
// says so. The host's own limits are not part of it; they are tested
// against the host alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/host/http_client.h"
#include "tests/host/strictness_table.h"

namespace tarvex::host::test {
namespace {

constexpr std::size_t kMaxHeader = 16 * 1024;  // the same for both; Node's own default

struct Row {
  std::string name;
  std::string request;
  // Why the two may answer differently, and the RFC section that decides;
  // empty where they must agree.
  std::string disagreement;
  // A row written by hand must differ where it says why: a reason that no
  // longer holds is dropped, not kept.
  bool byHand = false;
};

// What a client sees: the answers to the request (their status classes),
// and whether the connection went on to answer a request sent after it.
struct Observation {
  std::vector<int> classes;
  bool closes = false;
  bool waiting = false;  // neither an answer to the next request nor the end came

  bool operator==(const Observation& other) const {
    return classes == other.classes && closes == other.closes && waiting == other.waiting;
  }
  std::string Text() const {
    std::string text;
    for (const int c : classes) text += std::to_string(c) + "xx ";
    if (classes.empty()) text += "no answer ";
    return text + (waiting ? "and waits" : closes ? "and closes" : "and goes on");
  }
};

// Sent once the server has read the request: answered only if the
// connection went on after it. It asks for the end of the connection, so
// that the end comes as an event rather than after a pause.
const std::string kNext = "GET /scripts/tarvex.dll?echo&next-request HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

Observation Observe(unsigned short port, const std::string& request) {
  Observation seen;
  RawConnection client(port);
  // A server that refused the request before reading all of it may be gone
  // already; what it answered still counts.
  if (client.Connected() && client.SendApart({request})) client.Send(kNext);
  bool closed = false;
  std::string rest = client.ReceiveUntilClosed(3000, &closed);
  bool nextAnswered = false;
  while (std::optional<HttpReply> reply = ParseReply(rest, &rest)) {
    if (reply->body.find("next-request") != std::string::npos) {
      nextAnswered = true;
      break;
    }
    seen.classes.push_back(reply->status / 100);
  }
  seen.closes = !nextAnswered;
  seen.waiting = !nextAnswered && !closed;
  return seen;
}

// --- The seeded table -------------------------------------------------------

// A request as lines, each with its own line end, and what follows the head.
struct Parts {
  std::vector<std::string> lines;  // the request line first, then the field lines
  std::string body;

  std::string Render() const {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text + "\r\n" + body;
  }
};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

  std::string Text(std::size_t maxLength, const std::string& alphabet) {
    std::string text;
    for (std::size_t n = Below(maxLength + 1); n > 0; --n) text += alphabet[Below(alphabet.size())];
    return text;
  }
  std::string Value() {
    return Text(30, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ;=,/:.-_()\"'");
  }
  std::string Bytes(std::size_t maxLength) {
    std::string bytes;
    for (std::size_t n = Below(maxLength + 1); n > 0; --n) bytes += static_cast<char>(Below(256));
    return bytes;
  }

  // Some of the fields clients send, at least one, in any order.
  std::vector<std::string> Fields(std::size_t most) {
    static const std::vector<std::string> names = {"Accept", "User-Agent", "X-Test", "Cookie", "Accept-Language",
                                                   "Cache-Control", "X-Forwarded-For", "Referer", "X-Empty"};
    std::vector<std::string> fields;
    for (std::size_t n = Below(most) + 1; n > 0; --n) {
      const std::string& name = Pick(names);
      fields.push_back(name + ":" + (Below(4) == 0 ? "" : " ") + (name == "X-Empty" ? "" : Value()) + "\r\n");
    }
    return fields;
  }

  Parts Get() {
    const bool old = Below(4) == 0;
    Parts parts;
    parts.lines.push_back("GET /scripts/tarvex.dll?echo&n=" + std::to_string(Below(1000)) +
                          (old ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n"));
    if (!old || Below(2) == 0) parts.lines.push_back("Host: 127.0.0.1\r\n");
    for (const std::string& field : Fields(6)) parts.lines.push_back(field);
    if (Below(3) == 0) parts.lines.push_back(old ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
    return parts;
  }

  Parts PostWithLength() {
    Parts parts = Post();
    parts.body = Bytes(300);
    parts.lines.push_back("Content-Length: " + std::to_string(parts.body.size()) + "\r\n");
    return parts;
  }

  Parts PostChunked() {
    Parts parts = Post();
    parts.lines.push_back("Transfer-Encoding: chunked\r\n");
    for (std::size_t n = Below(4); n > 0; --n) {
      const std::string data = Bytes(100) + "x";
      char size[32];
      std::snprintf(size, sizeof size, Below(2) == 0 ? "%zx" : "%zX", data.size());
      parts.body += size + Extensions() + "\r\n" + data + "\r\n";
    }
    parts.body += "0" + Extensions() + "\r\n";
    for (const std::string& field : Fields(2)) parts.body += field;
    parts.body += "\r\n";
    return parts;
  }

  std::string Extensions() {
    std::string extensions;
    for (std::size_t n = Below(3) == 0 ? Below(3) + 1 : 0; n > 0; --n) {
      extensions += ";" + Text(6, "abcdefghijklmnopqrstuvwxyz") + "x";
      switch (Below(4)) {
        case 0:
          extensions += "=" + Text(6, "abcdefghijklmnopqrstuvwxyz0123456789") + "v";
          break;
        case 1:
          // With an escaped quote or backslash inside.
          extensions += "=\"" + Text(4, "abc def") + (Below(2) == 0 ? "\\\"" : "\\\\") + Text(4, "abc def") + "\"";
          break;
        default:
          break;
      }
    }
    return extensions;
  }

  Parts Any() {
    switch (Below(3)) {
      case 0:
        return Get();
      case 1:
        return PostWithLength();
      default:
        return PostChunked();
    }
  }

 private:
  Parts Post() {
    Parts parts;
    parts.lines.push_back("POST /scripts/tarvex.dll?echo&n=" + std::to_string(Below(1000)) + " HTTP/1.1\r\n");
    parts.lines.push_back("Host: 127.0.0.1\r\n");
    for (const std::string& field : Fields(4)) parts.lines.push_back(field);
    return parts;
  }

  std::mt19937 random_;
};

// Why the two differ, where it is so for more than one row.
constexpr const char* kBareLfFirst =
    "RFC 9112 §2.2: a recipient MAY take a bare LF for a line end; the host takes only CRLF, before the request "
    "line too, while Node passes a bare LF over there (and refuses it elsewhere)";
constexpr const char* kLaterMinor =
    "RFC 9110 §2.5: a later minor version of HTTP/1 is to be processed as HTTP/1.1, the highest the recipient "
    "knows, as the host does; Node refuses it, wrongly";
constexpr const char* kHttp10Coding =
    "RFC 9112 §6.1: after an HTTP/1.0 request with Transfer-Encoding the server MUST close the connection, as "
    "the host does; Node keeps it open, wrongly";
constexpr const char* kUnknownCoding =
    "RFC 9112 §6.1: a server that receives a transfer coding it does not understand SHOULD answer 501, as the "
    "host does; Node reads the body as chunked and hands it on still coded";
constexpr const char* kInvalidHost =
    "RFC 9112 §3.2: a server MUST answer 400 to a request with more than one Host line or an invalid Host "
    "value, as the host does; Node takes it, wrongly";
constexpr const char* kEncodedSeparator =
    "RFC 3986 §2.2: an encoded '/' is not the '/' between steps; the host refuses it (and an encoded NUL) "
    "rather than let the decoded path say what the client's did not, while Node leaves paths to its application";
constexpr const char* kEmptyExtension =
    "RFC 9112 §7.1.1: an extension is a token, with a token or quoted value after '='; Node takes an empty "
    "name or value, leniently";

// A way of spoiling a request, and why the two may differ on it (empty: they must not).
struct Mutation {
  const char* name;
  std::string (*apply)(Generator&);
  const char* disagreement;
};

std::size_t FieldLine(Generator& g, const Parts& parts) { return 1 + g.Below(parts.lines.size() - 1); }

const Mutation kMutations[] = {
    {"a control byte in a field value",
     [](Generator& g) {
       Parts p = g.Get();
       std::string& line = p.lines[FieldLine(g, p)];
       const char controls[] = "\x01\x02\x08\x0b\x0c\x1b\x1f\x7f";
       line.insert(line.find(':') + 1, 1, controls[g.Below(sizeof controls - 1)]);
       return p.Render();
     },
     ""},
    {"a bare CR in a field value",
     [](Generator& g) {
       Parts p = g.Get();
       std::string& line = p.lines[FieldLine(g, p)];
       line.insert(line.find(':') + 1, "a\rb");
       return p.Render();
     },
     ""},
    {"a bare LF ending a line",
     [](Generator& g) {
       Parts p = g.Get();
       std::string& line = p.lines[g.Below(p.lines.size())];
       line.replace(line.size() - 2, 2, "\n");
       return p.Render();
     },
     ""},
    {"a folded field line",
     [](Generator& g) {
       Parts p = g.Get();
       p.lines.insert(p.lines.begin() + static_cast<long>(FieldLine(g, p)) + 1, (g.Below(2) == 0 ? " " : "\t") +
                                                                                     g.Value() + "x\r\n");
       return p.Render();
     },
     ""},
    {"whitespace before a colon",
     [](Generator& g) {
       Parts p = g.Any();
       std::string& line = p.lines[FieldLine(g, p)];
       line.insert(line.find(':'), g.Below(2) == 0 ? " " : "\t");
       return p.Render();
     },
     ""},
    {"a separator in a field name",
     [](Generator& g) {
       Parts p = g.Get();
       std::string& line = p.lines[FieldLine(g, p)];
       const std::string separators = "()<>@,;\\\"/[]?={}";
       line.insert(line.find(':') == 0 ? 0 : g.Below(line.find(':')), 1, separators[g.Below(separators.size())]);
       return p.Render();
     },
     ""},
    {"a field line without a colon",
     [](Generator& g) {
       Parts p = g.Get();
       p.lines.push_back("X-No-Colon " + g.Value() + "\r\n");
       return p.Render();
     },
     ""},
    {"a NUL or control byte in the target",
     [](Generator& g) {
       Parts p = g.Get();
       p.lines[0].insert(5 + g.Below(18), 1, g.Below(2) == 0 ? '\0' : '\x7f');
       return p.Render();
     },
     ""},
    {"two lengths that differ",
     [](Generator& g) {
       Parts p = g.PostWithLength();
       p.lines.push_back("Content-Length: " + std::to_string(p.body.size() + 1 + g.Below(50)) + "\r\n");
       return p.Render() + "x";
     },
     ""},
    {"a length that is not digits",
     [](Generator& g) {
       Parts p = g.PostWithLength();
       const std::string& line = p.lines.back();
       const std::vector<std::string> spoilt = {"+", "-", "0x", " 1 2", "1e1", ","};
       p.lines.back() = line.substr(0, 16) + g.Pick(spoilt) + line.substr(16);
       return p.Render();
     },
     ""},
    {"a length beside chunked",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.lines.insert(p.lines.begin() + 1 + static_cast<long>(g.Below(p.lines.size() - 1)), "Content-Length: 3\r\n");
       return p.Render();
     },
     ""},
    {"a coding other than chunked last",
     [](Generator& g) {
       Parts p = g.PostChunked();
       const std::vector<std::string> codings = {"chunked, gzip", "identity", "chunked, chunked", "gzip",
                                                 "chunked, identity"};
       p.lines.back() = "Transfer-Encoding: " + g.Pick(codings) + "\r\n";
       return p.Render();
     },
     ""},
    {"an unknown coding before chunked",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.lines.back() = "Transfer-Encoding: " + std::string(g.Below(2) == 0 ? "gzip" : "x-custom") + ", chunked\r\n";
       return p.Render();
     },
     kUnknownCoding},
    {"a chunk size that is not hex",
     [](Generator& g) {
       Parts p = g.PostChunked();
       const std::vector<std::string> sizes = {"g", "-1", "0x1", "+1", "1.5", ""};
       p.body.insert(0, g.Pick(sizes));
       return p.Render();
     },
     ""},
    {"whitespace after a chunk size",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.body.insert(p.body.find("\r\n"), g.Below(2) == 0 ? " " : "\t");
       return p.Render();
     },
     ""},
    {"a chunk-size line ended by a bare LF",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.body.erase(p.body.find("\r\n"), 1);
       return p.Render();
     },
     ""},
    {"chunk data longer than its size",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.body.insert(0, "1\r\nab\r\n");
       return p.Render();
     },
     ""},
    {"a control byte in a quoted extension",
     [](Generator& g) {
       Parts p = g.PostChunked();
       const std::vector<std::string> bytes = {"\n", "\r", "\x01", "\x7f", "\r\n"};
       p.body.insert(p.body.find("\r\n"), ";q=\"a" + g.Pick(bytes) + "b\"");
       return p.Render();
     },
     ""},
    {"a folded trailer field",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.body.insert(p.body.size() - 2, "X-Trailer: a\r\n b\r\n");
       return p.Render();
     },
     ""},
    {"a trailer line without a colon",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.body.insert(p.body.size() - 2, "X-Trailer " + g.Value() + "\r\n");
       return p.Render();
     },
     ""},
    {"blank lines before the request line",
     [](Generator& g) {
       std::string blank;
       for (std::size_t n = g.Below(3) + 1; n > 0; --n) blank += "\r\n";
       return blank + g.Any().Render();
     },
     ""},
    {"a bare LF before the request line", [](Generator& g) { return "\n" + g.Any().Render(); }, kBareLfFirst},
    {"requests sent together",
     [](Generator& g) {
       std::string together;
       for (std::size_t n = g.Below(3) + 2; n > 0; --n) {
         Parts p = g.Any();
         // A request that ends the connection goes last.
         p.lines.erase(std::remove(p.lines.begin(), p.lines.end(), "Connection: close\r\n"), p.lines.end());
         if (p.lines[0].find("HTTP/1.0") != std::string::npos) p.lines[0].replace(p.lines[0].size() - 5, 3, "1.1");
         if (std::find(p.lines.begin(), p.lines.end(), "Host: 127.0.0.1\r\n") == p.lines.end())
           p.lines.push_back("Host: 127.0.0.1\r\n");
         together += p.Render();
       }
       return together;
     },
     ""},
    {"an absolute target",
     [](Generator& g) {
       Parts p = g.Any();
       p.lines[0].insert(p.lines[0].find(' ') + 1, g.Below(2) == 0 ? "http://127.0.0.1" : "HTTP://example.org:80");
       return p.Render();
     },
     ""},
    {"a later HTTP/1 version",
     [](Generator& g) {
       Parts p = g.Any();
       p.lines[0][p.lines[0].size() - 3] = static_cast<char>('2' + g.Below(8));
       return p.Render();
     },
     kLaterMinor},
    {"HTTP/1.0 with a chunked body",
     [](Generator& g) {
       Parts p = g.PostChunked();
       p.lines[0].replace(p.lines[0].size() - 5, 3, "1.0");
       if (g.Below(2) == 0) p.lines.push_back("Connection: keep-alive\r\n");
       return p.Render();
     },
     kHttp10Coding},
    {"a method the host does not know",
     [](Generator& g) {
       Parts p = g.Get();
       const std::vector<std::string> methods = {"FOO", "get", "BREW", "M-SEARCH2", "Get"};
       p.lines[0].replace(0, 3, g.Pick(methods));
       return p.Render();
     },
     "RFC 9110 §9.1 and §16.1: methods are an open set of tokens; the host hands any method to "
     "the module, which decides, while Node's parser knows a fixed list and refuses the rest with 400"},
};

// The host's verdicts on the strictness table, where Node's differ; the
// rows about the host's own limits are left out.
const std::map<std::string, std::string>& TableDisagreements() {
  static const std::map<std::string, std::string> reasons = {
      {"two Hosts", kInvalidHost},
      {"an empty Host", kInvalidHost},
      {"a Host with a space", kInvalidHost},
      {"a Host with a bad port", kInvalidHost},
      {"a Host with a path", kInvalidHost},
      {"an unknown coding before chunked", kUnknownCoding},
      {"codings over two fields", kUnknownCoding},
      {"a bare LF before the request line", kBareLfFirst},
      {"HTTP/1.2", kLaterMinor},
      {"HTTP/1.9", kLaterMinor},
      {"HTTP/1.0 keep-alive with a chunked body", kHttp10Coding},
      {"an encoded slash", kEncodedSeparator},
      {"an encoded slash in capitals", kEncodedSeparator},
      {"an encoded NUL", kEncodedSeparator},
      {"an extension without a name", kEmptyExtension},
      {"an extension without a value", kEmptyExtension},
      {"whitespace around an extension's parts",
       "RFC 9112 §7.1.1: an extension may have whitespace (BWS) around ';' and '=', which a recipient must "
       "parse, as the host does; Node refuses it, wrongly"},
      {"an unknown expectation",
       "RFC 9110 §10.1.1 and RFC 9112 §9.6: answering 417 before the body, the host does not read the body and "
       "closes, while Node reads the body past it and goes on; both are allowed"},
      {"an asterisk target",
       "RFC 9112 §3.2.4: the asterisk form asks about the server as a whole; the host answers only its module's "
       "URL and refuses it, while Node hands it to its application"},
      {"an absolute target without a host",
       "RFC 9110 §4.2.1: an http URI with an empty host MUST be rejected as invalid, as the host does; Node hands "
       "the target on unread, wrongly"},
      {"an absolute target with user information",
       "RFC 9110 §4.2.4: user information in an http URI SHOULD be treated as an error, as the host does; Node "
       "hands the target on unread"},
      {"an absolute target of another scheme",
       "RFC 9112 §3.2.2: the absolute form names the resource by its URI, and the host serves http and https "
       "alone; Node hands the target on unread"},
      {"HTTP/2.0",
       "RFC 9110 §2.5 and §6.2: the host reads HTTP/1 alone and refuses another major version (505 would do "
       "too); Node reads HTTP/2.0 as HTTP/1, wrongly"},
  };
  return reasons;
}

std::vector<Row> Table() {
  std::vector<Row> rows;
  Generator g(16);
  for (int i = 0; i < 60; ++i) rows.push_back({"a GET", g.Get().Render(), ""});
  for (int i = 0; i < 50; ++i) rows.push_back({"a POST with a length", g.PostWithLength().Render(), ""});
  for (int i = 0; i < 50; ++i) rows.push_back({"a chunked POST", g.PostChunked().Render(), ""});
  for (const Mutation& mutation : kMutations)
    for (int i = 0; i < 10; ++i) rows.push_back({mutation.name, mutation.apply(g), mutation.disagreement});
  for (const StrictnessRow& row : StrictnessRows()) {
    if (row.name.find("limit") != std::string::npos) continue;
    const auto reason = TableDisagreements().find(row.name);
    rows.push_back(
        {"table: " + row.name, row.request, reason == TableDisagreements().end() ? "" : reason->second, true});
  }
  return rows;
}

std::string NodeProgram() {
  const char* node = std::getenv("TARVEX_NODE");
  return node != nullptr ? node : "";
}

TEST(FramingDifferential, TarvexHostAndNodeFrameEveryRequestAlike) {
  if (NodeProgram().empty()) GTEST_SKIP() << "node is not installed (apt-get install nodejs): the differential did not run";
  HostProcess host;
  ASSERT_TRUE(host.Start({"--module", FromEnvironment("TARVEX_FIXTURE_MODULE"), "--web-root",
                          FromEnvironment("TARVEX_FIXTURE_WEB_ROOT"), "--quiet", "--max-header",
                          std::to_string(kMaxHeader)}));
  HostProcess node;
  ASSERT_TRUE(node.StartProgram({NodeProgram(), FromEnvironment("TARVEX_REFERENCE_SERVER"), std::to_string(kMaxHeader)}))
      << node.Output();
  const auto nodePort = static_cast<unsigned short>(std::stoi(node.Output()));

  const std::vector<Row> rows = Table();
  std::size_t explained = 0;
  for (const Row& row : rows) {
    const Observation tarvex = Observe(host.Port(), row.request);
    const Observation reference = Observe(nodePort, row.request);
    if (tarvex == reference) {
      if (row.byHand && !row.disagreement.empty())
        ADD_FAILURE() << row.name << ": both " << tarvex.Text() << ", yet the row says why they differ";
      continue;
    }
    if (!row.disagreement.empty()) {
      ++explained;
      std::printf("%s: tarvex-host %s, Node %s (%s)\n", row.name.c_str(), tarvex.Text().c_str(),
                  reference.Text().c_str(), row.disagreement.c_str());
      continue;
    }
    ADD_FAILURE() << row.name << ": tarvex-host " << tarvex.Text() << ", Node " << reference.Text() << "\n"
                  << testing::PrintToString(row.request);
  }
  std::printf("%zu requests, %zu explained disagreements\n", rows.size(), explained);
}

}  // namespace
}  // namespace tarvex::host::test
