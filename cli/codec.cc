#include "cli/codec.h"

#include <array>
#include <cstdio>

namespace cli {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Must equal the -1 that HexDecoder's high_ starts with, since feed and finish compare high_ with
// it.
constexpr int NOT_A_DIGIT = -1;

// The decoders' tables: a character's value, or NOT_IN_TABLE for any
// character outside the digits or the alphabet (whitespace and '='
// included), which the slow path then reads.
constexpr std::uint8_t NOT_IN_TABLE = 0x80;
constexpr std::size_t HEX_BLOCK = 16;  // characters, 8 bytes
constexpr std::size_t BASE64_BLOCK = 16;  // characters, 12 bytes

constexpr std::array<std::uint8_t, 256> make_table(const char* alphabet) {
  std::array<std::uint8_t, 256> t{};
  for (std::uint8_t& v : t)
    v = NOT_IN_TABLE;
  for (std::uint8_t i = 0; alphabet[i] != '\0'; ++i)
    t[static_cast<std::uint8_t>(alphabet[i])] = i;
  return t;
}

constexpr std::array<std::uint8_t, 256> HEX_VALUE = [] {
  std::array<std::uint8_t, 256> t = make_table("0123456789abcdef");
  for (std::uint8_t i = 0; i < 6; ++i)
    t[static_cast<std::uint8_t>('A' + i)] = static_cast<std::uint8_t>(10 + i);
  return t;
}();
constexpr std::array<std::uint8_t, 256> BASE64_VALUE =
    make_table("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

// HEX_PAIR: two characters (the first in the high byte) to their byte, with
// PAIR_BAD set when either is not a hex digit: one lookup per byte.
constexpr std::uint16_t PAIR_BAD = 0x100;
constexpr std::array<std::uint16_t, 65536> HEX_PAIR = [] {
  std::array<std::uint16_t, 65536> t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::uint8_t hi = HEX_VALUE[i >> 8], lo = HEX_VALUE[i & 0xff];
    t[i] = ((hi | lo) & NOT_IN_TABLE) != 0 ? PAIR_BAD : static_cast<std::uint16_t>(hi << 4 | lo);
  }
  return t;
}();

// BASE64_AT[k]: the sextet of a group's k-th character already at its place
// in the group's 24 bits, with GROUP_BAD set for a character outside the
// alphabet, so that a group is four lookups ORed.
constexpr std::uint32_t GROUP_BAD = 1u << 24;
constexpr std::array<std::array<std::uint32_t, 256>, 4> BASE64_AT = [] {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t c = 0; c < 256; ++c) {
      const std::uint8_t v = BASE64_VALUE[c];
      t[k][c] = (v & NOT_IN_TABLE) != 0 ? GROUP_BAD : std::uint32_t{v} << (18 - 6 * k);
    }
  }
  return t;
}();

// The group of the four characters at p: its 24 bits, with GROUP_BAD set
// when one of them is outside the alphabet.
std::uint32_t group_at(const std::uint8_t* p) {
  return BASE64_AT[0][p[0]] | BASE64_AT[1][p[1]] | BASE64_AT[2][p[2]] | BASE64_AT[3][p[3]];
}

// Writes the three bytes of a group's 24 bits at out.
void put_group(std::uint32_t v, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(v >> 16);
  out[1] = static_cast<std::uint8_t>(v >> 8);
  out[2] = static_cast<std::uint8_t>(v);
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return NOT_A_DIGIT;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return NOT_A_DIGIT;
}

// "'g'" for a printable character, "byte 0x07" for any other.
std::string describe(char c) {
  // Without the cast a byte such as 0xe9 could be negative and print as 0xffffffe9.
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u <= 0x7e) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02x", u);
  return buf;
}

// Moves place past c.
void advance(TextPlace* place, char c) {
  // The offset moves first, because a line starts after its line feed. In "12\n3g" the line feed
  // is at 2, line_start becomes 3, and the g at 4 is column 2. A lone carriage return starts no
  // line.
  ++place->offset;
  if (c == '\n') {
    ++place->line;
    place->line_start = place->offset;
  }
}

std::string position(const TextPlace& place) {
  return "line " + std::to_string(place.line) + ", column " +
         std::to_string(place.offset - place.line_start + 1);
}

[[noreturn]] void bad_character(const TextPlace& place, char c, const char* kind) {
  throw DecodeError(std::string("bad ") + kind + " " + describe(c) + " at " + position(place),
                    place.offset);
}

}  // namespace

void hex_encode_to(std::span<const std::uint8_t> bytes, char* out) {
  for (const std::uint8_t b : bytes) {
    *out++ = HEX_DIGITS[b >> 4];
    *out++ = HEX_DIGITS[b & 0xF];
  }
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2, '\0');
  hex_encode_to(bytes, out.data());
  return out;
}

std::size_t HexDecoder::feed(std::string_view text, std::uint8_t* out) {
  std::size_t n = 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  const std::size_t len = text.size();
  while (i < len) {
    // Whole blocks of digits, one test per block; a block holding anything
    // else is read a character at a time up to that character.
    if (high_ == NOT_A_DIGIT) {
      while (i + HEX_BLOCK <= len) {
        std::uint16_t bad = 0;
        for (std::size_t k = 0; k < HEX_BLOCK; k += 2) {
          const std::uint16_t v = HEX_PAIR[std::size_t{p[i + k]} << 8 | p[i + k + 1]];
          bad |= v;
          out[n + k / 2] = static_cast<std::uint8_t>(v);
        }
        if ((bad & PAIR_BAD) != 0) break;
        n += HEX_BLOCK / 2;
        i += HEX_BLOCK;
      }
      place_.offset += i - place_.offset_in_feed;
      place_.offset_in_feed = i;
      if (i >= len) break;
    }
    const char c = text[i];
    if (!is_space(c)) {
      const int v = hex_value(c);
      if (v == NOT_A_DIGIT) bad_character(place_, c, "hex digit");
      if (high_ == NOT_A_DIGIT) {
        high_ = v;
      } else {
        out[n++] = static_cast<std::uint8_t>(high_ << 4 | v);
        high_ = NOT_A_DIGIT;
      }
    }
    advance(&place_, c);
    ++i;
    place_.offset_in_feed = i;
  }
  place_.offset_in_feed = 0;
  return n;
}

void HexDecoder::finish() const {
  if (high_ != NOT_A_DIGIT) {
    throw DecodeError("odd number of hex digits: the last byte has only one", place_.offset);
  }
}

Bytes hex_decode(std::string_view text) {
  Bytes out(text.size() / 2 + 1);
  HexDecoder decoder;
  out.resize(decoder.feed(text, out.data()));
  decoder.finish();
  return out;
}

void base64_encode_to(std::span<const std::uint8_t> bytes, char* out) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out[0] = BASE64_ALPHABET[(v >> 18) & 0x3F];
    out[1] = BASE64_ALPHABET[(v >> 12) & 0x3F];
    out[2] = BASE64_ALPHABET[(v >> 6) & 0x3F];
    out[3] = BASE64_ALPHABET[v & 0x3F];
    out += 4;
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out[0] = BASE64_ALPHABET[(v >> 18) & 0x3F];
    out[1] = BASE64_ALPHABET[(v >> 12) & 0x3F];
    out[2] = rest == 2 ? BASE64_ALPHABET[(v >> 6) & 0x3F] : '=';
    out[3] = '=';
  }
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out(base64_encoded_len(bytes.size()), '\0');
  base64_encode_to(bytes, out.data());
  return out;
}

std::size_t Base64Decoder::feed(std::string_view text, std::uint8_t* out) {
  std::size_t n = 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t len = text.size();
  std::size_t i = 0;
  while (i < len) {
    // Whole groups of four characters of the alphabet, three bytes each,
    // one test per block of groups. A block that holds anything else keeps
    // its whole groups before it; a line break there, where wrapped text
    // (76 or 64 columns) has it, is stepped over without leaving the loop.
    // '=', other whitespace and strays end the block and are read a
    // character at a time.
    if (in_group_ == 0 && !ended_) {
      while (i + BASE64_BLOCK <= len) {
        std::uint32_t bad = 0;
        for (std::size_t k = 0; k < BASE64_BLOCK; k += 4) {
          const std::uint32_t v = group_at(p + i + k);
          bad |= v;
          put_group(v, out + n + k / 4 * 3);
        }
        if ((bad & GROUP_BAD) == 0) {
          n += BASE64_BLOCK / 4 * 3;
          i += BASE64_BLOCK;
          continue;
        }
        // The groups were all written above; those before the first bad one
        // are kept.
        while ((group_at(p + i) & GROUP_BAD) == 0) {
          n += 3;
          i += 4;
        }
        std::size_t next = i;
        if (p[next] == '\r') ++next;
        if (next >= len || p[next] != '\n') break;
        ++next;  // a line break, "\r\n" or "\n": the next line starts after it
        place_.offset += next - place_.offset_in_feed;
        place_.offset_in_feed = next;
        ++place_.line;
        place_.line_start = place_.offset;
        i = next;
      }
      place_.offset += i - place_.offset_in_feed;
      place_.offset_in_feed = i;
      if (i >= len) break;
    }
    const char c = text[i];
    ++i;
    place_.offset_in_feed = i;
    if (is_space(c)) {
      advance(&place_, c);
      continue;
    }
    if (ended_) {
      throw DecodeError("base64 text goes on after its '=' padding, at " + position(place_),
                        place_.offset);
    }
    if (c == '=') {
      // Padding stands for the third and fourth or the fourth character only.
      if (in_group_ < 2) bad_character(place_, c, "base64 padding");
      ++padding_;
    } else {
      const int v = base64_value(c);
      if (v == NOT_A_DIGIT || padding_ > 0) bad_character(place_, c, "base64 character");
      group_ = group_ << 6 | static_cast<std::uint32_t>(v);
    }
    advance(&place_, c);
    if (++in_group_ < 4) continue;
    group_ <<= 6 * padding_;
    out[n++] = static_cast<std::uint8_t>(group_ >> 16);
    if (padding_ < 2) out[n++] = static_cast<std::uint8_t>(group_ >> 8);
    if (padding_ < 1) out[n++] = static_cast<std::uint8_t>(group_);
    ended_ = padding_ > 0;
    group_ = 0;
    in_group_ = 0;
    padding_ = 0;
  }
  place_.offset_in_feed = 0;
  return n;
}

std::size_t Base64Decoder::finish(std::uint8_t* out) const {
  if (in_group_ == 0) return 0;
  // Must precede the count tests: "Zg=" has three characters in its group and would otherwise pass
  // for an unpadded one.
  if (padding_ > 0) {
    throw DecodeError("base64 text ends inside its '=' padding", place_.offset);
  }
  if (in_group_ == 1) {
    throw DecodeError("base64 text ends with a single character of a group of four", place_.offset);
  }
  // 2 characters hold 12 bits (one byte), 3 hold 18 (two bytes).
  const std::uint32_t bits = group_ << (6 * (4 - in_group_));
  // For "Zm8" bits is 0x666f00, which gives 0x66 and 0x6f.
  out[0] = static_cast<std::uint8_t>(bits >> 16);
  if (in_group_ == 2) return 1;
  out[1] = static_cast<std::uint8_t>(bits >> 8);
  return 2;
}

std::size_t base64_decode_groups(std::string_view text, std::uint8_t* out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t len = text.size();
  if (len % 4 != 0) return BASE64_NOT_GROUPS;
  if (len == 0) return 0;
  std::uint32_t bad = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 4 < len; i += 4) {
    const std::uint32_t v = BASE64_AT[0][p[i]] | BASE64_AT[1][p[i + 1]] | BASE64_AT[2][p[i + 2]] |
                            BASE64_AT[3][p[i + 3]];
    bad |= v;
    out[n] = static_cast<std::uint8_t>(v >> 16);
    out[n + 1] = static_cast<std::uint8_t>(v >> 8);
    out[n + 2] = static_cast<std::uint8_t>(v);
    n += 3;
  }
  // The last group: two or three characters and their padding, or four.
  const std::uint8_t* g = p + len - 4;
  const int padding = g[3] != '=' ? 0 : g[2] != '=' ? 1 : 2;
  std::uint32_t v = BASE64_AT[0][g[0]] | BASE64_AT[1][g[1]];
  if (padding < 2) v |= BASE64_AT[2][g[2]];
  if (padding < 1) v |= BASE64_AT[3][g[3]];
  if (((bad | v) & GROUP_BAD) != 0) return BASE64_NOT_GROUPS;
  out[n++] = static_cast<std::uint8_t>(v >> 16);
  if (padding < 2) out[n++] = static_cast<std::uint8_t>(v >> 8);
  if (padding < 1) out[n++] = static_cast<std::uint8_t>(v);
  return n;
}

Bytes base64_decode(std::string_view text) {
  // The extra 3 bytes hold the last partial group: 7 characters get 6 bytes of room and decode to
  // 5.
  Bytes out(text.size() / 4 * 3 + 3);
  Base64Decoder decoder;
  std::size_t n = decoder.feed(text, out.data());
  n += decoder.finish(out.data() + n);
  out.resize(n);
  return out;
}

}  // namespace cli
