// The command's own stack buffers that hold key bytes, derived keys, HMAC
// state or a frame's fill leave nothing of them behind: each call runs under
// the stack probe of testutil/, beside a control that must be found. The
// expected bytes come from OpenSSL's digests and the published TEA.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/ciphers.h"
#include "cli/digests.h"
#include "cli/io.h"
#include "testutil/reference.h"
#include "testutil/rng.h"
#include "testutil/stack_probe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testutil::stack_after;
using testutil::stack_traces;

// A file of the test's own in the temporary folder, removed at the end.
class TempFile {
 public:
  explicit TempFile(const Bytes& data) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/cli_wipe_test.XXXXXX";
    const int fd = ::mkstemp(path_.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Bytes peer_digest(const EVP_MD* md, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr), 1);
  out.resize(len);
  return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ASAN = true;
#else
constexpr bool ASAN = false;
#endif
#else
constexpr bool ASAN = false;
#endif

// Under ASan the core's own HMAC and TEA calls leave their last block
// where the probe looks when the caller's context lies in the probed
// frames (the core's suites keep it outside), so those probes run in the
// other builds.
#define SKIP_UNDER_ASAN()                                               \
  if (ASAN)                                                             \
  GTEST_SKIP() << "ASan's frames hold the core's blocks here; see the " \
                  "host and valgrind builds"

cli::SecretBytes secret_of(const Bytes& b) { return cli::SecretBytes(b.begin(), b.end()); }

// The control: the probe must see what a frame of this build leaves.
void expect_probe_sees(const Bytes& secret) {
  ASSERT_NE(stack_traces(stack_after([&] { testutil::leave_on_stack(secret); }), secret), "")
      << "the probe cannot see this build's frames";
}

TEST(CliWipes, KeyFileLeavesNoKeyOnTheStack) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes key = rng.bytes(48);
  const TempFile file(key);
  expect_probe_sees(key);
  cli::SecretBytes got;
  const auto region = stack_after([&] { got = cli::read_small(file.path(), 1024, "a key"); });
  EXPECT_EQ(Bytes(got.begin(), got.end()), key);
  EXPECT_EQ(stack_traces(region, key), "");
}

TEST(CliWipes, PasswordAndCipherKeyLeaveNoDerivedKeyOnTheStack) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes key = rng.bytes(40);  // over 16 bytes: the cipher key is its MD5
  const Bytes derived = peer_digest(EVP_md5(), key);
  const cli::SecretBytes k = secret_of(key);
  expect_probe_sees(derived);
  cli::SecretBytes password;
  EXPECT_EQ(stack_traces(stack_after([&] { password = cli::make_password(k); }), derived), "");
  EXPECT_EQ(Bytes(password.begin(), password.end()), derived);
  // A CipherKey of the caller's frame wipes itself when it ends.
  EXPECT_EQ(stack_traces(stack_after([&] { const cli::CipherKey once(k); }), derived), "");
}

TEST(CliWipes, HmacOfAFileLeavesNoInnerDigestOnTheStack) {
  SKIP_UNDER_ASAN();
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes msg = rng.bytes(300);
  const TempFile file(msg);
  for (const auto& [hash, md, block] : {std::tuple{cli::Hash::md5, EVP_md5(), 64},
                                        std::tuple{cli::Hash::sha256, EVP_sha256(), 64}}) {
    const Bytes key = rng.bytes(20);
    Bytes inner_input = key;
    for (auto& b : inner_input)
      b ^= 0x36;
    inner_input.resize(static_cast<std::size_t>(block), 0x36);
    inner_input.insert(inner_input.end(), msg.begin(), msg.end());
    const Bytes inner_digest = peer_digest(md, inner_input);
    const cli::SecretBytes k = secret_of(key);
    expect_probe_sees(inner_digest);
    const auto region = stack_after([&] { (void)cli::digest_file(hash, &k, file.path()); });
    EXPECT_EQ(stack_traces(region, inner_digest), "");
  }
}

TEST(CliWipes, TeaEncryptLeavesNoFillOnTheStack) {
  SKIP_UNDER_ASAN();
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes key = rng.bytes(16);
  const Bytes plain = rng.bytes(7);  // 7 + 10 bytes: 7 bytes of fill
  cli::Buffer buf;
  buf.reserve(cli::TEA_HEAD_ROOM + plain.size() + cli::TEA_TAIL_ROOM);
  buf.resize(cli::TEA_HEAD_ROOM + plain.size());
  std::copy(plain.begin(), plain.end(), buf.data() + cli::TEA_HEAD_ROOM);
  const cli::SecretBytes k = secret_of(key);
  const auto region = stack_after([&] { cli::tea_encrypt_message(&buf, k); });
  ASSERT_EQ(buf.size(), 24u);
  // The stream's first blocks: the header, the 7 fill bytes, the salt.
  const Bytes stream =
      testutil::ref::tea_unchain(buf.data(), buf.size(), testutil::ref::tea_key(key));
  ASSERT_EQ(stream[0] & 7, 7);
  const Bytes fill(stream.begin() + 1, stream.begin() + 10);
  EXPECT_EQ(Bytes(stream.begin() + 10, stream.begin() + 17), plain);
  expect_probe_sees(fill);
  EXPECT_EQ(stack_traces(region, fill), "");
}

}  // namespace
