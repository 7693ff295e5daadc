// tarvex-differential-driver: one half of the differential test. The native
// build runs it with tarvex.so, the Windows build under Wine with
// TARVEX.dll; run_differential.cmake compares what the two write.
//
//   tarvex-differential-driver fixture ROOT
//       writes the fixture's files below the web root ROOT
//   tarvex-differential-driver run MODULE ROOT SEED COUNT OUTPUT [FULL-FROM]
//       loads MODULE as a web server does, with ROOT as its web root, and
//       sends it requests 0 to COUNT - 1 of the run SEED; writes to OUTPUT
//       (in binary, the same bytes on both builds) a line per request with a
//       digest of everything the host saw (every callback, its arguments and
//       result, the status, the query text afterwards); with FULL-FROM,
//       all of it spelled out for the requests from FULL-FROM on, and
//       nothing for those before
//
// ROOT is in the platform's own spelling; names below it are ANSI bytes. A
// run fails when an answer carries a script from outside the scripts
// directory (the fixture marks the ones it places there).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/code_page.h"
#include "platform/whole_characters.h"
#include "service/program_record.h"
#include "service/tarvex_extension.h"
#include "tests/differential/fixture.h"
#include "tests/differential/request_generator.h"
#include "tests/module/loaded_module.h"
#include "tests/platform/ansi_files.h"
#include "tests/platform/registry_fixture.h"
#include "tests/support/host_double.h"

namespace tarvex::testing {
namespace {

std::uint64_t Digest(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3u;
  return hash;
}

std::string Described(const GeneratedRequest& generated) {
  const HostRequest& r = generated.request;
  const HostFaults& f = generated.faults;
  std::string text = "method \"" + Escaped(r.method) + "\" query ";
  text += r.query ? "\"" + Escaped(*r.query) + "\"" : std::string("(null)");
  text += " body \"" + Escaped(r.body) + "\"";
  if (r.available) text += " available " + std::to_string(*r.available);
  if (r.totalBytes) text += " total " + std::to_string(*r.totalBytes);
  for (DWORD piece : r.readPieces) text += " piece " + std::to_string(piece);
  if (r.statusCode == 0) text += " as mod_isapi fills the block";
  if (f.failServerSupportCall) text += " failing ServerSupportFunction";
  if (f.failWriteCall) text += " failing WriteClient " + std::to_string(f.failWriteCall);
  if (f.failReadCall) text += " failing ReadClient " + std::to_string(f.failReadCall);
  if (f.writeLimit) text += " writes of at most " + std::to_string(f.writeLimit);
  if (f.failGetServerVariable) text += " failing GetServerVariable";
  return text + "\n";
}

int MakeFixture(const std::string& root) {
  const Fixture fixture = FixtureFor(platform::AnsiCodePage().id, root.size());
  for (const FixtureFile& file : fixture.files) {
    if (!platform::IsWholeText(file.name) || !WriteAnsiFile(root, file.name, file.content)) {
      std::fprintf(stderr, "cannot write \"%s\" below %s\n", Escaped(file.name).c_str(), root.c_str());
      return 1;
    }
  }
  return 0;
}

int Run(const std::string& modulePath, const std::string& root, std::uint64_t seed, std::uint64_t count,
        const char* outputPath, std::uint64_t fullFrom) {
  std::FILE* output = std::fopen(outputPath, "wb");
  if (output == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", outputPath);
    return 1;
  }
  const std::uint32_t codePage = platform::AnsiCodePage().id;
  const Fixture fixture = FixtureFor(codePage, root.size());
  RegistryFixture registry(kVirtualRootsKey, {{"/", root + ",,201"}});
  LoadedModule module(modulePath);
  HSE_VERSION_INFO version{};
  const BOOL loaded = module.getExtensionVersion(&version);
  std::fprintf(output, "code page %u, version %d %lx \"%s\"\n", codePage, static_cast<int>(loaded),
              static_cast<unsigned long>(version.dwExtensionVersion), version.lpszExtensionDesc);
  int outside = 0;
  for (std::uint64_t index = 0; index < count; ++index) {
    const GeneratedRequest generated = GenerateRequest(seed, index, fixture);
    HostDouble host(generated.request, generated.faults);
    host.Call(module.httpExtensionProc);
    if (host.headerText == std::string("Content-Type: application/live\r\n\r\n") && host.writes.size() == 1) {
      const std::string& record = host.writes[0];
      const RestoredProgram restored =
          RestoreProgram(reinterpret_cast<const unsigned char*>(record.data()), record.size());
      if (restored.ok() && restored.text.find(kOutsideMarker) != std::string::npos) {
        std::fprintf(stderr, "request %llu read outside the scripts directory: %s",
                     static_cast<unsigned long long>(index), Described(generated).c_str());
        ++outside;
      }
    }
    const std::string transcript = host.Response() + "query afterwards \"" + Escaped(host.QueryBuffer()) + "\"\n";
    if (index >= fullFrom) {
      std::fprintf(output, "request %llu: %s%s", static_cast<unsigned long long>(index), Described(generated).c_str(),
                  transcript.c_str());
    } else if (fullFrom == count) {
      std::fprintf(output, "%llu %016llx\n", static_cast<unsigned long long>(index),
                  static_cast<unsigned long long>(Digest(transcript)));
    }
  }
  std::fprintf(output, "terminate %d\n", static_cast<int>(module.terminateExtension(HSE_TERM_MUST_UNLOAD)));
  return std::fclose(output) == 0 && outside == 0 ? 0 : 1;
}

int Main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "fixture" && argc == 3) return MakeFixture(argv[2]);
  if (command == "run" && (argc == 7 || argc == 8)) {
    const std::uint64_t count = std::strtoull(argv[5], nullptr, 10);
    return Run(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), count, argv[6],
               argc == 8 ? std::strtoull(argv[7], nullptr, 10) : count);
  }
  std::fprintf(stderr,
               "usage: tarvex-differential-driver fixture ROOT\n"
               "       tarvex-differential-driver run MODULE ROOT SEED COUNT OUTPUT [FULL-FROM]\n");
  return 2;
}

}  // namespace
}  // namespace tarvex::testing

int main(int argc, char** argv) {
  try {
    return tarvex::testing::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarvex-differential-driver: %s\n", error.what());
    return 1;
  }
}
