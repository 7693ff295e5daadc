#include "host/request_target.h"

#include <vector>

#include "host/text.h"

namespace tarvex::host {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool DotsAndSpaces(std::string_view step) {
  return step.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

std::optional<RequestTarget> ParseTarget(std::string_view target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  RequestTarget parts;
  const std::size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  if (mark != std::string_view::npos) parts.query = target.substr(mark + 1);
  parts.path.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const int high = path[i] == '%' && i + 2 < path.size() ? HexValue(path[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(path[i + 2]) : -1;
    if (low < 0) {
      parts.path += path[i];
      continue;
    }
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '/' || decoded == '\0') return std::nullopt;
    parts.path += decoded;
    i += 2;
  }
  return parts;
}

bool MountedAt(std::string_view path, std::string_view mount) {
  if (path.size() < mount.size() || !SameText(path.substr(0, mount.size()), mount)) return false;
  return path.size() == mount.size() || path[mount.size()] == '/';
}

std::string TranslatePath(std::string_view webRoot, std::string_view pathInfo, char separator) {
  std::vector<std::string_view> steps;
  std::size_t pos = 0;
  while (pos < pathInfo.size()) {
    std::size_t end = pos;
    while (end < pathInfo.size() && !IsSeparator(pathInfo[end])) ++end;
    const std::string_view step = pathInfo.substr(pos, end - pos);
    pos = end + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (steps.empty()) return "";
      steps.pop_back();
      continue;
    }
    if (DotsAndSpaces(step)) return "";
    steps.push_back(step);
  }
  std::string translated(webRoot);
  for (const std::string_view step : steps) {
    if (translated.empty() || !IsSeparator(translated.back())) translated += separator;
    translated += step;
  }
  return translated;
}

}  // namespace tarvex::host
