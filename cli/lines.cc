#include "cli/lines.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/codec.h"
#include "cli/errors.h"
#include "cli/secret.h"
#include "cryptor/cryptor_batch.h"

namespace cli {
namespace {

using cryptor::BatchBuf;

// The output text gathered before a write.
constexpr std::size_t WRITE_LEN = 64 * 1024;
// A batch call takes up to BATCH_COUNT records, as long as its output area
// (the largest result's slot times the records) stays within BATCH_BYTES;
// a record larger than that goes alone.
constexpr std::size_t BATCH_COUNT = 1024;
constexpr std::size_t BATCH_BYTES = 1 << 20;

std::uint64_t limit_of(RecordOp op) {
  return op == RecordOp::encrypt ? CRYPTOR_PLAIN_LIMIT : CRYPTOR_CIPHER_LIMIT;
}

// The bytes a record's result takes at most.
std::size_t result_len(RecordOp op, std::size_t len) {
  return op == RecordOp::encrypt ? (len + 3) / 4 * 4 + 4 : len;
}

class Records {
 public:
  Records(const std::string& path, Encoding in, Encoding out, RecordOp op, const CipherKey& key,
          Output* output)
      : name_(display_name(path)),
        in_(in),
        out_(out),
        op_(op),
        // The text of one record may hold whitespace besides its digits, as
        // the text of one message may (read_message).
        text_limit_(in == Encoding::hex ? 3 * limit_of(op) : 2 * limit_of(op)),
        key_{key.data(), 16},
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
    run_batch();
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

  // A record in the batch, or one refused before it (why not empty).
  struct Entry {
    std::size_t line;
    std::size_t at, len;  // in in_buf_
    std::string why;
  };

  void line(const char* p, std::size_t n) {
    ++line_;
    if (overlong_) {
      overlong_ = false;
      refuse_early("the line is over " + std::to_string(text_limit_) +
                   " characters, more than a record can be");
      return;
    }
    if (n > 0 && p[n - 1] == '\r') --n;
    const std::string_view text(p, n);
    const std::size_t most = in_ == Encoding::hex ? n / 2 + 1 : n / 4 * 3 + 3;
    if (in_buf_.size() < in_used_ + most) in_buf_.resize(in_used_ + most + in_used_ / 2);
    std::uint8_t* rec = in_buf_.data() + in_used_;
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
      refuse_early(why);
      return;
    }
    if (len > limit_of(op_)) {
      refuse_early(refusal(cryptor::BATCH_E_LENGTH, len));
      return;
    }
    const std::size_t need = std::max(largest_, result_len(op_, len));
    if (entries_.size() >= BATCH_COUNT ||
        (batch_records_ > 0 && need * (batch_records_ + 1) > BATCH_BYTES)) {
      // The batch so far runs; the record, decoded after its inputs, moves
      // to the start of the next batch's.
      run_batch();
      std::memmove(in_buf_.data(), rec, len);
    }
    entries_.push_back({line_, in_used_, len, {}});
    in_used_ += len;
    ++batch_records_;
    largest_ = std::max(largest_, result_len(op_, len));
  }

  void refuse_early(std::string why) {
    if (entries_.size() >= BATCH_COUNT) run_batch();
    if (why.empty()) why = "refused";
    entries_.push_back({line_, 0, 0, std::move(why)});
  }

  // run_batch runs the records gathered so far and writes every entry's
  // line, in order.
  void run_batch() {
    std::size_t stride = 0;
    if (batch_records_ > 0) {
      msgs_.clear();
      for (const Entry& e : entries_) {
        if (e.why.empty()) msgs_.push_back({in_buf_.data() + e.at, e.len});
      }
      const std::ptrdiff_t s = cryptor::batch_stride(largest_);
      if (s < 0) throw UsageError(name_ + ": a record over the format's limit");  // refused above
      stride = static_cast<std::size_t>(s);
      if (out_buf_.size() < stride * msgs_.size()) out_buf_.resize(stride * msgs_.size());
      results_.assign(msgs_.size(), 0);
      const cryptor::BatchArgs args{msgs_.data(),    msgs_.size(),    &key_,  1,
                                    out_buf_.data(), out_buf_.size(), stride, results_.data()};
      const cryptor::BatchOp op = op_ == RecordOp::encrypt   ? cryptor::BatchOp::encrypt
                                  : op_ == RecordOp::decrypt ? cryptor::BatchOp::decrypt_strict
                                                             : cryptor::BatchOp::decrypt_lenient;
      const CryptKey no_default{};  // every call names its key
      if (cryptor::cryptor_batch(op, args, no_default) < 0)
        throw UsageError(name_ + ": the batch call refused its arguments");
    }
    std::size_t i = 0;
    for (const Entry& e : entries_) {
      if (!e.why.empty()) {
        refuse(e.line, e.why);
        continue;
      }
      const std::ptrdiff_t r = results_[i];
      if (r >= 0) {
        emit(out_buf_.data() + i * stride, static_cast<std::size_t>(r));
      } else {
        refuse(e.line, refusal(r, e.len));
      }
      ++i;
    }
    entries_.clear();
    in_used_ = 0;
    batch_records_ = 0;
    largest_ = 0;
  }

  // The one-message commands' words for a record the batch refused.
  std::string refusal(std::ptrdiff_t r, std::size_t len) const {
    const bool encrypt = op_ == RecordOp::encrypt;
    if (r == cryptor::BATCH_E_FRAME) return bad_frame(op_ == RecordOp::decrypt_lenient);
    if (!encrypt && len <= CRYPTOR_CIPHER_LIMIT && (len < 4 || len % 4 != 0))
      return not_a_ciphertext(len);
    return "over " + std::to_string(limit_of(op_)) + " bytes, the most " +
           (encrypt ? "encrypt" : "decrypt") + " takes";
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

  void refuse(std::size_t line, const std::string& why) {
    ++refused_;
    std::cerr << "cryptor: " << name_ << ": line " << line << ": " << why << '\n';
    emit(nullptr, 0);
  }

  void flush() {
    output_->write(text_.data(), used_);
    used_ = 0;
  }

  std::string name_;
  Encoding in_, out_;
  RecordOp op_;
  std::uint64_t text_limit_;
  BatchBuf key_;  // the cipher key's 16 bytes, which derive to themselves
  Output* output_;
  SecretBytes carry_;  // a line that one read split, until its end
  bool overlong_ = false;  // the line being read is too long to be a record
  std::vector<Entry> entries_;  // the lines of the batch, in order
  std::size_t batch_records_ = 0;  // entries_ that go to the batch call
  std::size_t largest_ = 0;  // the largest result among them
  SecretBytes in_buf_;  // the batch's records, decoded
  std::size_t in_used_ = 0;
  std::vector<BatchBuf> msgs_;
  std::vector<std::ptrdiff_t> results_;
  SecretBytes out_buf_;  // the batch's results, a slot each
  SecretBytes text_;  // output text not yet written
  std::size_t used_ = 0;  // of text_
  std::size_t line_ = 0;
  std::size_t refused_ = 0;
};

}  // namespace

std::size_t transform_lines(const std::string& path, Encoding in, Encoding out, RecordOp op,
                            const CipherKey& key, Output* output) {
  Records records(path, in, out, op, key, output);
  read_chunks(path, [&](const std::uint8_t* p, std::int32_t n) {
    records.feed(p, static_cast<std::size_t>(n));
  });
  return records.finish();
}

}  // namespace cli
