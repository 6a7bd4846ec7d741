/* libcryptor's C API, version 2: the library's formats and digests for C,
 * and for every language that binds C (the Python and Node packages use
 * nothing else).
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
 * C99 and C++ (from C++98 on, without warnings).
 *
 * Lengths and capacities are size_t. A function that can fail returns a
 * signed result: a length (0 included) or, on failure, one of the negative
 * CRYPTOR_E_ codes below, which no success returns. A null pointer with a
 * nonzero length is CRYPTOR_E_ARG in every such function; a null pointer
 * with a zero length is an empty buffer. Where a function writes nothing on
 * a refusal, this header says so; where it wipes, it says what.
 *
 * Aliasing: each function says which of its outputs may overlap which of its
 * inputs. Any overlap it does not name is not allowed.
 *
 * Every function is reentrant: nothing is allocated, no state is kept
 * between calls, and any number of threads may call at once on distinct
 * outputs and contexts. Key material the library derives or copies (derived
 * keys, key words, HMAC pads) is wiped before a call returns; what the
 * caller owns (its key, its outputs) is the caller's to wipe, except that
 * every final wipes its context. */
#ifndef LIBCRYPTOR_H
#define LIBCRYPTOR_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header; cryptor_version() returns the library's own,
 * which is CRYPTOR_VERSION_STRING for the library built from it. A new major
 * version is a new SONAME (libcryptor-c.so.MAJOR) and version node. */
#define CRYPTOR_VERSION_MAJOR 2
#define CRYPTOR_VERSION_MINOR 0
#define CRYPTOR_VERSION_PATCH 0
#define CRYPTOR_VERSION_STRING "2.0.0"

/* CRYPTOR_API marks the exported functions: visible from the shared
 * library. Inside the library's own build (CRYPTOR_BUILDING_SHARED) they
 * are given default visibility; everywhere else, the archive's objects
 * included, they keep the hidden visibility the library is compiled with,
 * so a program or plugin built over the archive exports none of them. */
#if defined(CRYPTOR_BUILDING_SHARED) && defined(__GNUC__) && !defined(_WIN32)
#define CRYPTOR_API __attribute__((visibility("default")))
#else
#define CRYPTOR_API
#endif

/* CRYPTOR_ALIGN8 gives the context types their 8-byte alignment on every
 * ABI (a uint64_t member alone is 4-byte aligned on 32-bit x86). */
#if defined(__GNUC__)
#define CRYPTOR_ALIGN8 __attribute__((aligned(8)))
#elif defined(__cplusplus) && __cplusplus >= 201103L
#define CRYPTOR_ALIGN8 alignas(8)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CRYPTOR_ALIGN8 _Alignas(8)
#elif defined(_MSC_VER)
#define CRYPTOR_ALIGN8 __declspec(align(8))
#else
#define CRYPTOR_ALIGN8
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes: negative, distinct, and never a success's result. */
enum {
  /* An argument out of range: a null pointer with a nonzero length, or a
   * plaintext longer than its format allows. Nothing was written. */
  CRYPTOR_E_ARG = -1,
  /* The output capacity is smaller than what the call must write. Nothing
   * was written. */
  CRYPTOR_E_SPACE = -2,
  /* An input length that no ciphertext of the format has. Nothing was
   * written. */
  CRYPTOR_E_LENGTH = -3,
  /* The frame does not check: a wrong key or damaged data. */
  CRYPTOR_E_FRAME = -4,
  /* The TEA framed ciphertext's zero tail does not check: a wrong key or
   * damaged data. */
  CRYPTOR_E_TAIL = -5,
  /* The system's random source failed (getrandom). Nothing was written. */
  CRYPTOR_E_RANDOM = -6
};

/* Sizes and the formats' limits, in bytes. */
enum {
  CRYPTOR_MD5_LEN = 16,
  CRYPTOR_SHA1_LEN = 20,
  CRYPTOR_SHA256_LEN = 32,
  CRYPTOR_PASSWORD_MAX = 16,
  CRYPTOR_TEA_BLOCK_LEN = 8,
  /* The longest plaintext of the cryptor format, 2^31 - 8, and its
   * ciphertext, 2^31 - 4: the trailer is a signed 32-bit length. */
  CRYPTOR_PLAINTEXT_MAX = 2147483640,
  CRYPTOR_CIPHERTEXT_MAX = 2147483644,
  /* The longest plaintext of the TEA framed format, 2^31 - 18, and its
   * ciphertext, 2^31 - 8. */
  CRYPTOR_TEA_PLAINTEXT_MAX = 2147483630,
  CRYPTOR_TEA_CIPHERTEXT_MAX = 2147483640
};

/* cryptor_version returns the library's version, "MAJOR.MINOR.PATCH", as a
 * static string. */
CRYPTOR_API const char *cryptor_version(void);

/* cryptor_strerror returns a static English sentence that names an error
 * code: "success" for 0 (or any length), "unknown error" for a negative
 * value that is no code. */
CRYPTOR_API const char *cryptor_strerror(int code);

/* ---- The cryptor format ------------------------------------------------
 *
 * A null key with key_len 0 selects the build's default key
 * (CRYPTOR_DEFAULT_KEY when the library was built): the Java methods' null
 * key array. A non-null key with key_len 0 is the empty key, another key; a
 * null key with a nonzero key_len is CRYPTOR_E_ARG, as everywhere. The
 * key may overlap in and out in any way: it is read before out is written.
 * out may equal in (the work is then done in place); otherwise out and in
 * must not overlap. */

/* cryptor_encrypted_size returns T = 4 * ceil(n / 4) + 4, the size of the
 * ciphertext of n plaintext bytes (4 for empty data), or CRYPTOR_E_ARG when
 * n is above CRYPTOR_PLAINTEXT_MAX. */
CRYPTOR_API ptrdiff_t cryptor_encrypted_size(size_t n);

/* cryptor_encrypt writes the ciphertext of the in_len bytes at in, T bytes,
 * to out and returns T. CRYPTOR_E_ARG when in_len is above
 * CRYPTOR_PLAINTEXT_MAX or a buffer is null with a nonzero length;
 * CRYPTOR_E_SPACE when out_cap < T. Nothing is written on a refusal. */
CRYPTOR_API ptrdiff_t cryptor_encrypt(const uint8_t *in, size_t in_len, const uint8_t *key,
                                      size_t key_len, uint8_t *out, size_t out_cap);

/* cryptor_decrypt decrypts the in_len bytes at in into out and returns the
 * plaintext length L, 0 included: out[0..L-1] is the plaintext and every
 * byte from out[L] to out[in_len - 1] is zero. It accepts only what
 * cryptor_encrypt writes: with R = in_len - 4, a trailer L from R - 3 to R
 * (0 when in_len is 4) and zeros from L to R - 1, so a wrong key passes
 * with odds below 2^-31 at every length.
 * Refusals: CRYPTOR_E_ARG for a null buffer with a nonzero length;
 * CRYPTOR_E_LENGTH when in_len is not a multiple of 4, is 0 or is above
 * CRYPTOR_CIPHERTEXT_MAX; CRYPTOR_E_SPACE when out_cap < in_len (these
 * write nothing); CRYPTOR_E_FRAME for a frame that does not check, with all
 * in_len bytes of out set to zero (in place, the ciphertext too). */
CRYPTOR_API ptrdiff_t cryptor_decrypt(const uint8_t *in, size_t in_len, const uint8_t *key,
                                      size_t key_len, uint8_t *out, size_t out_cap);

/* cryptor_decrypt_lenient is cryptor_decrypt with the Java method's
 * acceptance rule: any trailer L from 0 to in_len - 4, and the bytes
 * between L and the trailer unread, so a wrong key passes with odds of
 * about (in_len - 3) / 2^32. Prefer cryptor_decrypt; this one is for data
 * that only the Java rule accepts. Results, refusals and the zeros from
 * out[L] on are cryptor_decrypt's. */
CRYPTOR_API ptrdiff_t cryptor_decrypt_lenient(const uint8_t *in, size_t in_len,
                                              const uint8_t *key, size_t key_len, uint8_t *out,
                                              size_t out_cap);

/* cryptor_make_password writes to out the first min(key_len, 16) bytes of
 * the cipher key derived from the key bytes (the bytes themselves up to 16,
 * their MD5 digest beyond) and returns that count: the Java makePassword. A
 * null key with key_len 0 takes the default key and its length; a non-null
 * key with key_len 0 gives 0 and writes nothing. out may overlap the key.
 * CRYPTOR_E_ARG for a null out, or a null key with a nonzero key_len. */
CRYPTOR_API ptrdiff_t cryptor_make_password(const uint8_t *key, size_t key_len,
                                            uint8_t out[CRYPTOR_PASSWORD_MAX]);

/* ---- Many messages of the cryptor format at once -------------------------
 *
 * The batch calls run the cryptor format over count messages in one call,
 * with the results of cryptor_encrypt, cryptor_decrypt and
 * cryptor_decrypt_lenient message by message, byte for byte. Messages of
 * one word count run side by side in the vector units where the CPU has
 * them (AVX-512F, AVX2, NEON: CRYPTOR_CPU_FEATURES turns each off), the
 * others one at a time; the results do not depend on the path taken.
 *
 * A cryptor_buf names len bytes at data: a message, or a key. */
typedef struct cryptor_buf {
  const uint8_t *data;
  size_t len;
} cryptor_buf;

/* The keys: with key_count 0, keys is not read and every message takes the
 * default key; with key_count 1, keys[0] serves every message; with
 * key_count equal to count, message i takes keys[i]. A key entry follows
 * the one-message rule: data null with len 0 is the default key, a
 * non-null data with len 0 the empty key. A shared key is derived once. A
 * key of more than 16 bytes is hashed once a call however many messages
 * take it (the same data pointer and len; no key bytes are compared), for
 * up to CRYPTOR_BATCH_HASHED_KEYS such keys a call; further ones are
 * hashed for each message that takes them.
 *
 * The output area: message i's output goes to out + i * stride, and may
 * take up to stride bytes; out_cap, the size of the area, must be at least
 * count * stride. The bytes of a slot after the message's output are not
 * written. Choose the stride with cryptor_batch_stride: a stride that is a
 * multiple of 4096 makes the slots collide in the CPU's caches and slows
 * the call down severalfold.
 *
 * results[i] receives message i's result, as the one-message call returns
 * it: the output length, 0 included, or a negative CRYPTOR_E_ code. One
 * refused message changes nothing for the others.
 *
 * The call itself returns the number of messages refused (0 when every
 * results[i] is a length), or, when it refuses the whole call, a negative
 * code, with nothing written and results untouched: CRYPTOR_E_ARG for a
 * null msgs or results with a nonzero count, a null keys with a nonzero
 * key_count, a key_count other than 0, 1 and count, a key_count of 1 whose
 * key is null with a nonzero len while count is above 1 (for a count of 1
 * that is the message's own CRYPTOR_E_ARG), or a null out with a nonzero
 * out_cap; CRYPTOR_E_SPACE when out_cap is below count * stride. A count
 * of 0 reads nothing, writes nothing and returns 0.
 *
 * Aliasing: message i's data may be exactly its own slot, out + i * stride
 * (the message is then done in place); no message may otherwise overlap
 * the output area. msgs, keys, the key bytes and results must not overlap
 * the output area or one another, except that messages and keys may share
 * bytes (they are only read).
 *
 * Nothing is allocated. The calls take at most CRYPTOR_BATCH_STACK bytes of
 * the caller's stack. Key material and every scratch word are wiped before
 * a call returns. */
enum {
  CRYPTOR_BATCH_HASHED_KEYS = 64,
  CRYPTOR_BATCH_STACK = 196608
};

/* cryptor_batch_stride returns the stride to give the batch calls for
 * outputs of at most largest bytes: largest rounded up to a multiple of 64,
 * plus 64 when that is a multiple of 4096 (4 for a largest of 0).
 * CRYPTOR_E_ARG when largest is above CRYPTOR_CIPHERTEXT_MAX, or when the
 * stride would be above PTRDIFF_MAX (on a 32-bit system, a largest above
 * 2^31 - 128). For cryptor_encrypt_batch, pass the largest
 * cryptor_encrypted_size of the messages; for the decrypts, the largest
 * message. */
CRYPTOR_API ptrdiff_t cryptor_batch_stride(size_t largest);

/* cryptor_encrypt_batch encrypts each message as cryptor_encrypt does, into
 * its slot. Per message: the ciphertext size T, or CRYPTOR_E_ARG (a null
 * data with a nonzero len, a len above CRYPTOR_PLAINTEXT_MAX, or its own
 * key null with a nonzero len) or CRYPTOR_E_SPACE (T above stride), which
 * write nothing to the slot. */
CRYPTOR_API ptrdiff_t cryptor_encrypt_batch(const cryptor_buf *msgs, size_t count,
                                            const cryptor_buf *keys, size_t key_count,
                                            uint8_t *out, size_t out_cap, size_t stride,
                                            ptrdiff_t *results);

/* cryptor_decrypt_batch decrypts each message as cryptor_decrypt does, into
 * its slot: the plaintext length L with the slot's bytes from L to len - 1
 * zero, or CRYPTOR_E_ARG (a null data with a nonzero len, or its own key
 * null with a nonzero len), CRYPTOR_E_LENGTH or CRYPTOR_E_SPACE (len above
 * stride), which write nothing to the slot, or CRYPTOR_E_FRAME, with the
 * slot's first len bytes set to zero. */
CRYPTOR_API ptrdiff_t cryptor_decrypt_batch(const cryptor_buf *msgs, size_t count,
                                            const cryptor_buf *keys, size_t key_count,
                                            uint8_t *out, size_t out_cap, size_t stride,
                                            ptrdiff_t *results);

/* cryptor_decrypt_batch_lenient is cryptor_decrypt_batch with the
 * acceptance rule of cryptor_decrypt_lenient. */
CRYPTOR_API ptrdiff_t cryptor_decrypt_batch_lenient(const cryptor_buf *msgs, size_t count,
                                                    const cryptor_buf *keys, size_t key_count,
                                                    uint8_t *out, size_t out_cap, size_t stride,
                                                    ptrdiff_t *results);

/* ---- TEA ---------------------------------------------------------------
 *
 * Keys are the first 16 key bytes, padded with zeros; a null key with
 * key_len 0 is the empty key. There is no default key: a null key with a
 * positive key_len is CRYPTOR_E_ARG. The key may overlap in and out in any
 * way. */

/* cryptor_tea_key holds the four big-endian key words; wipe it when done. */
typedef struct cryptor_tea_key {
  CRYPTOR_ALIGN8 uint32_t k[4];
} cryptor_tea_key;

/* cryptor_tea_load_key reads the key words from up to 16 key bytes and
 * returns 0, or CRYPTOR_E_ARG for a null key with a nonzero key_len or a
 * null out (out untouched). */
CRYPTOR_API int cryptor_tea_load_key(const uint8_t *key, size_t key_len, cryptor_tea_key *out);

/* cryptor_tea_encrypt_block and cryptor_tea_decrypt_block run the 16-cycle
 * TEA on one 8-byte block; out may equal in, and must not otherwise overlap
 * it. All three pointers must be valid. */
CRYPTOR_API void cryptor_tea_encrypt_block(const uint8_t in[8], const cryptor_tea_key *key,
                                           uint8_t out[8]);
CRYPTOR_API void cryptor_tea_decrypt_block(const uint8_t in[8], const cryptor_tea_key *key,
                                           uint8_t out[8]);

/* cryptor_tea_framed_size returns the framed size of an n-byte plaintext,
 * n + 10 rounded up to a multiple of 8, or CRYPTOR_E_ARG when n is above
 * CRYPTOR_TEA_PLAINTEXT_MAX. */
CRYPTOR_API ptrdiff_t cryptor_tea_framed_size(size_t n);

/* cryptor_tea_framed_encrypt writes the framed ciphertext of in_len bytes to
 * out, which must not overlap in, and returns cryptor_tea_framed_size(in_len).
 * The header's upper bits, the fill and the salt come from the system's
 * random source, so two encryptions of one plaintext differ and a
 * ciphertext tells nothing of the caller's memory. Refusals, which write
 * nothing: CRYPTOR_E_ARG (in_len above CRYPTOR_TEA_PLAINTEXT_MAX, or a null
 * buffer with a nonzero length), CRYPTOR_E_SPACE (out_cap below the framed
 * size), CRYPTOR_E_RANDOM. */
CRYPTOR_API ptrdiff_t cryptor_tea_framed_encrypt(const uint8_t *in, size_t in_len,
                                                 const uint8_t *key, size_t key_len,
                                                 uint8_t *out, size_t out_cap);

/* cryptor_tea_framed_decrypt decrypts in_len bytes into out, which must not
 * overlap in, and returns the plaintext length (0 for an empty plaintext).
 * The header's upper bits, the fill and the salt are not examined.
 * Refusals that write nothing: CRYPTOR_E_ARG (a null buffer with a nonzero
 * length); CRYPTOR_E_LENGTH (in_len not a multiple of 8, under 16 or above
 * CRYPTOR_TEA_CIPHERTEXT_MAX); CRYPTOR_E_FRAME (the header's fill count
 * leaves no room for a plaintext: a wrong key or damaged data);
 * CRYPTOR_E_SPACE (out_cap below the plaintext length). CRYPTOR_E_TAIL when
 * the zero tail does not check, with the first min(in_len - 10, out_cap)
 * bytes of out set to zero: the unconfirmed plaintext and up to 7 bytes
 * after it. */
CRYPTOR_API ptrdiff_t cryptor_tea_framed_decrypt(const uint8_t *in, size_t in_len,
                                                 const uint8_t *key, size_t key_len,
                                                 uint8_t *out, size_t out_cap);

/* ---- Digests -----------------------------------------------------------
 *
 * Streaming contexts belong to the caller, are opaque, 8-byte aligned and of
 * the size stated here. init starts a message (call it again before
 * another), update adds len bytes, final writes the digest and wipes the
 * context. Any size_t length is taken, more than 4 GiB in one call
 * included; update and the one-shots return 0, or CRYPTOR_E_ARG for a null
 * data with a nonzero len, a null ctx or a null out (the context and out
 * untouched). A context may be
 * copied bytewise to fork a message. SHA-1 and SHA-256 take at most
 * 2^61 - 1 bytes per message.
 *
 * Aliasing: a one-shot's out may overlap its data (and an HMAC one-shot's
 * its key) in any way: every input is read before out is written. A final's
 * out may overlap anything but the context. init and final, which return
 * nothing, need a valid ctx and out. */

typedef struct cryptor_md5_ctx {
  CRYPTOR_ALIGN8 uint8_t opaque[160];
} cryptor_md5_ctx;
typedef struct cryptor_sha1_ctx {
  CRYPTOR_ALIGN8 uint8_t opaque[112];
} cryptor_sha1_ctx;
typedef struct cryptor_sha256_ctx {
  CRYPTOR_ALIGN8 uint8_t opaque[128];
} cryptor_sha256_ctx;

CRYPTOR_API void cryptor_md5_init(cryptor_md5_ctx *ctx);
CRYPTOR_API int cryptor_md5_update(cryptor_md5_ctx *ctx, const uint8_t *data, size_t len);
CRYPTOR_API void cryptor_md5_final(cryptor_md5_ctx *ctx, uint8_t out[CRYPTOR_MD5_LEN]);
CRYPTOR_API int cryptor_md5(const uint8_t *data, size_t len, uint8_t out[CRYPTOR_MD5_LEN]);

CRYPTOR_API void cryptor_sha1_init(cryptor_sha1_ctx *ctx);
CRYPTOR_API int cryptor_sha1_update(cryptor_sha1_ctx *ctx, const uint8_t *data, size_t len);
CRYPTOR_API void cryptor_sha1_final(cryptor_sha1_ctx *ctx, uint8_t out[CRYPTOR_SHA1_LEN]);
CRYPTOR_API int cryptor_sha1(const uint8_t *data, size_t len, uint8_t out[CRYPTOR_SHA1_LEN]);

CRYPTOR_API void cryptor_sha256_init(cryptor_sha256_ctx *ctx);
CRYPTOR_API int cryptor_sha256_update(cryptor_sha256_ctx *ctx, const uint8_t *data, size_t len);
CRYPTOR_API void cryptor_sha256_final(cryptor_sha256_ctx *ctx, uint8_t out[CRYPTOR_SHA256_LEN]);
CRYPTOR_API int cryptor_sha256(const uint8_t *data, size_t len, uint8_t out[CRYPTOR_SHA256_LEN]);

/* HMAC has contexts of its own, which hold the inner and the outer hash
 * with their pads already absorbed: init takes the key, final does not. A
 * null key with key_len 0 is the empty key; keys longer than the 64-byte
 * block are hashed first, as RFC 2104 says. init returns 0, or
 * CRYPTOR_E_ARG for a null key with a nonzero key_len or a null ctx (ctx
 * untouched). */
typedef struct cryptor_hmac_md5_ctx {
  CRYPTOR_ALIGN8 uint8_t opaque[320];
} cryptor_hmac_md5_ctx;
typedef struct cryptor_hmac_sha1_ctx {
  CRYPTOR_ALIGN8 uint8_t opaque[224];
} cryptor_hmac_sha1_ctx;
typedef struct cryptor_hmac_sha256_ctx {
  CRYPTOR_ALIGN8 uint8_t opaque[256];
} cryptor_hmac_sha256_ctx;

CRYPTOR_API int cryptor_hmac_md5_init(cryptor_hmac_md5_ctx *ctx, const uint8_t *key,
                                      size_t key_len);
CRYPTOR_API int cryptor_hmac_md5_update(cryptor_hmac_md5_ctx *ctx, const uint8_t *data,
                                        size_t len);
CRYPTOR_API void cryptor_hmac_md5_final(cryptor_hmac_md5_ctx *ctx, uint8_t out[CRYPTOR_MD5_LEN]);
CRYPTOR_API int cryptor_hmac_md5(const uint8_t *data, size_t len, const uint8_t *key,
                                 size_t key_len, uint8_t out[CRYPTOR_MD5_LEN]);

CRYPTOR_API int cryptor_hmac_sha1_init(cryptor_hmac_sha1_ctx *ctx, const uint8_t *key,
                                       size_t key_len);
CRYPTOR_API int cryptor_hmac_sha1_update(cryptor_hmac_sha1_ctx *ctx, const uint8_t *data,
                                         size_t len);
CRYPTOR_API void cryptor_hmac_sha1_final(cryptor_hmac_sha1_ctx *ctx,
                                         uint8_t out[CRYPTOR_SHA1_LEN]);
CRYPTOR_API int cryptor_hmac_sha1(const uint8_t *data, size_t len, const uint8_t *key,
                                  size_t key_len, uint8_t out[CRYPTOR_SHA1_LEN]);

CRYPTOR_API int cryptor_hmac_sha256_init(cryptor_hmac_sha256_ctx *ctx, const uint8_t *key,
                                         size_t key_len);
CRYPTOR_API int cryptor_hmac_sha256_update(cryptor_hmac_sha256_ctx *ctx, const uint8_t *data,
                                           size_t len);
CRYPTOR_API void cryptor_hmac_sha256_final(cryptor_hmac_sha256_ctx *ctx,
                                           uint8_t out[CRYPTOR_SHA256_LEN]);
CRYPTOR_API int cryptor_hmac_sha256(const uint8_t *data, size_t len, const uint8_t *key,
                                    size_t key_len, uint8_t out[CRYPTOR_SHA256_LEN]);

/* cryptor_crc32 returns the CRC-32 of len bytes (0 for none).
 * cryptor_crc32_update continues one: given crc, the CRC-32 of some bytes,
 * it returns the CRC-32 of those bytes followed by these, so
 * cryptor_crc32_update(0, data, len) is cryptor_crc32(data, len). Any
 * size_t length is taken. They return no error: data must point to len
 * readable bytes (a null data is read as no bytes only when len is 0). */
CRYPTOR_API uint32_t cryptor_crc32(const uint8_t *data, size_t len);
CRYPTOR_API uint32_t cryptor_crc32_update(uint32_t crc, const uint8_t *data, size_t len);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LIBCRYPTOR_H */
