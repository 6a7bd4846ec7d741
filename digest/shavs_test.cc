// NIST's SHAVS known answers for SHA-1 and SHA-256 (byte-oriented response
// files in testdata/, see the README there): every short and long message,
// hashed in one update and in uneven pieces, and the Monte Carlo chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testutil/digests.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::from_hex;
using testutil::to_hex;

// One "Name = value" line of a response file; a blank line ends a record.
using RspLine = std::pair<std::string, std::string>;
using RspRecord = std::vector<RspLine>;

std::vector<RspRecord> read_rsp(const std::string& name) {
  std::ifstream file(std::string(CRYPTOR_TESTDATA_DIR) + "/" + name);
  std::vector<RspRecord> records(1);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the files have CRLF lines
    const auto eq = line.find(" = ");
    if (line.empty()) {
      if (!records.back().empty()) records.emplace_back();
    } else if (line[0] != '#' && line[0] != '[' && eq != std::string::npos) {
      records.back().emplace_back(line.substr(0, eq), line.substr(eq + 3));
    }
  }
  if (records.back().empty()) records.pop_back();
  return records;
}

const std::string* field(const RspRecord& r, std::string_view name) {
  for (const auto& [key, value] : r)
    if (key == name) return &value;
  return nullptr;
}

using testutil::in_pieces;
using testutil::Sha1Hash;
using testutil::Sha256Hash;

// Pieces of 1, 2, 3... bytes covering len, so the piece ends fall at every
// offset within a block.
std::vector<std::int32_t> rising_pieces(std::size_t len) {
  std::vector<std::int32_t> pieces;
  std::size_t done = 0;
  for (std::size_t piece = 1; done < len; ++piece) {
    const std::size_t n = std::min(piece, len - done);
    pieces.push_back(static_cast<std::int32_t>(n));
    done += n;
  }
  return pieces;
}

template <class Hash>
void check_messages(const std::string& file) {
  SCOPED_TRACE(file);
  const auto records = read_rsp(file);
  int checked = 0;
  for (const auto& r : records) {
    const std::string* len = field(r, "Len");
    const std::string* msg_hex = field(r, "Msg");
    const std::string* md = field(r, "MD");
    if (len == nullptr || msg_hex == nullptr || md == nullptr) continue;
    SCOPED_TRACE("Len = " + *len);
    auto msg = from_hex(*msg_hex);
    msg.resize(std::stoul(*len) / 8);  // a Len of 0 comes with the message "00"
    EXPECT_EQ(to_hex(in_pieces<Hash>(msg)), *md);
    EXPECT_EQ(to_hex(in_pieces<Hash>(msg, rising_pieces(msg.size()))), *md);
    ++checked;
  }
  EXPECT_GE(checked, 64) << "cannot read " << file;
}

// The SHAVS Monte Carlo test: from the seed, each of the 100 checkpoints
// hashes 1000 times a message made of the last three digests.
template <class Hash>
void check_monte_carlo(const std::string& file) {
  SCOPED_TRACE(file);
  const auto records = read_rsp(file);
  std::vector<std::uint8_t> seed;
  int checked = 0;
  for (const auto& r : records) {
    if (const std::string* s = field(r, "Seed")) seed = from_hex(*s);
    const std::string* count = field(r, "COUNT");
    const std::string* md = field(r, "MD");
    if (count == nullptr || md == nullptr) continue;
    ASSERT_FALSE(seed.empty());
    SCOPED_TRACE("COUNT = " + *count);
    std::vector<std::uint8_t> a = seed, b = seed, c = seed;
    for (int i = 0; i < 1000; ++i) {
      std::vector<std::uint8_t> msg = a;
      msg.insert(msg.end(), b.begin(), b.end());
      msg.insert(msg.end(), c.begin(), c.end());
      a = std::move(b);
      b = std::move(c);
      c = in_pieces<Hash>(msg);
    }
    ASSERT_EQ(to_hex(c), *md);
    seed = c;
    ++checked;
  }
  EXPECT_EQ(checked, 100) << "cannot read " << file;
}

TEST(Sha1Shavs, ShortMessages) { check_messages<Sha1Hash>("SHA1ShortMsg.rsp"); }
TEST(Sha1Shavs, LongMessages) { check_messages<Sha1Hash>("SHA1LongMsg.rsp"); }
TEST(Sha1Shavs, MonteCarlo) { check_monte_carlo<Sha1Hash>("SHA1Monte.rsp"); }
TEST(Sha256Shavs, ShortMessages) { check_messages<Sha256Hash>("SHA256ShortMsg.rsp"); }
TEST(Sha256Shavs, LongMessages) { check_messages<Sha256Hash>("SHA256LongMsg.rsp"); }
TEST(Sha256Shavs, MonteCarlo) { check_monte_carlo<Sha256Hash>("SHA256Monte.rsp"); }

}  // namespace
