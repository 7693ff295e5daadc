#include "host/isapi/server_variables.h"

#include "host/http/text.h"

namespace tarvex::host {
namespace {

// A header name as it appears after HTTP_: upper case, '-' as '_'.
std::string VariableForm(std::string_view header) {
  std::string form(header);
  for (char& c : form) c = c == '-' ? '_' : AsciiUpper(c);
  return form;
}

template <typename Match>
std::optional<std::string> JoinHeaders(const RequestFacts& facts, Match match) {
  std::optional<std::string> joined;
  for (const auto& [name, value] : facts.headers) {
    if (!match(name)) continue;
    if (joined) {
      *joined += ", ";
      *joined += value;
    } else {
      joined.emplace(value);
    }
  }
  return joined;
}

}  // namespace

std::optional<std::string> HeaderValue(const RequestFacts& facts, std::string_view name) {
  return JoinHeaders(facts, [&](std::string_view header) { return SameText(header, name); });
}

std::optional<std::string> ServerVariable(const RequestFacts& facts, std::string_view name) {
  const auto is = [&](std::string_view variable) { return SameText(name, variable); };
  if (is("SCRIPT_NAME") || is("URL")) return std::string(facts.scriptName);
  if (is("PATH_INFO")) return facts.pathInfo;
  if (is("PATH_TRANSLATED")) return facts.pathTranslated;
  if (is("QUERY_STRING")) return std::string(facts.rawQuery);
  if (is("REQUEST_METHOD")) return std::string(facts.method);
  if (is("CONTENT_LENGTH")) return std::to_string(facts.body.size());
  if (is("CONTENT_TYPE")) return HeaderValue(facts, "Content-Type").value_or("");
  if (is("SERVER_NAME")) return std::string(facts.serverName);
  if (is("SERVER_PORT")) return std::string(facts.serverPort);
  if (is("SERVER_PROTOCOL")) return std::string(facts.protocol);
  if (is("SERVER_SOFTWARE")) return std::string("tarvex-host/1.0");
  if (is("GATEWAY_INTERFACE")) return std::string("CGI/1.1");
  if (is("REMOTE_ADDR") || is("REMOTE_HOST")) return std::string(facts.remoteAddr);
  if (is("REMOTE_PORT")) return std::string(facts.remotePort);
  if (is("HTTPS")) return std::string("off");
  // No authentication happens here.
  if (is("AUTH_TYPE") || is("REMOTE_USER") || is("LOGON_USER")) return std::string();
  if (is("ALL_HTTP")) {
    std::string all;
    for (const auto& [header, value] : facts.headers) all.append("HTTP_").append(VariableForm(header)).append(":").append(value).append("\n");
    return all;
  }
  if (is("ALL_RAW")) {
    std::string all;
    for (const auto& [header, value] : facts.headers) all.append(header).append(": ").append(value).append("\r\n");
    return all;
  }
  constexpr std::string_view kHttpPrefix = "HTTP_";
  if (name.size() > kHttpPrefix.size() && SameText(name.substr(0, kHttpPrefix.size()), kHttpPrefix)) {
    const std::string wanted = VariableForm(name.substr(kHttpPrefix.size()));
    return JoinHeaders(facts, [&](std::string_view header) { return VariableForm(header) == wanted; });
  }
  return std::nullopt;
}

}  // namespace tarvex::host
