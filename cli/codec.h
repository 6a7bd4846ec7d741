// Hex and base64 (RFC 4648, section 4: the standard alphabet, '=' padding)
// for the command's --in, --out and --key-hex.
//
// The decoders skip ASCII whitespace (space, tab, line breaks, vertical tab,
// form feed) anywhere in the text, so wrapped and indented text reads as is;
// any other stray character is an error that names its line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

using Bytes = std::vector<std::uint8_t>;

// DecodeError says what is wrong with the text and where: what() is one line
// such as "bad hex digit 'g' at line 1, column 5", and offset() is the byte
// offset of that character (the text's length when the text ends too soon).
class DecodeError : public std::runtime_error {
 public:
  DecodeError(const std::string& what, std::size_t offset)
      : std::runtime_error(what), offset_(offset) {}
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// hex_encode returns two lowercase digits per byte, nothing else.
std::string hex_encode(std::span<const std::uint8_t> bytes);

// hex_encode_to writes hex_encode's 2 * bytes.size() digits at out.
void hex_encode_to(std::span<const std::uint8_t> bytes, char* out);

// TextPlace follows the line and column of a text read in pieces, for the
// messages of the decoders.
struct TextPlace {
  std::size_t offset = 0;  // of the next character, from the start of the text
  std::size_t line = 1;
  std::size_t line_start = 0;  // offset of the first character of the line
  std::size_t offset_in_feed = 0;  // the decoders' own: offset reached within one feed
};

// HexDecoder reads hex digits (either case), two to a byte, from a text fed
// in pieces of any size, a block of digits at a time through a table where
// the text holds digits only. feed writes at most (text.size() + 1) / 2 bytes at
// out and returns how many; finish ends the text. Both throw DecodeError:
// feed for a character that is neither a digit nor whitespace, finish for
// an odd number of digits.
class HexDecoder {
 public:
  std::size_t feed(std::string_view text, std::uint8_t* out);
  void finish() const;

 private:
  TextPlace place_;
  int high_ = -1;  // the first digit of a byte, or -1
};

// Base64Decoder reads base64, padded or not (the last group of 2 or 3
// characters, as apps write it without padding, gives 1 or 2 bytes), from a
// text fed in pieces. feed writes at most text.size() / 4 * 3 + 3 bytes at
// out and returns how many; finish writes the bytes of an unpadded last
// group (at most 2) and returns how many. They throw DecodeError for a
// character outside the alphabet, for '=' anywhere but in the last one or
// two places of the last group, for text after the padding, and for a text
// that ends with one character of a group or inside its padding. Unused low
// bits of the last character are ignored, as most decoders do.
class Base64Decoder {
 public:
  std::size_t feed(std::string_view text, std::uint8_t* out);
  std::size_t finish(std::uint8_t* out) const;

 private:
  TextPlace place_;
  std::uint32_t group_ = 0;  // the sextets of the group so far
  int in_group_ = 0;  // characters of the group so far, padding included
  int padding_ = 0;  // '=' seen in this group
  bool ended_ = false;  // a padded group closed the text
};

// hex_decode and base64_decode decode a whole text with the decoders above.
Bytes hex_decode(std::string_view text);

// base64_encode returns the padded base64 of bytes on one line, without a
// line break. Pieces of a multiple of 3 bytes encode to pieces of the whole.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// base64_encoded_len returns the length of base64_encode's text for n
// bytes, (n + 2) / 3 * 4; base64_encode_to writes that text at out.
constexpr std::size_t base64_encoded_len(std::size_t n) { return (n + 2) / 3 * 4; }
void base64_encode_to(std::span<const std::uint8_t> bytes, char* out);

Bytes base64_decode(std::string_view text);

// base64_decode_groups is a fast path for short texts such as one record
// per line: a text of whole groups of four characters of the alphabet, the
// last of which may end in one or two '=', is decoded to out (at most
// text.size() / 4 * 3 bytes) and its length returned, 0 for the empty text;
// any other text (whitespace, a stray, a group cut short, padding inside)
// gives BASE64_NOT_GROUPS with out's contents unspecified, for
// Base64Decoder to read, decode or name what is wrong. Where both decode a
// text they give the same bytes.
inline constexpr std::size_t BASE64_NOT_GROUPS = SIZE_MAX;
std::size_t base64_decode_groups(std::string_view text, std::uint8_t* out);

}  // namespace cli
