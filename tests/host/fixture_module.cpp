// A small ISAPI module for testing the host: it answers through the same
// callbacks, in the same order, as the real extension does, and reports what
// it saw. The first word of the query string picks what it does. Like the
// real extension it reads the web root from the registry while it loads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/host_error.h"
#include "platform/isapi.h"
#include "platform/registry.h"

using namespace tarvex;

namespace {

std::atomic<int> calls{0};
std::atomic<int> inFlight{0};
std::atomic<int> peak{0};
std::atomic<int> resets{0};

// The registry value "/" of the Virtual Roots key as it read at load, and the
// registry file named at that time (native builds only).
std::string rootValue;
std::string registryFile;

// Calls held by "hold" until a "release" comes.
std::mutex holdMutex;
std::condition_variable holdChanged;
int held = 0;
int releases = 0;

int LastError() { return static_cast<int>(platform::LastHostError()); }

std::string Word(const std::string& query, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    start = query.find('&', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return query.substr(start, query.find('&', start) - start);
}

std::string Spaces(std::string text) {
  for (char& c : text)
    if (c == '+') c = ' ';
  return text;
}

bool SendHeader(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const char* headers) {
  return ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, const_cast<char*>(status), nullptr,
                                    reinterpret_cast<DWORD*>(const_cast<char*>(headers))) != 0;
}

bool Write(EXTENSION_CONTROL_BLOCK* ecb, const std::string& data) {
  DWORD size = static_cast<DWORD>(data.size());
  return ecb->WriteClient(ecb->ConnID, const_cast<char*>(data.data()), &size, 0) != 0;
}

// The frame's way: status line and header text, then the blank line, then the body.
DWORD Page(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const std::string& body,
           const char* type = "Content-Type: text/plain\r\n") {
  if (!SendHeader(ecb, status, type)) return HSE_STATUS_ERROR;
  if (!Write(ecb, "\r\n") || !Write(ecb, body)) return HSE_STATUS_ERROR;
  return HSE_STATUS_SUCCESS;
}

std::string Variable(EXTENSION_CONTROL_BLOCK* ecb, const std::string& name, std::string* problem) {
  std::string wanted = name;
  DWORD size = 0;
  if (ecb->GetServerVariable(ecb->ConnID, wanted.data(), nullptr, &size)) {
    *problem = "answered into no buffer";
    return "";
  }
  if (LastError() != 122) {
    *problem = "missing errno=" + std::to_string(LastError());
    return "";
  }
  std::string value(size, '\0');
  DWORD tooSmall = size - 1;
  if (ecb->GetServerVariable(ecb->ConnID, wanted.data(), value.data(), &tooSmall) || LastError() != 122 ||
      tooSmall != size) {
    *problem = "a buffer one byte short was not refused with the size needed";
    return "";
  }
  DWORD exact = size;
  if (!ecb->GetServerVariable(ecb->ConnID, wanted.data(), value.data(), &exact) || exact != size) {
    *problem = "the size it asked for was not enough";
    return "";
  }
  value.resize(size - 1);
  return value;
}

// The body as the frame reads it: lpbData first, then ReadClient until it is all there.
bool ReadBody(EXTENSION_CONTROL_BLOCK* ecb, std::string* body) {
  body->assign(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
  while (body->size() < ecb->cbTotalBytes) {
    std::string part(ecb->cbTotalBytes - body->size(), '\0');
    DWORD size = static_cast<DWORD>(part.size());
    if (!ecb->ReadClient(ecb->ConnID, part.data(), &size)) return false;
    if (size == 0) break;
    body->append(part.data(), size);
  }
  return true;
}

std::uint32_t Checksum(const std::string& data) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : data) hash = (hash ^ c) * 16777619u;
  return hash;
}

DWORD Echo(EXTENSION_CONTROL_BLOCK* ecb) {
  std::string body;
  if (!ReadBody(ecb, &body)) return HSE_STATUS_ERROR;
  DWORD after = 1;
  char probe[1];
  const bool drained = ecb->ReadClient(ecb->ConnID, probe, &after) && after == 0;
  std::ostringstream out;
  out << "method=" << ecb->lpszMethod << "\n"
      << "query=" << ecb->lpszQueryString << "\n"
      << "path_info=" << ecb->lpszPathInfo << "\n"
      << "content_type=" << ecb->lpszContentType << "\n"
      << "total=" << ecb->cbTotalBytes << "\n"
      << "available=" << ecb->cbAvailable << "\n"
      << "drained=" << (drained ? "yes" : "no") << "\n"
      << "body_length=" << body.size() << "\n"
      << "body_checksum=" << Checksum(body) << "\n"
      << "body=" << (body.size() <= 256 ? body : std::string("(long)")) << "\n";
  return Page(ecb, "200 OK", out.str());
}

// The value as the real extension reads it: HKEY_LOCAL_MACHINE, the Virtual Roots key, the value "/".
std::string ReadRootValue() {
  platform::RegistryKey key = nullptr;
  if (platform::RegistryOpen("SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\", &key) != 0)
    return "<no key>";
  char value[256] = "";
  std::uint32_t size = 255;
  const std::uint32_t status = platform::RegistryQuery(key, "/", value, &size);
  platform::RegistryClose(key);
  return status == 0 ? std::string(value) : "<no value>";
}

// The web root as the real extension finds it: the value up to its first ','.
std::string WebRoot() { return rootValue.substr(0, rootValue.find(',')); }

// Like the real Default command, minus the scrambling: the script's program attribute as the body.
DWORD Default(EXTENSION_CONTROL_BLOCK* ecb, const std::string& query) {
  std::string problem;
  std::string script = Variable(ecb, "SCRIPT_NAME", &problem);
  script = script.substr(0, script.rfind('/') == std::string::npos ? 0 : script.rfind('/'));
  const std::string program = Word(query, 1).substr(std::strlen("program="));
  if (program.find("..") != std::string::npos) return Page(ecb, nullptr, "");
  std::ifstream file(WebRoot() + script + "/" + program, std::ios::binary);
  if (!file) return Page(ecb, nullptr, "");
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string marker = "program=\"";
  const std::size_t start = content.find(marker);
  std::string value = "Not Found!!!";
  if (start != std::string::npos) {
    const std::size_t end = content.find('"', start + marker.size());
    if (end != std::string::npos) value = content.substr(start + marker.size(), end - start - marker.size());
  }
  if (!SendHeader(ecb, nullptr, "Content-Type: application/live\r\n\r\n")) return HSE_STATUS_SUCCESS;
  Write(ecb, value);
  return HSE_STATUS_SUCCESS;
}

DWORD Slow(EXTENSION_CONTROL_BLOCK* ecb, const std::string& query) {
  const int now = ++inFlight;
  for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Word(query, 1).c_str())));
  --inFlight;
  const bool sent = SendHeader(ecb, "200 OK", "Content-Type: text/plain\r\n");
  const int headerError = LastError();
  const bool written = Write(ecb, "\r\nslept\n");
  if ((!sent && headerError == static_cast<int>(kConnectionReset)) ||
      (!written && LastError() == static_cast<int>(kConnectionReset)))
    ++resets;
  return written ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
}

// Blocks until a "release" call comes, however long that takes.
DWORD Hold(EXTENSION_CONTROL_BLOCK* ecb) {
  ++inFlight;
  {
    std::unique_lock<std::mutex> lock(holdMutex);
    const int ticket = releases + held;
    ++held;
    holdChanged.notify_all();
    holdChanged.wait(lock, [&] { return releases > ticket; });
    --held;
  }
  --inFlight;
  return Page(ecb, "200 OK", "released\n");
}

DWORD Release(EXTENSION_CONTROL_BLOCK* ecb) {
  {
    std::lock_guard<std::mutex> lock(holdMutex);
    ++releases;
  }
  holdChanged.notify_all();
  return Page(ecb, "200 OK", "released one\n");
}

// Every Nth call sleeps MS milliseconds (paced&N&MS); the others answer at once.
DWORD Paced(EXTENSION_CONTROL_BLOCK* ecb, const std::string& query) {
  static std::atomic<unsigned> count{0};
  const unsigned every = static_cast<unsigned>(std::atoi(Word(query, 1).c_str()));
  if (every != 0 && ++count % every == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Word(query, 2).c_str())));
  return Page(ecb, "200 OK", "paced\n");
}

DWORD Dispatch(EXTENSION_CONTROL_BLOCK* ecb) {
  const std::string query = ecb->lpszQueryString;
  const std::string command = Word(query, 0);
  if (command == "echo" || query.empty()) return Echo(ecb);
  if (command == "Default") return Default(ecb, query);
  if (command == "slow") return Slow(ecb, query);
  if (command == "hold") return Hold(ecb);
  if (command == "release") return Release(ecb);
  if (command == "paced") return Paced(ecb, query);
  if (command == "large") {
    // An answer of BYTES bytes (large&BYTES), more than a socket's buffers hold.
    return Page(ecb, "200 OK", std::string(std::strtoul(Word(query, 1).c_str(), nullptr, 10), 'l'));
  }
  if (command == "var") {
    std::string problem;
    const std::string value = Variable(ecb, Word(query, 1), &problem);
    return Page(ecb, "200 OK", problem.empty() ? "value=" + value : problem);
  }
  if (command == "status") {
    // A status line and a page, as the frame sends an error page.
    const std::string line = Spaces(Word(query, 1));
    Page(ecb, line.c_str(), "<p>" + line + "</p>", "Content-Type: text/html\r\n");
    return HSE_STATUS_ERROR;
  }
  if (command == "statusonly") {
    SendHeader(ecb, Spaces(Word(query, 1)).c_str(), nullptr);
    return HSE_STATUS_ERROR;
  }
  if (command == "live") {
    // Header text that ends the header block itself, then the body.
    if (!SendHeader(ecb, nullptr, "Content-Type: application/live\r\nX-Fixture: yes\r\n\r\n")) return HSE_STATUS_ERROR;
    Write(ecb, std::string("\x01\x00\x02\r\n\r\n", 7));
    return HSE_STATUS_SUCCESS;
  }
  if (command == "headers") {
    // Fields the host sets itself, and one that is not a field at all.
    Page(ecb, "200 OK", "body",
         "Content-Type: text/plain\r\nContent-Length: 99\r\nConnection: close\r\nnot a field\r\nX-Kept: 1\r\n");
    return HSE_STATUS_SUCCESS;
  }
  if (command == "nothing") return HSE_STATUS_ERROR;
  if (command == "silent") return HSE_STATUS_SUCCESS;
  if (command == "raw") {
    Write(ecb, "raw body");
    return HSE_STATUS_SUCCESS;
  }
  if (command == "badstatus") {
    SendHeader(ecb, "OK then", nullptr);
    return HSE_STATUS_SUCCESS;
  }
  if (command == "throw") throw std::runtime_error("fixture failure");
  if (command == "unsupported") {
    DWORD size = 0;
    const BOOL result = ecb->ServerSupportFunction(ecb->ConnID, 1000, nullptr, &size, nullptr);
    return Page(ecb, "200 OK", "result=" + std::to_string(result) + " errno=" + std::to_string(LastError()));
  }
  if (command == "twice") {
    SendHeader(ecb, "200 OK", "Content-Type: text/plain\r\n");
    const BOOL again = SendHeader(ecb, "404 Not Found", "X-Second: 1\r\n");
    const int error = LastError();
    Write(ecb, "\r\nsecond=" + std::to_string(again) + " errno=" + std::to_string(error));
    return HSE_STATUS_SUCCESS;
  }
  if (command == "registry") return Page(ecb, "200 OK", "value=" + rootValue + "\nfile=" + registryFile + "\n");
  if (command == "stats") {
    int holding = 0;
    {
      std::lock_guard<std::mutex> lock(holdMutex);
      holding = held;
    }
    return Page(ecb, "200 OK",
                "calls=" + std::to_string(calls - 1) + " peak=" + std::to_string(peak) +
                    " resets=" + std::to_string(resets) + " held=" + std::to_string(holding) + "\n");
  }
  return Page(ecb, "501 Not Implemented", "no such command\n");
}

}  // namespace

extern "C" {

TARVEX_EXPORT BOOL TARVEX_WINAPI GetExtensionVersion(HSE_VERSION_INFO* version) {
  if (std::getenv("FIXTURE_REFUSE_LOAD") != nullptr) return 0;
  rootValue = ReadRootValue();
  if (const char* file = std::getenv("TARVEX_REGISTRY")) registryFile = file;
  version->dwExtensionVersion = 0x40000;
  std::strcpy(version->lpszExtensionDesc, "host test fixture");
  return 1;
}

TARVEX_EXPORT DWORD TARVEX_WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
  ++calls;
  return Dispatch(ecb);
}

TARVEX_EXPORT BOOL TARVEX_WINAPI TerminateExtension(DWORD flags) {
  if (const char* log = std::getenv("FIXTURE_TERMINATE_LOG")) std::ofstream(log, std::ios::app) << flags << "\n";
  return 1;
}

}  // extern "C"
