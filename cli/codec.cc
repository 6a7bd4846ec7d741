#include "cli/codec.h"

#include <array>
#include <cstdio>

namespace cli {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int NOT_A_DIGIT = -1;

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
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u <= 0x7e) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02x", u);
  return buf;
}

// "line L, column C" of offset in text, both from 1.
std::string position(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

[[noreturn]] void bad_character(std::string_view text, std::size_t at, const char* kind) {
  throw DecodeError(
      std::string("bad ") + kind + " " + describe(text[at]) + " at " + position(text, at), at);
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out += HEX_DIGITS[b >> 4];
    out += HEX_DIGITS[b & 0xF];
  }
  return out;
}

Bytes hex_decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 2);
  int high = NOT_A_DIGIT;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_space(text[i])) continue;
    const int v = hex_value(text[i]);
    if (v == NOT_A_DIGIT) bad_character(text, i, "hex digit");
    if (high == NOT_A_DIGIT) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = NOT_A_DIGIT;
    }
  }
  if (high != NOT_A_DIGIT) {
    throw DecodeError("odd number of hex digits: the last byte has only one", text.size());
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6)
      out += BASE64_ALPHABET[(v >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += BASE64_ALPHABET[(v >> 18) & 0x3F];
    out += BASE64_ALPHABET[(v >> 12) & 0x3F];
    out += rest == 2 ? BASE64_ALPHABET[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

Bytes base64_decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;  // the sextets of the group so far
  int in_group = 0;  // characters of the group so far, padding included
  int padding = 0;  // '=' seen in this group
  bool ended = false;  // a padded group closed the text
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_space(c)) continue;
    if (ended) {
      throw DecodeError("base64 text goes on after its '=' padding, at " + position(text, i), i);
    }
    if (c == '=') {
      // Padding stands for the third and fourth or the fourth character only.
      if (in_group < 2) bad_character(text, i, "base64 padding");
      ++padding;
    } else {
      const int v = base64_value(c);
      if (v == NOT_A_DIGIT || padding > 0) bad_character(text, i, "base64 character");
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    if (++in_group < 4) continue;
    group <<= 6 * padding;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    ended = padding > 0;
    group = 0;
    in_group = 0;
    padding = 0;
  }
  if (in_group != 0) {
    throw DecodeError("base64 text ends inside a group of four characters (missing '=' padding?)",
                      text.size());
  }
  return out;
}

}  // namespace cli
