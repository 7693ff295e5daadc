// One Default request through the exported HttpExtensionProc, next to the
// floor it cannot beat: opening, reading and closing the same script file.
// Each request's heap allocations are counted too (the extension's own: a
// host with callbacks that record nothing serves the counted requests).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "frame/module.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "service/tarvex_extension.h"
#include "tests/platform/registry_fixture.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/host_double.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The library's operator delete frees with free(), which fits the malloc above.

namespace tarvex {
namespace {

const std::string kScript =
    "<html><head><title>Menu</title></head><body>\n"
    "<object classid=\"clsid:live\" program=\"menu/main.prg?mode=full&amp;lang=en\" width=\"640\"></object>\n"
    "</body></html>\n";

// The web root with one script, and the extension that serves it.
struct Site {
  Site()
      : registry(kVirtualRootsKey, {{"/", root.Path() + ",,201"}}),
        scriptPath(root.Write("scripts/menu.htm", kScript)) {}
  testing::TempDir root;
  testing::RegistryFixture registry;
  std::string scriptPath;
  CTarvexExtension extension;
};

Site& TheSite() {
  static Site site;
  return site;
}

testing::HostRequest MenuRequest() {
  testing::HostRequest request;
  request.query = "Default&program=menu.htm";
  return request;
}

void BM_DefaultRequest(benchmark::State& state) {
  TheSite();
  for (auto _ : state) {
    testing::HostDouble host(MenuRequest());
    const auto start = std::chrono::steady_clock::now();
    host.Call(&::HttpExtensionProc);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (host.writes.size() != 1) state.SkipWithError("no record written");
  }
}
BENCHMARK(BM_DefaultRequest)->UseManualTime();

void BM_FloorOpenReadClose(benchmark::State& state) {
  const std::string& path = TheSite().scriptPath;
  static char buffer[65536];
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    platform::FileHandle file = nullptr;
    if (platform::FileOpen(path.c_str(), &file) != 0) state.SkipWithError("open failed");
    std::uint32_t got = 0;
    do {
      platform::FileRead(file, buffer, sizeof buffer - 1, &got);
    } while (got != 0);
    platform::FileClose(file);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(buffer);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_FloorOpenReadClose)->UseManualTime();

// A host that answers the callbacks and keeps nothing, so what is counted is
// the extension's own.
BOOL TARVEX_WINAPI BareServerVariable(HCONN, LPSTR, LPVOID buffer, LPDWORD size) {
  const char name[] = "/scripts/tarvex.dll";
  if (*size < sizeof name) return 0;
  std::memcpy(buffer, name, sizeof name);
  *size = sizeof name;
  return 1;
}
BOOL TARVEX_WINAPI BareWrite(HCONN, LPVOID, LPDWORD, DWORD) { return 1; }
BOOL TARVEX_WINAPI BareRead(HCONN, LPVOID, LPDWORD size) {
  *size = 0;
  return 1;
}
BOOL TARVEX_WINAPI BareSupport(HCONN, DWORD, LPVOID, LPDWORD, LPDWORD) { return 1; }

std::atomic<long> heapBlocks{0};
void* CountedAllocate(std::size_t size) {
  ++heapBlocks;
  return std::malloc(size);
}
void* CountedResize(void* block, std::size_t size) {
  ++heapBlocks;
  return std::realloc(block, size);
}

void BM_DefaultRequestAllocations(benchmark::State& state) {
  TheSite();
  platform::ScopedSysCalls calls;
  platform::Sys().heapAllocate = &CountedAllocate;
  platform::Sys().heapResize = &CountedResize;
  long counted = 0;
  long requests = 0;
  for (auto _ : state) {
    char query[] = "Default&program=menu.htm";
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
    const long before = allocations + heapBlocks;
    ::HttpExtensionProc(&block);
    counted += allocations + heapBlocks - before;
    ++requests;
  }
  state.counters["allocations_per_request"] = static_cast<double>(counted) / static_cast<double>(requests);
}
BENCHMARK(BM_DefaultRequestAllocations);

}  // namespace
}  // namespace tarvex

BENCHMARK_MAIN();
