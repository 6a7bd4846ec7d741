#include "cli/lines.h"

#include <cstring>
#include <iostream>
#include <string_view>

#include "cli/codec.h"
#include "cli/errors.h"
#include "cli/secret.h"

namespace cli {
namespace {

// The output text gathered before a write.
constexpr std::size_t WRITE_LEN = 64 * 1024;

class Records {
 public:
  Records(const std::string& path, Encoding in, Encoding out, std::uint64_t limit, std::size_t tail,
          const RecordFn& record, Output* output)
      : name_(display_name(path)),
        in_(in),
        out_(out),
        // The text of one record may hold whitespace besides its digits, as
        // the text of one message may (read_message).
        text_limit_(in == Encoding::hex ? 3 * limit : 2 * limit),
        tail_(tail),
        record_(record),
        output_(output),
        text_(WRITE_LEN) {}

  // feed takes the next n bytes of the file.
  void feed(const std::uint8_t* p, std::size_t n) {
    const char* at = reinterpret_cast<const char*>(p);
    const char* end = at + n;
    while (at < end) {
      const auto* nl =
          static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const char* stop = nl != nullptr ? nl : end;
      if (nl != nullptr && carry_.empty() && !overlong_) {
        line(at, static_cast<std::size_t>(nl - at));  // the common case: no copy
      } else {
        keep(at, stop);
        if (nl != nullptr) {
          line(reinterpret_cast<const char*>(carry_.data()), carry_.size());
          carry_.clear();  // the memory is wiped when it is freed
        }
      }
      at = stop + (nl != nullptr ? 1 : 0);
    }
  }

  // finish ends the file: a last line without a line break is a record.
  std::size_t finish() {
    if (!carry_.empty() || overlong_)
      line(reinterpret_cast<const char*>(carry_.data()), carry_.size());
    flush();
    return refused_;
  }

 private:
  // keep adds the part of a line from at to stop to carry_, or drops it once
  // the line is longer than a record can be.
  void keep(const char* at, const char* stop) {
    if (overlong_) return;
    const auto n = static_cast<std::size_t>(stop - at);
    if (carry_.size() + n > text_limit_) {
      overlong_ = true;
      carry_.clear();
      return;
    }
    carry_.insert(carry_.end(), at, stop);
  }

  void line(const char* p, std::size_t n) {
    ++line_;
    if (overlong_) {
      overlong_ = false;
      refuse("the line is over " + std::to_string(text_limit_) +
             " characters, more than a record can be");
      return;
    }
    if (n > 0 && p[n - 1] == '\r') --n;
    const std::string_view text(p, n);
    const std::size_t most = (in_ == Encoding::hex ? n / 2 + 1 : n / 4 * 3 + 3) + tail_;
    if (record_buf_.size() < most) record_buf_.resize(most);
    std::uint8_t* rec = record_buf_.data();
    std::size_t len;
    try {
      if (in_ == Encoding::hex) {
        HexDecoder hex;
        len = hex.feed(text, rec);
        hex.finish();
      } else if ((len = base64_decode_groups(text, rec)) == BASE64_NOT_GROUPS) {
        Base64Decoder base64;
        len = base64.feed(text, rec);
        len += base64.finish(rec + len);
      }
    } catch (const DecodeError& e) {
      // One line is one text: its place is the line of the file.
      std::string why = e.what();
      const std::string first = "at line 1, column ";
      const std::size_t at = why.find(first);
      if (at != std::string::npos) why.replace(at, first.size(), "at column ");
      refuse(why);
      return;
    }
    try {
      emit(rec, record_(rec, len));
    } catch (const DataError& e) {
      refuse(e.what());
    }
  }

  void emit(const std::uint8_t* p, std::size_t len) {
    const std::size_t need = (out_ == Encoding::hex ? 2 * len : base64_encoded_len(len)) + 1;
    if (used_ + need > text_.size()) {
      flush();
      if (need > text_.size()) grow(need);
    }
    char* at = reinterpret_cast<char*>(text_.data() + used_);
    const std::span<const std::uint8_t> bytes(p, len);
    if (out_ == Encoding::hex) {
      hex_encode_to(bytes, at);
    } else {
      base64_encode_to(bytes, at);
    }
    at[need - 1] = '\n';
    used_ += need;
  }

  // Out of line: inlined into emit, gcc 12 takes text_ for empty and warns
  // of a write past it (-Wstringop-overflow).
  [[gnu::noinline]] void grow(std::size_t need) { text_.resize(need); }

  void refuse(const std::string& why) {
    ++refused_;
    std::cerr << "cryptor: " << name_ << ": line " << line_ << ": " << why << '\n';
    emit(nullptr, 0);
  }

  void flush() {
    output_->write(text_.data(), used_);
    used_ = 0;
  }

  std::string name_;
  Encoding in_, out_;
  std::uint64_t text_limit_;
  std::size_t tail_;
  const RecordFn& record_;
  Output* output_;
  SecretBytes carry_;  // a line that one read split, until its end
  bool overlong_ = false;  // the line being read is too long to be a record
  SecretBytes record_buf_;  // one record, decoded, and its result
  SecretBytes text_;  // output text not yet written
  std::size_t used_ = 0;  // of text_
  std::size_t line_ = 0;
  std::size_t refused_ = 0;
};

}  // namespace

std::size_t transform_lines(const std::string& path, Encoding in, Encoding out, std::uint64_t limit,
                            std::size_t tail, const RecordFn& record, Output* output) {
  Records records(path, in, out, limit, tail, record, output);
  read_chunks(path, [&](const std::uint8_t* p, std::int32_t n) {
    records.feed(p, static_cast<std::size_t>(n));
  });
  return records.finish();
}

}  // namespace cli
