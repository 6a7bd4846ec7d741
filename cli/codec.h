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

// hex_decode reads pairs of digits (either case) into bytes. Throws
// DecodeError for a character that is neither a digit nor whitespace, and
// for an odd number of digits.
Bytes hex_decode(std::string_view text);

// base64_encode returns the padded base64 of bytes on one line, without a
// line break.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// base64_decode reads padded base64. Throws DecodeError for a character
// outside the alphabet, for '=' anywhere but in the last one or two places
// of the last group of four, and for text that stops inside a group. Unused
// low bits of the last character are ignored, as most decoders do.
Bytes base64_decode(std::string_view text);

}  // namespace cli
