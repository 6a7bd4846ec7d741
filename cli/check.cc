#include "cli/check.h"

#include <cerrno>
#include <iostream>
#include <optional>

#include "cli/errors.h"
#include "cli/quote.h"

using namespace cryptor;  // the library's C++ API

namespace cli {
namespace {

bool is_white(char c) { return c == ' ' || c == '\t'; }

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Handles ASCII letters alone, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Exactly hex_len hex digits and nothing after them.
bool all_hex(std::string_view s, std::size_t hex_len) {
  if (s.size() != hex_len) return false;
  for (const char c : s) {
    if (!is_hex(c)) return false;
  }
  return true;
}

// The name of an escaped line: \\, \n and \r only; nothing else may follow a
// backslash, and a name may not end in one.
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The reverse of unescape: a name of a, newline, b becomes the four characters a, backslash, n, b,
// which fit on one line.
std::string escape(std::string_view name) {
  std::string out;
  for (const char c : name) {
    out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  }
  return out;
}

struct Line {
  std::string digest;  // hex, as written
  std::string name;
};

// One checksum line, read as coreutils reads it. reversed carries across the
// run whether the lines have the one-space form "<digest> <name>" (1), the
// two-character form "<digest>  <name>" or "<digest> *<name>" (0), or not yet
// known (-1): the two may not mix.
std::optional<Line> parse(std::string_view s, std::string_view tag, std::size_t hex_len,
                          int* reversed) {
  std::size_t i = 0;
  while (i < s.size() && is_white(s[i]))
    ++i;
  bool escaped = false;
  if (i < s.size() && s[i] == '\\') {
    ++i;
    escaped = true;
  }
  if (s.substr(i).starts_with(tag)) {
    i += tag.size();
    if (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '(') return std::nullopt;
    const std::string_view rest = s.substr(i + 1);
    const std::size_t close = rest.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    Line line;
    if (escaped) {
      std::optional<std::string> name = unescape(rest.substr(0, close));
      if (!name) return std::nullopt;
      line.name = *name;
    } else {
      line.name = std::string(rest.substr(0, close));
    }
    std::size_t j = close + 1;
    while (j < rest.size() && is_white(rest[j]))
      ++j;
    if (j >= rest.size() || rest[j] != '=') return std::nullopt;
    ++j;
    while (j < rest.size() && is_white(rest[j]))
      ++j;
    if (!all_hex(rest.substr(j), hex_len)) return std::nullopt;
    line.digest = std::string(rest.substr(j));
    return line;
  }
  // At least the digest, a blank and a one-character name.
  if (s.size() - i < hex_len + 2) return std::nullopt;
  Line line;
  line.digest = std::string(s.substr(i, hex_len));
  i += hex_len;
  if (!is_white(s[i])) return std::nullopt;
  if (!all_hex(line.digest, hex_len)) return std::nullopt;
  ++i;
  if (s.size() - i == 1 || (s[i] != ' ' && s[i] != '*')) {
    if (*reversed == 0) return std::nullopt;
    *reversed = 1;
  } else if (*reversed != 1) {
    *reversed = 0;
    ++i;
  }
  const std::string_view name = s.substr(i);
  if (escaped) {
    std::optional<std::string> unescaped = unescape(name);
    if (!unescaped) return std::nullopt;
    line.name = *unescaped;
  } else {
    line.name = std::string(name);
  }
  return line;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void warn(const std::string& message) { std::cerr << "cryptor: " << message << '\n'; }

}  // namespace

std::string digest_line(std::string_view digest, std::string_view name, const LineForm& form) {
  const bool marked = !form.zero && name.find_first_of("\\\n\r") != std::string_view::npos;
  const std::string shown = marked ? escape(name) : std::string(name);
  std::string line = marked ? "\\" : "";
  if (form.tag.empty()) {
    line.append(digest).append(form.binary ? " *" : "  ").append(shown);
  } else {
    line.append(form.tag).append(" (").append(shown).append(") = ").append(digest);
  }
  return line + (form.zero ? '\0' : '\n');
}

int check_files(const std::vector<std::string>& files, std::string_view tag, std::size_t hex_len,
                const std::function<Bytes(const std::string&)>& digest, const CheckOptions& options,
                Output* out) {
  int status = 0;
  int reversed = -1;
  for (const std::string& file : files) {
    std::string text;
    try {
      read_chunks(file, [&](const std::uint8_t* p, std::int32_t n) {
        text.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
      });
    } catch (const UsageError& e) {
      warn(e.what());
      status = 2;
      continue;
    }
    const std::string shown_file = quote_file(file);
    std::size_t line_number = 0, misformatted = 0, unreadable = 0, mismatched = 0;
    bool any_line = false, any_match = false;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string_view s(text.data() + at, end - at);
      at = end + 1;
      ++line_number;
      if (s.starts_with('#')) continue;
      if (s.ends_with('\r')) s.remove_suffix(1);
      if (s.empty()) continue;
      // No file name holds a NUL byte, in either form of line.
      const std::optional<Line> line =
          s.find('\0') == std::string_view::npos ? parse(s, tag, hex_len, &reversed) : std::nullopt;
      if (!line || (file == "-" && line->name == "-")) {
        ++misformatted;
        if (options.warn) {
          warn(shown_file + ": " + std::to_string(line_number) + ": improperly formatted " +
               std::string(tag) + " checksum line");
        }
        continue;
      }
      any_line = true;
      // Only a name that would break the line is escaped in the report.
      const bool escape_name = !options.status && line->name.find('\n') != std::string::npos;
      const std::string shown =
          (escape_name ? "\\" : "") + (escape_name ? escape(line->name) : line->name);
      Bytes d;
      try {
        d = digest(line->name);
      } catch (const FileError& e) {
        if (options.ignore_missing && e.error() == ENOENT) continue;
        warn(e.what());
        ++unreadable;
        if (!options.status) out->write(shown + ": FAILED open or read\n");
        continue;
      }
      std::string expected = line->digest;
      for (char& c : expected)
        c = lower(c);
      const bool match = hex_encode(d) == expected;
      if (match) {
        any_match = true;
      } else {
        ++mismatched;
      }
      if (!options.status && (!match || !options.quiet)) {
        out->write(shown + (match ? ": OK\n" : ": FAILED\n"));
      }
    }
    if (!any_line) {
      warn(shown_file + ": no properly formatted checksum lines found");
    } else if (!options.status) {
      if (misformatted != 0) {
        warn("WARNING: " + plural(misformatted, "line is", "lines are") + " improperly formatted");
      }
      if (unreadable != 0) {
        warn("WARNING: " + plural(unreadable, "listed file", "listed files") +
             " could not be read");
      }
      if (mismatched != 0) {
        warn("WARNING: " + plural(mismatched, "computed checksum", "computed checksums") +
             " did NOT match");
      }
      if (options.ignore_missing && !any_match) warn(shown_file + ": no file was verified");
    }
    const bool passed = any_line && any_match && mismatched == 0 && unreadable == 0 &&
                        (!options.strict || misformatted == 0);
    if (!passed && status == 0) status = 1;
  }
  return status;
}

}  // namespace cli
