#include "cli/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace {

using cli::Bytes;
using cli::DecodeError;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Shared by both vector tables; in the hex table the base64 member holds hex digits.
struct Base64Case {
  std::string_view plain, base64;
};
// RFC 4648, section 10
constexpr Base64Case RFC4648_BASE64[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};
// RFC 4648, section 10 (base16)
constexpr Base64Case RFC4648_HEX[] = {
    {"", ""}, {"f", "66"}, {"fo", "666f"}, {"foo", "666f6f"}, {"foobar", "666f6f626172"},
};

TEST(CliCodec, Rfc4648Base64) {
  for (const auto& c : RFC4648_BASE64) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(cli::base64_encode(bytes_of(c.plain)), c.base64);
    EXPECT_EQ(cli::base64_decode(c.base64), bytes_of(c.plain));
  }
}

// RFC 4648, section 3.2: the same vectors with the padding left out, as
// Android's Base64.NO_PADDING and Java's withoutPadding() write them.
TEST(CliCodec, Base64WithoutPadding) {
  for (const auto& c : RFC4648_BASE64) {
    SCOPED_TRACE(c.plain);
    std::string bare(c.base64);
    // Stripping leaves 2 or 3 characters in the last group of the padded vectors, which finish
    // then has to turn into bytes; "Zm9v" loses nothing and is complete after feed.
    while (!bare.empty() && bare.back() == '=')
      bare.pop_back();
    EXPECT_EQ(cli::base64_decode(bare), bytes_of(c.plain));
    // A trailing line break must not count as a character of the open group.
    EXPECT_EQ(cli::base64_decode(bare + "\n"), bytes_of(c.plain));
  }
}

// Text fed in pieces, split at every place, decodes as the whole text does,
// and a bad character is named at its place in the whole text.
TEST(CliCodec, PiecesDecodeAsTheWhole) {
  // The line breaks and the unpadded end let cuts fall inside a group, between carriage return and
  // line feed, and in the tail left to finish.
  const std::string_view b64 = "Zm9v\nYmFy\r\nZm8";
  const std::string_view hex = "66 6f\n6F62\t61";
  // cut runs up to size() itself, so the first and last rounds feed one empty piece.
  for (std::size_t cut = 0; cut <= b64.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::uint8_t out[32];
    cli::Base64Decoder d;
    std::size_t n = d.feed(b64.substr(0, cut), out);
    // feed writes from the pointer it is given and keeps no output position, so the caller adds up
    // n.
    n += d.feed(b64.substr(cut), out + n);
    n += d.finish(out + n);
    EXPECT_EQ(Bytes(out, out + n), bytes_of("foobarfo"));
  }
  for (std::size_t cut = 0; cut <= hex.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::uint8_t out[32];
    cli::HexDecoder d;
    std::size_t n = d.feed(hex.substr(0, cut), out);
    n += d.feed(hex.substr(cut), out + n);
    d.finish();
    EXPECT_EQ(Bytes(out, out + n), bytes_of("fooba"));
  }
  // The third line starts at offset 6, so the x at offset 7 is in column 2.
  const std::string_view bad = "00\n11\n2x";
  for (std::size_t cut = 0; cut <= bad.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::uint8_t out[32];
    cli::HexDecoder d;
    try {
      // The inner feed runs first, as its count is part of the outer call's argument. With cut 8
      // the inner call meets the x and throws; with any smaller cut the outer one does.
      d.feed(bad.substr(cut), out + d.feed(bad.substr(0, cut), out));
      ADD_FAILURE() << "accepted";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.offset(), 7u);
      // The string_view makes this compare characters; two char pointers would be compared as
      // addresses.
      EXPECT_EQ(std::string_view(e.what()), "bad hex digit 'x' at line 3, column 2");
    }
  }
}

// Texts of many blocks, from the RFC 4648 examples repeated, so that the
// decoders' block path, its fallback and the feed boundaries all meet: each
// text decodes in two pieces cut anywhere, wrapped or not, and a stray at any
// place is named at that place.
TEST(CliCodec, LongTextsInPiecesAndStraysEverywhere) {
  std::string b64, hex, plain;
  for (int i = 0; i < 10; ++i) {
    b64 += "Zm9vYmFy";
    hex += "666f6f626172";
    plain += "foobar";
  }
  auto wrap = [](const std::string& t) {
    std::string w;
    for (std::size_t i = 0; i < t.size(); i += 19)
      w += t.substr(i, 19) + "\n";
    return w;
  };
  // Decodes text fed as two pieces cut at cut; throws DecodeError.
  auto decode = [](bool base64, std::string_view text, std::size_t cut) {
    std::uint8_t out[256];
    std::size_t n = 0;
    if (base64) {
      cli::Base64Decoder d;
      n = d.feed(text.substr(0, cut), out);
      n += d.feed(text.substr(cut), out + n);
      n += d.finish(out + n);
    } else {
      cli::HexDecoder d;
      n = d.feed(text.substr(0, cut), out);
      n += d.feed(text.substr(cut), out + n);
      d.finish();
    }
    return Bytes(out, out + n);
  };
  for (const bool base64 : {true, false}) {
    const std::string& text = base64 ? b64 : hex;
    const std::string wrapped = wrap(text);
    for (std::size_t cut = 0; cut <= wrapped.size(); ++cut) {
      SCOPED_TRACE(cut);
      if (cut <= text.size()) {
        EXPECT_EQ(decode(base64, text, cut), bytes_of(plain));
      }
      EXPECT_EQ(decode(base64, wrapped, cut), bytes_of(plain));
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (const std::size_t cut :
           {std::size_t{0}, std::size_t{7}, std::size_t{16}, at, at + 1, text.size()}) {
        SCOPED_TRACE(testing::Message() << "at " << at << " cut " << cut);
        std::string bad = text;
        bad[at] = '!';
        try {
          decode(base64, bad, std::min(cut, bad.size()));
          ADD_FAILURE() << "accepted";
        } catch (const DecodeError& e) {
          EXPECT_EQ(e.offset(), at);
          EXPECT_EQ(std::string_view(e.what()),
                    std::string("bad ") + (base64 ? "base64 character" : "hex digit") +
                        " '!' at line 1, column " + std::to_string(at + 1));
        }
      }
    }
  }
}

TEST(CliCodec, Rfc4648Hex) {
  for (const auto& c : RFC4648_HEX) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(cli::hex_encode(bytes_of(c.plain)), c.base64);
    EXPECT_EQ(cli::hex_decode(c.base64), bytes_of(c.plain));
  }
}

TEST(CliCodec, AllByteValues) {
  Bytes all;
  for (int i = 0; i < 256; ++i)
    all.push_back(static_cast<std::uint8_t>(i));
  const std::string hex = cli::hex_encode(all);
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(hex.substr(hex.size() - 8), "fcfdfeff");
  EXPECT_EQ(cli::hex_decode(hex), all);
  // The last three bytes, fd fe ff, are the 6-bit groups 63 31 59 63.
  EXPECT_EQ(cli::base64_encode(Bytes(all.end() - 3, all.end())), "/f7/");
  // 256 bytes are 85 groups of 3 and one byte over, so this round trip also goes through the
  // padded end.
  EXPECT_EQ(cli::base64_decode(cli::base64_encode(all)), all);
}

TEST(CliCodec, WhitespaceAndCaseAreAccepted) {
  // All six accepted whitespace characters occur here, before, between and after the bytes.
  EXPECT_EQ(cli::hex_decode("  DE ad\r\n\tBe\vef\f\n"), (Bytes{0xde, 0xad, 0xbe, 0xef}));
  EXPECT_EQ(cli::base64_decode("\n Zm9v\r\nYmE=\n\n"), bytes_of("fooba"));
  // Whitespace may also split the padding from its group and one '=' from the other.
  EXPECT_EQ(cli::base64_decode("Zg =\n="), bytes_of("f"));
}

// What a DecodeError must carry for text. When the text ends too soon, offset is its full length
// with whitespace counted, as in "1 2 3\n" with 6.
struct BadCase {
  std::string_view text;
  std::size_t offset;
  std::string_view message;
};
constexpr BadCase BAD_HEX[] = {
    {"0x12", 1, "bad hex digit 'x' at line 1, column 2"},
    {"12\n3g", 4, "bad hex digit 'g' at line 2, column 2"},
    {"12\x07", 2, "bad hex digit byte 0x07 at line 1, column 3"},
    {"123", 3, "odd number of hex digits: the last byte has only one"},
    {"1 2 3\n", 6, "odd number of hex digits: the last byte has only one"},
};
// "Z===" fails at its first '=', since one character is too few bits for a byte, while "Zg=" fails
// only at the end of the text.
constexpr BadCase BAD_BASE64[] = {
    {"Zm9v-mFy", 4, "bad base64 character '-' at line 1, column 5"},
    {"Zm9v\nYm_y", 7, "bad base64 character '_' at line 2, column 3"},
    {"Z===", 1, "bad base64 padding '=' at line 1, column 2"},
    {"Zm=v", 3, "bad base64 character 'v' at line 1, column 4"},
    {"Zg==Zg==", 4, "base64 text goes on after its '=' padding, at line 1, column 5"},
    {"Zm9vY", 5, "base64 text ends with a single character of a group of four"},
    {"Zg=", 3, "base64 text ends inside its '=' padding"},
    {"Zm9vZg\n=", 8, "base64 text ends inside its '=' padding"},
};

// ADD_FAILURE records the failure without throwing, so the entries after an accepted text are
// still tried.
void expect_rejected(Bytes (*decode)(std::string_view), const BadCase& c) {
  SCOPED_TRACE(c.text);
  try {
    decode(c.text);
    ADD_FAILURE() << "accepted";
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.offset(), c.offset);
    EXPECT_EQ(std::string_view(e.what()), c.message);
  }
}

TEST(CliCodec, BadHexNamesThePlace) {
  for (const auto& c : BAD_HEX)
    expect_rejected(cli::hex_decode, c);
}

TEST(CliCodec, BadBase64NamesThePlace) {
  for (const auto& c : BAD_BASE64)
    expect_rejected(cli::base64_decode, c);
}

// Base64 wrapped as coreutils' base64 (76 columns) and PEM (64) write it,
// with either line break, fed whole and in two pieces cut anywhere: the
// breaks fall between groups, inside the decoder's blocks. A stray on the
// third line is named at its line and column.
TEST(CliCodec, WrappedBase64) {
  std::string b64, plain;
  for (int i = 0; i < 40; ++i) {
    b64 += "Zm9vYmFy";  // RFC 4648: "foobar"
    plain += "foobar";
  }
  for (const std::size_t width : {std::size_t{76}, std::size_t{64}}) {
    for (const std::string_view eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(testing::Message() << width << " columns, " << eol.size() << "-byte breaks");
      std::string wrapped;
      for (std::size_t i = 0; i < b64.size(); i += width)
        wrapped += b64.substr(i, width) + std::string(eol);
      for (std::size_t cut = 0; cut <= wrapped.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::uint8_t out[256];
        cli::Base64Decoder d;
        std::size_t n = d.feed(std::string_view(wrapped).substr(0, cut), out);
        n += d.feed(std::string_view(wrapped).substr(cut), out + n);
        n += d.finish(out + n);
        EXPECT_EQ(Bytes(out, out + n), bytes_of(plain));
      }
      for (const std::size_t column : {std::size_t{0}, std::size_t{37}, width - 1}) {
        const std::size_t at = 2 * (width + eol.size()) + column;
        std::string bad = wrapped;
        bad[at] = '!';
        const std::string message =
            "bad base64 character '!' at line 3, column " + std::to_string(column + 1);
        const BadCase c{bad, at, message};
        expect_rejected(cli::base64_decode, c);
      }
    }
  }
}

}  // namespace

namespace {

// base64_decode_groups as a Bytes, or nullopt for BASE64_NOT_GROUPS.
std::optional<Bytes> groups_of(std::string_view text) {
  Bytes out(text.size() / 4 * 3 + 1, 0xEE);
  const std::size_t n = cli::base64_decode_groups(text, out.data());
  if (n == cli::BASE64_NOT_GROUPS) return std::nullopt;
  out.resize(n);
  return out;
}

}  // namespace

// The fast path decodes what it takes as the decoder does, and passes
// everything else on.
TEST(CliCodec, Base64GroupsFastPath) {
  for (const auto& c : RFC4648_BASE64) {
    SCOPED_TRACE(c.base64);
    EXPECT_EQ(groups_of(c.base64), bytes_of(c.plain));
  }
  // Every byte value in every place of a group, and both paddings.
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t n = 254; n <= 256; ++n) {
    const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(groups_of(cli::base64_encode(part)), part);
  }
  // Texts the decoder reads (whitespace, no padding) or refuses: none is
  // the fast path's.
  const std::string_view refused[] = {"Zm9",
                                      "Zm9vYg",
                                      "Zm9v\nYmFy",
                                      "Zm9v Ymxx",
                                      "Zg==Zm9v",
                                      "Zg=a",
                                      "Z===",
                                      "====",
                                      "Zm9-",
                                      "Zm9v\xff",
                                      "Zm9vYmF\xff",
                                      "Zm9vYm=y",
                                      std::string_view("\0\0\0\0", 4)};
  for (const std::string_view text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(groups_of(text), std::nullopt);
  }
}
