#include "host/http/request_target.h"

#include <algorithm>
#include <vector>

#include "host/http/host_header.h"
#include "host/http/text.h"

namespace tarvex::host {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool DotsAndSpaces(std::string_view step) {
  return step.find_first_not_of(". ") == std::string_view::npos;
}

// The authority of an absolute target, which *target then loses; false when
// it is not an http or https URI with a host that could be a Host field.
bool TakeAuthority(std::string_view* target, std::string_view* authority) {
  const std::size_t scheme = target->find("://");
  if (scheme == std::string_view::npos) return false;
  if (!SameText(target->substr(0, scheme), "http") && !SameText(target->substr(0, scheme), "https")) return false;
  target->remove_prefix(scheme + 3);
  const std::size_t end = std::min(target->find_first_of("/?"), target->size());
  *authority = target->substr(0, end);
  target->remove_prefix(end);
  return ValidHost(*authority);
}

}  // namespace

bool ParseTarget(std::string_view target, RequestTarget* parts) {
  parts->authority = {};
  if (target.empty()) return false;
  if (target.front() != '/' && !TakeAuthority(&target, &parts->authority)) return false;
  const std::size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  parts->query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  parts->path.clear();
  // What lies between escapes goes over in one piece.
  std::size_t copied = 0;
  for (std::size_t percent = path.find('%'); percent != std::string_view::npos; percent = path.find('%', percent + 1)) {
    const int high = percent + 2 < path.size() ? HexValue(path[percent + 1]) : -1;
    const int low = high >= 0 ? HexValue(path[percent + 2]) : -1;
    if (low < 0) continue;  // not an escape: it stays as it is
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '/' || decoded == '\0') return false;
    parts->path.append(path.substr(copied, percent - copied)).append(1, decoded);
    percent += 2;
    copied = percent + 1;
  }
  parts->path.append(path.substr(copied));
  if (parts->path.empty()) parts->path = "/";
  return true;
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
