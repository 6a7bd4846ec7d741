/* libcryptor's C API: the library's formats and digests for C, and for every
 * language that binds C (the Python and Node packages use nothing else).
 *
 * The formats are byte for byte those of the Java class
 * com.vantrel.ostyx.OstyxCryptor and of the cryptor command:
 *  - the cryptor format: XXTEA over the plaintext padded with zeros to whole
 *    32-bit words and closed by its length as a 4-byte little-endian
 *    trailer; the 128-bit key is the key bytes padded with zeros (1 to 16
 *    bytes), their MD5 digest (17 or more), or all zeros (empty);
 *  - the TEA framed format: header, fill, salt, body and 7 zero bytes in
 *    chained 8-byte blocks of a 16-cycle big-endian TEA (first 16 key bytes);
 *  - MD5 (RFC 1321), SHA-1 and SHA-256 (FIPS 180-4), HMAC (RFC 2104) over
 *    each, CRC-32 (IEEE 802.3, check value 0xCBF43926 for "123456789").
 *
 * C99 and C++ (from C++98 on, without warnings). Lengths and results are
 * signed 32-bit: a length of zero or less means nothing to process and no
 * byte is read. A result is a length (0 included) or a negative error code.
 * Key bytes and inputs are only read. Every function is reentrant: nothing
 * is allocated, no state is kept between calls, and any number of threads
 * may call at once on distinct outputs and contexts.
 *
 * Key material the library derives or copies (derived keys, key words, HMAC
 * pads) is wiped before a call returns; what the caller owns (its key, its
 * contexts, its outputs) is the caller's to wipe. */
#ifndef LIBCRYPTOR_H
#define LIBCRYPTOR_H

#include <stdint.h>

/* CRYPTOR_API marks the exported functions: visible from the library, whose
 * other symbols are hidden. Compilers without GNU attributes see nothing. */
#if defined(__GNUC__) && !defined(_WIN32)
#define CRYPTOR_API __attribute__((visibility("default")))
#else
#define CRYPTOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. CRYPTOR_E_DECRYPT is the value the Java library's native code
 * has always used. */
enum {
  /* A buffer is too small or a length out of range: the call wrote nothing. */
  CRYPTOR_E_SIZE = -1,
  /* The TEA framed ciphertext's zero tail does not check: a wrong key or
   * damaged data. The output is wiped. */
  CRYPTOR_E_TAIL = -2,
  /* Not whole words, a capacity below the input length, or a frame that does
   * not check (a wrong key or damaged data). */
  CRYPTOR_E_DECRYPT = -32227
};

/* Digest and block sizes, in bytes. */
enum {
  CRYPTOR_MD5_LEN = 16,
  CRYPTOR_SHA1_LEN = 20,
  CRYPTOR_SHA256_LEN = 32,
  CRYPTOR_PASSWORD_MAX = 16,
  CRYPTOR_TEA_BLOCK_LEN = 8
};

/* cryptor_version returns the library's version, "MAJOR.MINOR.PATCH", as a
 * static string. */
CRYPTOR_API const char *cryptor_version(void);

/* ---- The cryptor format ------------------------------------------------
 *
 * A null key selects the build's default key (CRYPTOR_DEFAULT_KEY when the
 * library was built), whatever key_len says: the Java methods' null key
 * array. A non-null key with key_len 0 is the empty key, another key. out may
 * equal in (the work is then done in place); otherwise the two must not
 * overlap. A null out asks for the output size and writes nothing. */

/* cryptor_encrypt writes the ciphertext of the in_len bytes at in: T bytes,
 * T = 4 * ceil(in_len / 4) + 4 (4 for empty data, which is a success).
 * Returns T; T for a null out, whatever in is; -1 (CRYPTOR_E_SIZE) when
 * in_len is negative or above 2^31 - 8, when in is null with a positive
 * in_len, or when out_cap < T. */
CRYPTOR_API int32_t cryptor_encrypt(const uint8_t *in, int32_t in_len, const uint8_t *key,
                                    int32_t key_len, uint8_t *out, int32_t out_cap);

/* cryptor_decrypt is the Java method's decrypt: it decrypts in_len bytes into
 * out and returns the plaintext length L from the trailer (out[0..L-1]; a
 * zero byte is written at out[L]). It accepts any trailer from 0 to
 * in_len - 4 and ignores the bytes between L and the trailer, so a wrong key
 * passes with odds of about (in_len - 3) / 2^32; prefer
 * cryptor_decrypt_strict. Returns 0 for an empty plaintext (a success), and
 * for a null in or an in_len of zero or less; in_len for a null out (a size,
 * not the plaintext length); CRYPTOR_E_DECRYPT when in_len is not a multiple
 * of 4, when out_cap < in_len, and when the trailer is out of range (out
 * then holds the decrypted frame). */
CRYPTOR_API int32_t cryptor_decrypt(const uint8_t *in, int32_t in_len, const uint8_t *key,
                                    int32_t key_len, uint8_t *out, int32_t out_cap);

/* cryptor_decrypt_strict is cryptor_decrypt that accepts only what
 * cryptor_encrypt writes: with R = in_len - 4, a trailer L from R - 3 to R
 * (0 when in_len is 4) and zeros from L to R - 1. A wrong key passes with
 * odds below 2^-30 at every length. Results are cryptor_decrypt's; a frame
 * that does not check gives CRYPTOR_E_DECRYPT with all in_len bytes of out
 * set to zero (in place, the ciphertext too). */
CRYPTOR_API int32_t cryptor_decrypt_strict(const uint8_t *in, int32_t in_len, const uint8_t *key,
                                           int32_t key_len, uint8_t *out, int32_t out_cap);

/* cryptor_make_password writes to out the first min(key_len, 16) bytes of
 * the cipher key derived from the key bytes (the bytes themselves up to 16,
 * their MD5 digest beyond) and returns that count: the Java makePassword. A
 * null key takes the default key and its length; a key_len of zero or less
 * gives 0 and writes nothing. */
CRYPTOR_API int32_t cryptor_make_password(const uint8_t *key, int32_t key_len,
                                          uint8_t out[CRYPTOR_PASSWORD_MAX]);

/* ---- TEA ---------------------------------------------------------------
 *
 * Keys are the first 16 key bytes, padded with zeros; a null key with
 * key_len 0 is the empty key. There is no default key: the framed functions
 * refuse a null key with a positive key_len (-1), and the others need
 * key_len readable bytes at key. */

/* cryptor_tea_key holds the four big-endian key words; wipe it when done. */
typedef struct cryptor_tea_key {
  uint32_t k[4];
} cryptor_tea_key;

/* cryptor_tea_load_key reads the key words from up to 16 key bytes. */
CRYPTOR_API void cryptor_tea_load_key(const uint8_t *key, int32_t key_len, cryptor_tea_key *out);

/* cryptor_tea_encrypt_block and cryptor_tea_decrypt_block run the 16-cycle
 * TEA on one 8-byte block; out may equal in. */
CRYPTOR_API void cryptor_tea_encrypt_block(const uint8_t in[8], const cryptor_tea_key *key,
                                           uint8_t out[8]);
CRYPTOR_API void cryptor_tea_decrypt_block(const uint8_t in[8], const cryptor_tea_key *key,
                                           uint8_t out[8]);

/* cryptor_tea_framed_size returns the framed size of an n-byte plaintext, n
 * + 10 rounded up to a multiple of 8, or -1 when n is negative or above
 * 2^31 - 18. */
CRYPTOR_API int32_t cryptor_tea_framed_size(int32_t n);

/* cryptor_tea_framed_encrypt writes the framed ciphertext of in_len bytes to
 * out, which must not overlap in. The fill is drawn from a generator seeded
 * with in's address, so the same plaintext at the same address under the
 * same key gives the same ciphertext. Returns cryptor_tea_framed_size(in_len);
 * -1 with nothing written when that is -1, when in is null with a positive
 * in_len, when out is null, or when out_cap is smaller. */
CRYPTOR_API int32_t cryptor_tea_framed_encrypt(const uint8_t *in, int32_t in_len,
                                               const uint8_t *key, int32_t key_len, uint8_t *out,
                                               int32_t out_cap);

/* cryptor_tea_framed_decrypt decrypts in_len bytes into out, which must not
 * overlap in, and returns the plaintext length (0 for an empty plaintext).
 * Returns -1 with nothing written when in or out is null, when in_len is
 * not a multiple of 8 or is under 16, when the header's pad gives no
 * plaintext, or when out_cap is below the plaintext length; CRYPTOR_E_TAIL
 * when the zero tail does not check, with the first min(in_len - 10,
 * out_cap) bytes of out set to zero: the unconfirmed plaintext and up to 7
 * bytes after it. */
CRYPTOR_API int32_t cryptor_tea_framed_decrypt(const uint8_t *in, int32_t in_len,
                                               const uint8_t *key, int32_t key_len, uint8_t *out,
                                               int32_t out_cap);

/* ---- Digests -----------------------------------------------------------
 *
 * Streaming contexts belong to the caller, are opaque and are of the size
 * stated here. init starts a message (call it again before another), update
 * adds len bytes (none when len is zero or less; data may then be null),
 * final writes the digest. A context may be copied bytewise to fork a
 * message. SHA-1 and SHA-256 take at most 2^61 - 1 bytes per message. */

typedef struct cryptor_md5_ctx {
  uint32_t opaque[40]; /* 160 bytes */
} cryptor_md5_ctx;
typedef struct cryptor_sha1_ctx {
  uint32_t opaque[28]; /* 112 bytes */
} cryptor_sha1_ctx;
typedef struct cryptor_sha256_ctx {
  uint32_t opaque[32]; /* 128 bytes */
} cryptor_sha256_ctx;

CRYPTOR_API void cryptor_md5_init(cryptor_md5_ctx *ctx);
CRYPTOR_API void cryptor_md5_update(cryptor_md5_ctx *ctx, const uint8_t *data, int32_t len);
CRYPTOR_API void cryptor_md5_final(cryptor_md5_ctx *ctx, uint8_t out[CRYPTOR_MD5_LEN]);
CRYPTOR_API void cryptor_md5(const uint8_t *data, int32_t len, uint8_t out[CRYPTOR_MD5_LEN]);

CRYPTOR_API void cryptor_sha1_init(cryptor_sha1_ctx *ctx);
CRYPTOR_API void cryptor_sha1_update(cryptor_sha1_ctx *ctx, const uint8_t *data, int32_t len);
CRYPTOR_API void cryptor_sha1_final(cryptor_sha1_ctx *ctx, uint8_t out[CRYPTOR_SHA1_LEN]);
CRYPTOR_API void cryptor_sha1(const uint8_t *data, int32_t len, uint8_t out[CRYPTOR_SHA1_LEN]);

CRYPTOR_API void cryptor_sha256_init(cryptor_sha256_ctx *ctx);
CRYPTOR_API void cryptor_sha256_update(cryptor_sha256_ctx *ctx, const uint8_t *data,
                                       int32_t len);
CRYPTOR_API void cryptor_sha256_final(cryptor_sha256_ctx *ctx, uint8_t out[CRYPTOR_SHA256_LEN]);
CRYPTOR_API void cryptor_sha256(const uint8_t *data, int32_t len,
                                uint8_t out[CRYPTOR_SHA256_LEN]);

/* HMAC runs on the hash's own context. The key is passed to init and again,
 * the same bytes, to final (the context keeps no copy of it); a null key
 * with key_len 0 is the empty key, and keys longer than the block are
 * hashed first, as RFC 2104 says. */
CRYPTOR_API void cryptor_hmac_md5_init(cryptor_md5_ctx *ctx, const uint8_t *key, int32_t key_len);
CRYPTOR_API void cryptor_hmac_md5_update(cryptor_md5_ctx *ctx, const uint8_t *data, int32_t len);
CRYPTOR_API void cryptor_hmac_md5_final(cryptor_md5_ctx *ctx, const uint8_t *key, int32_t key_len,
                                        uint8_t out[CRYPTOR_MD5_LEN]);
CRYPTOR_API void cryptor_hmac_md5(const uint8_t *data, int32_t len, const uint8_t *key,
                                  int32_t key_len, uint8_t out[CRYPTOR_MD5_LEN]);

CRYPTOR_API void cryptor_hmac_sha1_init(cryptor_sha1_ctx *ctx, const uint8_t *key,
                                        int32_t key_len);
CRYPTOR_API void cryptor_hmac_sha1_update(cryptor_sha1_ctx *ctx, const uint8_t *data,
                                          int32_t len);
CRYPTOR_API void cryptor_hmac_sha1_final(cryptor_sha1_ctx *ctx, const uint8_t *key,
                                         int32_t key_len, uint8_t out[CRYPTOR_SHA1_LEN]);
CRYPTOR_API void cryptor_hmac_sha1(const uint8_t *data, int32_t len, const uint8_t *key,
                                   int32_t key_len, uint8_t out[CRYPTOR_SHA1_LEN]);

CRYPTOR_API void cryptor_hmac_sha256_init(cryptor_sha256_ctx *ctx, const uint8_t *key,
                                          int32_t key_len);
CRYPTOR_API void cryptor_hmac_sha256_update(cryptor_sha256_ctx *ctx, const uint8_t *data,
                                            int32_t len);
CRYPTOR_API void cryptor_hmac_sha256_final(cryptor_sha256_ctx *ctx, const uint8_t *key,
                                           int32_t key_len, uint8_t out[CRYPTOR_SHA256_LEN]);
CRYPTOR_API void cryptor_hmac_sha256(const uint8_t *data, int32_t len, const uint8_t *key,
                                     int32_t key_len, uint8_t out[CRYPTOR_SHA256_LEN]);

/* cryptor_crc32 returns the CRC-32 of len bytes (0 for none).
 * cryptor_crc32_update continues one: given crc, the CRC-32 of some bytes,
 * it returns the CRC-32 of those bytes followed by these, so
 * cryptor_crc32_update(0, data, len) is cryptor_crc32(data, len). */
CRYPTOR_API uint32_t cryptor_crc32(const uint8_t *data, int32_t len);
CRYPTOR_API uint32_t cryptor_crc32_update(uint32_t crc, const uint8_t *data, int32_t len);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LIBCRYPTOR_H */
