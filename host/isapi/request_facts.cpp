#include "host/isapi/request_facts.h"

#include <filesystem>

#include "host/http/host_header.h"

namespace tarvex::host {

RequestFacts MakeRequestFacts(const boost::beast::http::request_header<>& head, const RequestTarget& target,
                              const RequestOrigin& origin, std::string body) {
  namespace http = boost::beast::http;
  RequestFacts facts;
  facts.method = head.method_string();
  facts.rawQuery = target.query;
  facts.scriptName = origin.mountUrl;
  facts.pathInfo = target.path.substr(origin.mountUrl.size());
  facts.pathTranslated = TranslatePath(origin.webRoot, facts.pathInfo, std::filesystem::path::preferred_separator);
  facts.protocol = head.version() >= 11 ? "HTTP/1.1" : "HTTP/1.0";
  const std::string_view authority = target.authority;
  const std::string_view host = authority.empty() ? std::string_view(head[http::field::host]) : authority;
  facts.serverName = host.empty() ? origin.localAddress : HostName(host);
  facts.serverPort = origin.localPort;
  facts.remoteAddr = origin.remoteAddr;
  facts.remotePort = origin.remotePort;
  if (!authority.empty() && head.count(http::field::host) == 0) facts.headers.emplace_back("Host", authority);
  for (const auto& field : head) {
    const std::string_view name = field.name_string();
    if (name.find('_') != std::string_view::npos) continue;
    const bool replaced = !authority.empty() && field.name() == http::field::host;
    facts.headers.emplace_back(name, replaced ? authority : std::string_view(field.value()));
  }
  facts.body = std::move(body);
  return facts;
}

}  // namespace tarvex::host
