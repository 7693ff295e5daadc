#include "platform/posix/reg_file.h"

#include <algorithm>
#include <cstdint>

namespace tarvex::platform::posix {
namespace {

constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHives[] = {"hkey_local_machine", "hkey_current_user", "hkey_classes_root", "hkey_users",
                                       "hkey_current_config"};

void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Converts UTF-16LE (after its byte-order mark) to UTF-8; returns false for a
// broken text.
bool DecodeUtf16(std::string_view bytes, std::string* out) {
  if (bytes.size() % 2 != 0) return false;
  auto unitAt = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t code = unitAt(i);
    if (code >= 0xD800 && code < 0xDC00) {
      if (i + 2 >= bytes.size()) return false;
      std::uint32_t low = unitAt(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (code >= 0xDC00 && code < 0xE000) {
      return false;
    }
    AppendUtf8(code, out);
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && FoldCase(text.substr(0, prefix.size())) == prefix;
}

// Reads a quoted text with the escapes \\ and \" that starts at the '"' at
// text[*pos], and leaves *pos after the closing quote.
bool ParseQuoted(std::string_view text, std::size_t* pos, std::string* out) {
  std::size_t i = *pos + 1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i == text.size() || (text[i] != '\\' && text[i] != '"')) return false;
      c = text[i];
    }
    out->push_back(c);
  }
  return false;
}

// Returns the stored path of a section header's key ("HKEY_...\path", without
// the brackets), or an empty text when it names no key of a known hive.
std::string SectionKey(std::string_view inside) {
  std::string path = KeyPath(inside);
  std::string_view hive = std::string_view(path).substr(0, path.find('\\'));
  for (std::string_view known : kHives) {
    if (hive == known) return path;
  }
  return {};
}

struct Parser {
  RegistryImage image;
  std::map<std::string, std::string>* key = nullptr;  // is null in a deletion section
  bool inSection = false;
  bool continued = false;  // the last line of a binary value ended in '\'

  bool Section(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') return false;
    std::string_view inside = line.substr(1, line.size() - 2);
    bool deletion = !inside.empty() && inside.front() == '-';
    if (deletion) inside.remove_prefix(1);
    std::string path = SectionKey(inside);
    if (path.empty()) return false;
    inSection = true;
    if (deletion) {
      key = nullptr;
      image.keys.erase(path);
      std::string below = path + '\\';
      for (auto it = image.keys.lower_bound(below); it != image.keys.end() && it->first.compare(0, below.size(), below) == 0;) {
        it = image.keys.erase(it);
      }
      return true;
    }
    // A key implies its parents, as in the registry.
    for (std::size_t step = path.find('\\'); step != std::string::npos; step = path.find('\\', step + 1)) {
      image.keys[path.substr(0, step)];
    }
    key = &image.keys[path];
    return true;
  }

  bool Value(std::string_view line) {
    if (!inSection) return false;
    std::string name;
    std::size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] != '"' || !ParseQuoted(line, &pos, &name)) {
      return false;
    }
    std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest.front() != '=') return false;
    rest = Trim(rest.substr(1));
    name = FoldCase(name);
    if (!rest.empty() && rest.front() == '"') {
      std::string text;
      pos = 0;
      if (!ParseQuoted(rest, &pos, &text) || pos != rest.size()) return false;
      if (key != nullptr) (*key)[name] = std::move(text);
      return true;
    }
    if (rest == "-") {
      if (key != nullptr) key->erase(name);
      return true;
    }
    // Values of other types are no texts; they are skipped with their
    // continuation lines.
    if (StartsWithNoCase(rest, "dword:") || StartsWithNoCase(rest, "hex:") || StartsWithNoCase(rest, "hex(")) {
      continued = rest.back() == '\\';
      return true;
    }
    return false;
  }

  bool Line(std::string_view line) {
    if (continued) {
      continued = !line.empty() && line.back() == '\\';
      return true;
    }
    if (line.empty() || line.front() == ';') return true;
    if (line.front() == '[') return Section(line);
    return Value(line);
  }
};

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string KeyPath(std::string_view path) {
  std::string stored;
  if (!path.empty() && path.front() == '\\') return stored;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t end = std::min(path.find('\\', pos), path.size());
    if (end > pos) {
      if (!stored.empty()) stored += '\\';
      stored.append(FoldCase(path.substr(pos, end - pos)));
    }
    pos = end + 1;
  }
  return stored;
}

std::optional<RegistryImage> ParseRegFile(std::string_view bytes) {
  std::string text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    if (!DecodeUtf16(bytes.substr(2), &text)) return std::nullopt;
  } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text = bytes.substr(3);
  } else {
    text = bytes;
  }
  // A registry text never holds a NUL; a file that does is no .reg file.
  if (text.find('\0') != std::string::npos) return std::nullopt;

  Parser parser;
  bool first = true;
  std::string_view rest = text;
  while (!rest.empty()) {
    // Lines end in CR LF, LF or a CR alone, as the registry editor reads them.
    const std::size_t end = rest.find_first_of("\r\n");
    std::string_view line = Trim(rest.substr(0, end));
    if (end == std::string_view::npos) {
      rest = {};
    } else {
      rest.remove_prefix(rest.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
    }
    if (first) {
      if (line != kHeader4 && line != kHeader5) return std::nullopt;
      first = false;
    } else if (!parser.Line(line)) {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;
  return std::move(parser.image);
}

}  // namespace tarvex::platform::posix
