/*
 * Splits a Host value into name and port and checks the form of both. The validator lets the
 * splitter cut the name off, bracketed literal or plain name, and takes whatever follows as the
 * port.
 */
#include "host/http/host_header.h"

#include "host/http/text.h"

namespace tarvex::host {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f'); }
bool IsAlnum(char c) { return IsDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z'); }

bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  constexpr std::string_view kAllowed = "-._~!$&'()*+,;=";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '%') {
      // Both hex digits must lie inside the name: in "a%4" the index is 1, and 1 + 2 reaches the
      // size 3, so it is refused.
      if (i + 2 >= name.size() || !IsHex(name[i + 1]) || !IsHex(name[i + 2])) return false;
      i += 2;
    } else if (!IsAlnum(c) && kAllowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool ValidLiteral(std::string_view literal) {
  // The shortest literal has one character between its brackets, so "[]" fails. The caller has
  // already seen the opening one.
  if (literal.size() < 3 || literal.back() != ']') return false;
  for (const char c : literal.substr(1, literal.size() - 2))
    if (!IsHex(c) && c != ':' && c != '.') return false;
  return true;
}

}  // namespace

std::string_view HostName(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    // Without a closing bracket the whole text is returned, and ValidLiteral then refuses it for
    // its last character.
    return close == std::string_view::npos ? host : host.substr(0, close + 1);
  }
  return host.substr(0, host.find(':'));
}

bool ValidHost(std::string_view host) {
  const std::string_view name = HostName(host);
  const bool validName = !name.empty() && name.front() == '[' ? ValidLiteral(name) : ValidName(name);
  if (!validName) return false;
  std::string_view port = host.substr(name.size());
  if (port.empty()) return true;
  // Six characters are the colon and up to five digits. A lone colon passes, while "[::1]x" fails
  // here.
  if (port.front() != ':' || port.size() > 6) return false;
  for (const char c : port.substr(1))
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace tarvex::host
