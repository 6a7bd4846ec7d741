// HMAC (RFC 2104) over MD5, SHA-1 and SHA-256, on the context of the hash
// underneath. There is no HMAC context and the key is stored nowhere: init
// and final each build the 64-byte key block from the key they are given, so
// the caller passes the same key to both.
//
// The key block is the key zero-filled to 64 bytes, or the key's digest
// zero-filled when the key is longer than 64 bytes (65 or more; a key of
// exactly 64 is used as it is). A long key is therefore hashed twice per
// MAC, once in init and once in final. A key_len of zero or less is the empty
// key, and key is then not read.
//
// Each variant takes its arguments in the same order:
//   init (state, key, key_len)        starts a MAC on a context in any state,
//                                     fresh memory or a finished hash included
//   update (state, data, len)         adds message bytes; zero or less adds none
//   final (state, key, key_len, out)  writes the digest length of bytes to out
//                                     and nothing beyond; out may overlap the
//                                     key (the inner digest waits elsewhere)
//   one-shot (data, data_len, key, key_len, out)
//                                     out may overlap the data and the key in
//                                     any way: both are read before out is
//                                     written
// A new MAC on a finished context starts again with init.
//
// For a caller that keeps both hashes of a MAC, and so needs the key only
// once, each variant also has
//   start_pads (inner, outer, key, key_len)  starts inner on the key block
//                                     with the inner pad and outer on the one
//                                     with the outer pad; then update inner
//   finish_pads (inner, outer, out)   finishes inner, feeds its digest to
//                                     outer and writes the MAC to out, which
//                                     may overlap anything but the contexts
// The result is the same MAC.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"

namespace cryptor {

// hmac_md5_init, hmac_md5_update, hmac_md5_final and hmac_md5 compute HMAC-MD5
// on an Md5State: 16 bytes of output.
void hmac_md5_init(Md5State* state, const std::uint8_t* key, std::int32_t key_len);
void hmac_md5_update(Md5State* state, const std::uint8_t* data, std::int32_t len);
void hmac_md5_final(Md5State* state, const std::uint8_t* key, std::int32_t key_len,
                    std::uint8_t out[16]);
void hmac_md5(const std::uint8_t* data, std::int32_t data_len, const std::uint8_t* key,
              std::int32_t key_len, std::uint8_t out[16]);
void hmac_md5_start_pads(Md5State* inner, Md5State* outer, const std::uint8_t* key,
                         std::int32_t key_len);
void hmac_md5_finish_pads(Md5State* inner, Md5State* outer, std::uint8_t out[16]);

// hmac_sha1_init, hmac_sha1_update, hmac_sha1_final and hmac_sha1 compute
// HMAC-SHA1 on a Sha1State: 20 bytes of output.
void hmac_sha1_init(Sha1State* state, const std::uint8_t* key, std::int32_t key_len);
void hmac_sha1_update(Sha1State* state, const std::uint8_t* data, std::int32_t len);
void hmac_sha1_final(Sha1State* state, const std::uint8_t* key, std::int32_t key_len,
                     std::uint8_t out[20]);
void hmac_sha1(const std::uint8_t* data, std::int32_t data_len, const std::uint8_t* key,
               std::int32_t key_len, std::uint8_t out[20]);
void hmac_sha1_start_pads(Sha1State* inner, Sha1State* outer, const std::uint8_t* key,
                          std::int32_t key_len);
void hmac_sha1_finish_pads(Sha1State* inner, Sha1State* outer, std::uint8_t out[20]);

// hmac_sha256_init, hmac_sha256_update, hmac_sha256_final and hmac_sha256
// compute HMAC-SHA256 on a Sha256State: 32 bytes of output. The block is 64
// bytes here too.
void hmac_sha256_init(Sha256State* state, const std::uint8_t* key, std::int32_t key_len);
void hmac_sha256_update(Sha256State* state, const std::uint8_t* data, std::int32_t len);
void hmac_sha256_final(Sha256State* state, const std::uint8_t* key, std::int32_t key_len,
                       std::uint8_t out[32]);
void hmac_sha256(const std::uint8_t* data, std::int32_t data_len, const std::uint8_t* key,
                 std::int32_t key_len, std::uint8_t out[32]);
void hmac_sha256_start_pads(Sha256State* inner, Sha256State* outer, const std::uint8_t* key,
                            std::int32_t key_len);
void hmac_sha256_finish_pads(Sha256State* inner, Sha256State* outer, std::uint8_t out[32]);

}  // namespace cryptor
