// tarvex-host: loads an ISAPI extension module and serves it over HTTP.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "host/listen_socket.h"
#include "host/log.h"
#include "host/module.h"
#include "host/options.h"
#include "host/registry_file.h"
#include "host/server.h"

namespace {

int Fail(const std::string& message) {
  tarvex::host::LogLine("tarvex-host: " + message);
  return 1;
}

std::string DescribeVersion(tarvex::DWORD version) {
  return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

// Removes the registry file this run wrote, on every way out.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvex::host;
  const ParsedOptions parsed = ParseOptions(argc, argv);
  if (!parsed.options) {
    LogLine("tarvex-host: " + parsed.error);
    return 2;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }

  std::error_code ec;
  const std::filesystem::path webRoot = std::filesystem::canonical(options.webRoot, ec);
  if (ec || !std::filesystem::is_directory(webRoot, ec))
    return Fail("the web root " + options.webRoot + " is not a directory");

  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::optional<ListenSocket> listener = OpenListenSocket(options.listenHost, options.listenPort, &error);
  if (!listener) return Fail(error);

  RemoveOnExit registryFile;
  if (!PublishWebRoot(webRoot.string(), &registryFile.path, &error)) return Fail(error);

  Module module;
  if (!module.Load(options.modulePath, &error)) return Fail(error);

  ServerSettings settings;
  settings.listener = *listener;
  settings.threads = options.threads;
  settings.maxBody = options.maxBody;
  settings.timeoutSeconds = options.timeoutSeconds;
  settings.mountUrl = options.mountUrl;
  settings.webRoot = webRoot.string();
  settings.quiet = options.quiet;
  Server server(module, settings);
  if (!server.Start(&error)) return Fail(error);

  if (!options.quiet) {
    LogLine("tarvex-host: loaded " + options.modulePath + " (\"" + module.Description() + "\", interface " +
            DescribeVersion(module.Version()) + "), web root " + webRoot.string() + ", " +
            std::to_string(options.threads) + " threads");
  }
  std::printf("tarvex-host serving http://%s%s\n", listener->Authority().c_str(), options.mountUrl.c_str());
  std::fflush(stdout);

  int signalNumber = 0;
  while (sigwait(&stopSignals, &signalNumber) != 0) {
  }
  if (!options.quiet) LogLine(std::string("tarvex-host: ") + strsignal(signalNumber) + ", stopping");
  // A request still running when its connection would have timed out is not waited for.
  server.Stop(std::chrono::seconds(options.timeoutSeconds + 1));
  module.Unload();
  return 0;
}
