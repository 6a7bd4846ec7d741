// Two plugins, each a shared object over an archive of the C API with a
// default key of its own (the build's, and a second one of a test-only
// archive), loaded into one process with RTLD_NOW | RTLD_GLOBAL. Were the
// archive's cryptor_* symbols exported from the plugins, the second
// plugin's call of cryptor_encrypt would bind to the first plugin's, under
// the first plugin's key. Each null-key ciphertext must instead be the
// frame of the published Block TEA under that plugin's own key (its MD5
// digest when longer than 16 bytes, from OpenSSL).
#include <dlfcn.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testutil/hex.h"
#include "testutil/reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testutil::from_hex;
using testutil::to_hex;
namespace ref = testutil::ref;

using PluginEncrypt = std::ptrdiff_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*,
                                         std::size_t);

Bytes cipher_key(const Bytes& key) {
  Bytes k(16, 0);
  if (key.size() > 16) {
    unsigned len = 0;
    EXPECT_EQ(EVP_Digest(key.data(), key.size(), k.data(), &len, EVP_md5(), nullptr), 1);
  } else {
    std::copy(key.begin(), key.end(), k.begin());
  }
  return k;
}

TEST(CapiPlugins, EachPluginKeepsItsOwnDefaultKey) {
  struct Plugin {
    const char* path;
    Bytes key;
    void* handle;
  };
  Plugin plugins[] = {{CRYPTOR_PLUGIN_A, from_hex(CRYPTOR_PLUGIN_A_KEY_HEX), nullptr},
                      {CRYPTOR_PLUGIN_B, from_hex(CRYPTOR_PLUGIN_B_KEY_HEX), nullptr}};
  ASSERT_NE(cipher_key(plugins[0].key), cipher_key(plugins[1].key));
  for (auto& p : plugins) {
    p.handle = dlopen(p.path, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(p.handle, nullptr) << dlerror();
  }
  const Bytes plain = testutil::bytes_of("one message, two plugins");
  for (const auto& p : plugins) {
    SCOPED_TRACE(p.path);
    auto encrypt = reinterpret_cast<PluginEncrypt>(dlsym(p.handle, "plugin_encrypt"));
    ASSERT_NE(encrypt, nullptr) << dlerror();
    const Bytes want = *ref::cryptor_ciphertext(plain, ref::xxtea_key(cipher_key(p.key).data()));
    Bytes out(want.size());
    ASSERT_EQ(encrypt(plain.data(), plain.size(), out.data(), out.size()),
              static_cast<std::ptrdiff_t>(want.size()));
    EXPECT_EQ(to_hex(out), to_hex(want));
  }
  for (auto& p : plugins)
    dlclose(p.handle);
}

}  // namespace
