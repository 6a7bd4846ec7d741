/*
 * Turns arbitrary bytes into one printable shell word. quote walks the name twice with the same
 * decoder, printable_at: the first pass only sets flags that choose among bare, double-quoted and
 * single-quoted output, and the second writes the single-quoted form, switching in and out of
 * $'...' around unprintable bytes. Both passes step by the decoder's length, or by one byte where
 * it returns 0. The other two functions build on quote's result.
 */
#include "cli/quote.h"

#include <cstdint>

namespace cli {
namespace {

// The length of the printable UTF-8 character at s[i], or 0 for a control
// byte, a byte that starts no valid sequence, or a code point below U+00A0
// (C1 controls) or a line or paragraph separator.
std::size_t printable_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  if (b >= 0x20 && b < 0x7f) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2;
    cp = b & 0x1fu;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3;
    cp = b & 0x0fu;
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  // Must come before the loop below, which reads up to s[i + n - 1]; a sequence cut off by the end
  // of the name counts as unprintable.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<std::uint8_t>(s[i + k]);
    if ((c & 0xc0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3fu);
  }
  // Indexed by n, the smallest code point that needs n bytes: e0 80 80 decodes to 0, below 0x800,
  // and is refused as overlong.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  if (cp < 0xa0 || cp == 0x2028 || cp == 0x2029) return 0;
  return n;
}

// Characters the shell reads specially anywhere in a word.
bool special(char c) {
  switch (c) {
    case ' ':
    case '!':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
      return true;
    default:
      return false;
  }
}

// Characters that break a double-quoted name, in the shell or in C.
bool breaks_double_quotes(char c) {
  switch (c) {
    case '!':
    case '"':
    case '#':
    case '$':
    case '&':
    case '(':
    case ')':
    case '*':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

// Appends b as a C escape: 0x0a becomes \n, and 0x1b becomes \033 from its digits 0, 3 and 3.
void escape_byte(std::string* out, std::uint8_t b) {
  static constexpr char NAMED[] = "abtnvfr";  // \a (7) to \r (13)
  *out += '\\';
  if (b >= 7 && b <= 13) {
    *out += NAMED[b - 7];
    return;
  }
  *out += static_cast<char>('0' + (b >> 6));
  *out += static_cast<char>('0' + ((b >> 3) & 7));
  *out += static_cast<char>('0' + (b & 7));
}

}  // namespace

std::string quote(std::string_view name) {
  if (name.empty()) return "''";
  bool plain = true, controls = false, single = false, double_ok = true;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = printable_at(name, i);
    if (n == 0) {
      plain = false;
      controls = true;
      // One byte only, so the bytes after a bad lead are judged afresh; U+2028 ends up as
      // \342\200\250.
      ++i;
      continue;
    }
    const char c = name[i];
    if (n == 1) {
      if (special(c) || ((c == '#' || c == '~') && i == 0) ||
          ((c == '{' || c == '}') && name.size() == 1)) {
        plain = false;
      }
      if (c == '\'') single = true;
      if (breaks_double_quotes(c)) double_ok = false;
    }
    i += n;
  }
  if (plain) return std::string(name);
  // it's becomes "it's", but it's $5 fails double_ok because of the $ and becomes 'it'\''s $5'.
  if (single && !controls && double_ok) {
    std::string out(1, '"');
    out.append(name);
    out += '"';
    return out;
  }
  std::string out = "'";
  bool escaping = false;  // inside $'...'
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = printable_at(name, i);
    if (n == 0) {
      if (!escaping) out += "'$'";
      escaping = true;
      escape_byte(&out, static_cast<std::uint8_t>(name[i]));
      ++i;
      continue;
    }
    // Closes $'...' and reopens plain single quotes.
    if (escaping) out += "''";
    escaping = false;
    if (name[i] == '\'') {
      out += "'\\''";
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  out += '\'';
  return out;
}

std::string quote_always(std::string_view name) {
  std::string q = quote(name);
  // Any quoting adds at least two characters, so equal sizes mean the name came back unchanged.
  if (q.size() != name.size()) return q;
  std::string out(1, '\'');
  out.append(q);
  out += '\'';
  return out;
}

std::string quote_file(const std::string& path) {
  return path == "-" ? "standard input" : quote(path);
}

}  // namespace cli
