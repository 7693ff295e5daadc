// One Default request through the exported HttpExtensionProc, next to the
// floor it cannot beat: the C library's open, read to the end of the file
// into an aligned 64 KiB buffer, and close of the same script, with nothing
// of the project in between (the raw floor). The same steps through the
// platform layer are a second floor, which shows what that layer costs.
// Printed first, from alternating rounds in one run: the request / floor
// table by script size and place of the attribute (again with the scan on
// each narrower vector width the processor runs), with user-space
// instructions per request and heap allocations per request; then throughput
// with 1 to all cores' threads calling at once (also with the file calls
// served from memory through the system-call table, where the module's own
// scaling shows). Google Benchmark's own runs of the operations follow.
// README.md beside this file tells how to count instructions where the
// kernel offers no counter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "frame/entry_points.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/flag_search.h"
#include "service/tarvex_extension.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Every allocation of the process is counted: the extension's own are the
// only ones a request makes, since the bare host below allocates nothing.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tarvex {
namespace {

using Clock = std::chrono::steady_clock;

// ------------------------------------------------------------ the scripts

// Markup as scripts hold it: tags, attributes, quotes and text.
constexpr char kFiller[] =
    "<tr><td class=\"item\"><a href=\"/menu/page.htm?id=12&amp;lang=en\">Daily menu</a></td>"
    "<td align=\"right\" width=\"80\">4.50</td></tr>\n"
    "<p style=\"margin: 0 4px\">Served from eleven until two, with bread and a drink of your choice.</p>\n"
    "<img src=\"/images/dish.gif\" alt=\"dish\" width=\"32\" height=\"32\" border=\"0\">\n";
constexpr char kAttribute[] =
    "<OBJECT CLASSID=\"clsid:live\" program=\"menu/main.prg?mode=full&amp;lang=en\" WIDTH=\"640\"></OBJECT>\n";

std::string Script(std::size_t size, bool attributeAtEnd) {
  std::string filler;
  while (filler.size() < size) filler += kFiller;
  const std::size_t room = size > sizeof kAttribute ? size - (sizeof kAttribute - 1) : 0;
  const std::size_t at = attributeAtEnd ? room : std::min<std::size_t>(room, 64);
  return filler.substr(0, at) + kAttribute + filler.substr(0, room - at);
}

struct ScriptCase {
  const char* label;
  std::size_t size;
  bool attributeAtEnd;
  std::string name;
};

std::vector<ScriptCase> Cases() {
  return {{"100 B", 100, false, "s100.htm"},          {"4 KiB, start", 4096, false, "s4k.htm"},
          {"4 KiB, end", 4096, true, "s4ke.htm"},     {"64 KiB, start", 65536, false, "s64k.htm"},
          {"64 KiB, end", 65536, true, "s64ke.htm"},  {"1 MiB, start", 1 << 20, false, "s1m.htm"},
          {"1 MiB, end", 1 << 20, true, "s1me.htm"}};
}

// ------------------------------------------------- the site and the host

// The web root in a temporary directory, the registry value that names it
// answered through the system-call table, and the extension serving it.
class Site {
 public:
  Site() {
    root_ = std::filesystem::temp_directory_path() / ("tarvex-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root_ / "scripts");
    for (const ScriptCase& c : Cases()) {
      std::ofstream(root_ / "scripts" / c.name, std::ios::binary) << Script(c.size, c.attributeAtEnd);
    }
    rootValue = root_.string() + ",,201";
    platform::ScopedSysCalls calls;
    platform::Sys().registryOpen = [](const char*, platform::RegistryKey* key) -> std::uint32_t {
      *key = &rootValue;
      return 0;
    };
    platform::Sys().registryQuery = [](platform::RegistryKey, const char*, char* data,
                                       std::uint32_t* size) -> std::uint32_t {
      if (*size < rootValue.size() + 1) return 234;  // ERROR_MORE_DATA
      std::memcpy(data, rootValue.c_str(), rootValue.size() + 1);
      *size = static_cast<std::uint32_t>(rootValue.size() + 1);
      return 0;
    };
    platform::Sys().registryClose = [](platform::RegistryKey) -> std::uint32_t { return 0; };
    extension_ = std::make_unique<CTarvexExtension>();
  }
  ~Site() {
    extension_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The path the extension opens for a script, in the extension's spelling.
  std::string PathOf(const std::string& name) const { return extension_->WebRoot() + "\\scripts\\" + name; }
  // The same file as the C library names it.
  std::string NativePathOf(const std::string& name) const { return (root_ / "scripts" / name).string(); }

  static std::string rootValue;

 private:
  std::filesystem::path root_;
  std::unique_ptr<CTarvexExtension> extension_;
};

std::string Site::rootValue;

// A host whose callbacks answer and keep nothing.
BOOL TARVEX_WINAPI BareServerVariable(HCONN, LPSTR, LPVOID buffer, LPDWORD size) {
  const char name[] = "/scripts/tarvex.dll";
  if (*size < sizeof name) return 0;
  std::memcpy(buffer, name, sizeof name);
  *size = sizeof name;
  return 1;
}
thread_local std::size_t bytesWritten = 0;
BOOL TARVEX_WINAPI BareWrite(HCONN, LPVOID, LPDWORD size, DWORD) {
  bytesWritten += *size;
  return 1;
}
BOOL TARVEX_WINAPI BareRead(HCONN, LPVOID, LPDWORD size) {
  *size = 0;
  return 1;
}
BOOL TARVEX_WINAPI BareSupport(HCONN, DWORD, LPVOID, LPDWORD, LPDWORD) { return 1; }

// One GET of Default&program=name; false when no record was written.
bool Request(const std::string& name) {
  char query[64] = "Default&program=";
  std::strncat(query, name.c_str(), sizeof query - std::strlen(query) - 1);
  char method[] = "GET";
  char empty[] = "";
  EXTENSION_CONTROL_BLOCK block{};
  block.cbSize = sizeof block;
  block.lpszMethod = method;
  block.lpszQueryString = query;
  block.lpszPathInfo = empty;
  block.lpszPathTranslated = empty;
  block.lpszContentType = empty;
  block.GetServerVariable = &BareServerVariable;
  block.WriteClient = &BareWrite;
  block.ReadClient = &BareRead;
  block.ServerSupportFunction = &BareSupport;
  const std::size_t before = bytesWritten;
  ::HttpExtensionProc(&block);
  return bytesWritten > before;
}

// The raw floor: what any program that reads the script must do, straight
// through the C library into a buffer on a cache line's boundary.
bool RawFloor(const std::string& path) {
  alignas(64) static thread_local char buffer[65536];
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
  benchmark::DoNotOptimize(buffer);
  return true;
}

// The platform floor: the script opened, read to the end of the file in the
// module's pieces, and closed, through the platform layer.
bool Floor(const std::string& path) {
  alignas(64) static thread_local char buffer[65536];
  platform::FileHandle file = nullptr;
  if (platform::FileOpen(path.c_str(), &file) != 0) return false;
  std::uint32_t got = 0;
  do {
    if (platform::FileRead(file, buffer, sizeof buffer - 1, &got) != 0) break;
  } while (got != 0);
  platform::FileClose(file);
  benchmark::DoNotOptimize(buffer);
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds per call of operation, over calls calls.
template <typename Operation>
double TimePerCall(int calls, Operation operation) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) operation();
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// Instructions the process runs in user space, from the processor's own
// counter; unavailable where the kernel or the machine offers none (a
// virtual machine without a performance-monitoring unit, a strict
// perf_event_paranoid).
class UserInstructions {
 public:
  UserInstructions() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~UserInstructions() {
    if (fd_ >= 0) ::close(fd_);
  }
  UserInstructions(const UserInstructions&) = delete;
  UserInstructions& operator=(const UserInstructions&) = delete;

  // Instructions per call of operation over calls calls, or a negative
  // number when there is no counter.
  template <typename Operation>
  double PerCall(int calls, Operation operation) {
    if (fd_ < 0) return -1;
    ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    for (int i = 0; i < calls; ++i) operation();
    ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    std::uint64_t count = 0;
    if (::read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return -1;
    return static_cast<double>(count) / calls;
  }

 private:
  int fd_ = -1;
};

std::string Instructions(double perCall) {
  if (perCall < 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", perCall);
  return text;
}

// ------------------------------------------------------------ the tables

void PrintRatioTable(const Site& site) {
  std::printf("Request / floor, one thread, median of 31 alternating rounds; the scan on %zu-byte vectors\n",
              platform::FlagSearchVectorBytes());
  std::printf("raw: open, read, close of the C library; platform: the same through the platform layer\n");
  std::printf("%-14s %8s %9s %9s %7s %7s %9s %9s %7s\n", "script", "raw us", "platf. us", "request us", "/ raw",
              "/ platf", "instr raw", "instr req", "allocs");
  UserInstructions counter;
  for (const ScriptCase& c : Cases()) {
    const std::string path = site.PathOf(c.name);
    const std::string nativePath = site.NativePathOf(c.name);
    if (!Request(c.name)) std::printf("  (%s: no record written)\n", c.label);
    const int calls = c.size >= (1 << 20) ? 100 : 2000;
    std::vector<double> raw;
    std::vector<double> floor;
    std::vector<double> request;
    for (int round = 0; round < 31; ++round) {
      raw.push_back(TimePerCall(calls, [&] { RawFloor(nativePath); }));
      floor.push_back(TimePerCall(calls, [&] { Floor(path); }));
      request.push_back(TimePerCall(calls, [&] { Request(c.name); }));
    }
    const double rawInstructions = counter.PerCall(calls, [&] { RawFloor(nativePath); });
    const double requestInstructions = counter.PerCall(calls, [&] { Request(c.name); });
    long counted = 0;
    {
      platform::ScopedSysCalls counting;
      platform::Sys().heapAllocate = [](std::size_t size) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        return std::malloc(size);
      };
      platform::Sys().heapResize = [](void* block, std::size_t size) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        return std::realloc(block, size);
      };
      const long before = allocations.load();
      for (int i = 0; i < 100; ++i) Request(c.name);
      counted = allocations.load() - before;
    }
    std::printf("%-14s %8.2f %9.2f %9.2f %7.3f %7.3f %9s %9s %7.2f\n", c.label, Median(raw) * 1e6,
                Median(floor) * 1e6, Median(request) * 1e6, Median(request) / Median(raw),
                Median(request) / Median(floor), Instructions(rawInstructions).c_str(),
                Instructions(requestInstructions).c_str(), static_cast<double>(counted) / 100);
  }
}

// Operations per second with threads threads each making calls calls at once.
template <typename Operation>
double Throughput(int threads, int calls, Operation operation) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int i = 0; i < calls; ++i) operation();
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  const auto start = Clock::now();
  go.store(true, std::memory_order_release);
  for (std::thread& thread : pool) thread.join();
  return threads * calls / std::chrono::duration<double>(Clock::now() - start).count();
}

// The script of the threaded runs, served from memory: open, read and close
// touch no kernel, so only the module's own work and sharing are left.
std::string memoryScript;
struct MemoryFile {
  std::size_t offset = 0;
};
thread_local MemoryFile memoryFile;

void ServeFilesFromMemory() {
  platform::Sys().fileOpen = [](const char*, platform::FileHandle* file, std::uint64_t* size) -> std::uint32_t {
    memoryFile.offset = 0;
    *file = &memoryFile;
    if (size != nullptr) *size = memoryScript.size();
    return 0;
  };
  platform::Sys().fileRead = [](platform::FileHandle file, void* buffer, std::uint32_t size,
                                std::uint32_t* bytesRead) -> std::uint32_t {
    auto* open = static_cast<MemoryFile*>(file);
    const std::size_t count = std::min<std::size_t>(size, memoryScript.size() - open->offset);
    std::memcpy(buffer, memoryScript.data() + open->offset, count);
    open->offset += count;
    *bytesRead = static_cast<std::uint32_t>(count);
    return 0;
  };
  platform::Sys().fileClose = [](platform::FileHandle) -> std::uint32_t { return 0; };
}

void PrintThreadTable(const Site& site) {
  const std::string name = "s4k.htm";
  const std::string path = site.PathOf(name);
  memoryScript = Script(4096, false);
  std::vector<int> counts = {1, 2, 4, 8};
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > 8) counts.push_back(cores);
  std::printf("\nThroughput, 4 KiB script, all threads calling at once; median of 9 alternating rounds\n");
  std::printf("%8s %14s %14s %8s %16s %8s\n", "threads", "floor /s", "request /s", "ratio", "in memory /s",
              "vs 1");
  double memoryOne = 0;
  for (int threads : counts) {
    const int calls = 20000 / threads + 2000;
    std::vector<double> floor;
    std::vector<double> request;
    std::vector<double> memory;
    for (int round = 0; round < 9; ++round) {
      floor.push_back(Throughput(threads, calls, [&] { Floor(path); }));
      request.push_back(Throughput(threads, calls, [&] { Request(name); }));
      platform::ScopedSysCalls scope;
      ServeFilesFromMemory();
      memory.push_back(Throughput(threads, calls * 4, [&] { Request(name); }));
    }
    if (threads == 1) memoryOne = Median(memory);
    std::printf("%8d %14.0f %14.0f %8.3f %16.0f %8.2f\n", threads, Median(floor), Median(request),
                Median(request) / Median(floor), Median(memory), Median(memory) / memoryOne);
  }
  std::printf("\n");
}

// ------------------------------------------------------ Google Benchmark

Site* site = nullptr;

void BM_DefaultRequest(benchmark::State& state) {
  const ScriptCase c = Cases()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    if (!Request(c.name)) state.SkipWithError("no record written");
  }
  state.SetLabel(c.label);
}
BENCHMARK(BM_DefaultRequest)->DenseRange(0, 6);

// A floor over the script of the row, named as that floor opens it.
template <bool (*Operation)(const std::string&), std::string (Site::*PathOf)(const std::string&) const>
void BM_Floor(benchmark::State& state) {
  const ScriptCase c = Cases()[static_cast<std::size_t>(state.range(0))];
  const std::string path = (site->*PathOf)(c.name);
  for (auto _ : state) {
    if (!Operation(path)) state.SkipWithError("open failed");
  }
  state.SetLabel(c.label);
}
BENCHMARK_TEMPLATE(BM_Floor, RawFloor, &Site::NativePathOf)->Name("BM_RawFloor")->DenseRange(0, 6);
BENCHMARK_TEMPLATE(BM_Floor, Floor, &Site::PathOf)->Name("BM_PlatformFloor")->DenseRange(0, 6);

}  // namespace
}  // namespace tarvex

// --requests INDEX COUNT: COUNT requests of the script of row INDEX of the
// table (0 is 100 B) and nothing else, for counting instructions under
// callgrind (README.md).
int RequestsOnly(const char* index, const char* count) {
  const std::vector<tarvex::ScriptCase> cases = tarvex::Cases();
  const std::size_t row = std::strtoul(index, nullptr, 10);
  const long calls = std::strtol(count, nullptr, 10);
  if (row >= cases.size() || calls <= 0) {
    std::fprintf(stderr, "--requests: a row from 0 to %zu and a positive count\n", cases.size() - 1);
    return 2;
  }
  for (long i = 0; i < calls; ++i) {
    if (!tarvex::Request(cases[row].name)) {
      std::fprintf(stderr, "%s: no record written\n", cases[row].label);
      return 1;
    }
  }
  std::printf("%ld requests of the %s script\n", calls, cases[row].label);
  return 0;
}

int main(int argc, char** argv) {
  tarvex::Site site;
  tarvex::site = &site;
  if (argc == 4 && std::strcmp(argv[1], "--requests") == 0) return RequestsOnly(argv[2], argv[3]);
  // --sizes: the size table on the processor's own vectors, and nothing
  // else (for comparing builds run after run).
  if (argc == 2 && std::strcmp(argv[1], "--sizes") == 0) {
    tarvex::PrintRatioTable(site);
    return 0;
  }
  // --no-tables: Google Benchmark's runs only.
  const bool tables = argc < 2 || std::strcmp(argv[1], "--no-tables") != 0;
  if (!tables) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  } else {
    tarvex::PrintRatioTable(site);
    // Where the scan runs on wide vectors, also as processors with only
    // narrower ones run it.
    const std::size_t widest = tarvex::platform::FlagSearchVectorBytes();
    for (std::size_t width : {32, 16}) {
      if (width >= widest || !tarvex::platform::UseFlagSearchWidthForTesting(width)) continue;
      std::printf("\n");
      tarvex::PrintRatioTable(site);
    }
    tarvex::platform::UseProcessorFlagSearchForTesting();
    tarvex::PrintThreadTable(site);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
