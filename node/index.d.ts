/// <reference types="node" />
/**
 * libcryptor from Node: the cryptor format (XXTEA over the data padded with
 * zeros to whole 32-bit words, closed by a 4-byte little-endian length
 * trailer; the bytes of the Java class OstyxCryptor and of the cryptor
 * command) and the TEA framed format, over the library's C API.
 *
 * Bytes in: any ArrayBufferView (Buffer, Uint8Array, any other TypedArray,
 * DataView), read from its byteOffset for its byteLength. What is a view is
 * asked of the value itself: a string, an ArrayBuffer, a Proxy, an object
 * that only inherits a view's prototype, or anything else is refused with a
 * TypeError whose code is 'ERR_INVALID_ARG_TYPE'. Bytes out: the synchronous
 * calls return pool views (Buffers over a pool of the package's own, as
 * Buffer.allocUnsafe's are over Node's, holding only bytes the call wrote;
 * the pool cannot be transferred), the asynchronous ones Buffers of their
 * own.
 *
 * A synchronous call is correct whatever its inputs overlap, the pool
 * included (a view over an earlier result, say).
 *
 * Keys of the cryptor format: undefined or null is the default key chosen
 * when the package was built (LIBCRYPTOR_DEFAULT_KEY or
 * LIBCRYPTOR_DEFAULT_KEY_HEX at install time); an empty view is the empty
 * key, another key. The cipher key is the key bytes padded with zeros up to
 * 16 bytes, their MD5 digest beyond: a key of any length is taken.
 */

/** Any view of bytes: Buffer, Uint8Array, any other TypedArray, DataView. */
export type Bytes = ArrayBufferView;

export interface DecryptOptions {
  /**
   * true (the default): accept only the frames encrypt writes (the trailer
   * at most 3 bytes short of the frame, zeros after the plaintext), so a
   * wrong key passes with odds below 2^-31. false: any trailer from 0 to the
   * frame's length, as the Java class's decrypt does (a wrong key passes with
   * odds of about length / 2^32); the bytes it drops after the plaintext are
   * zeroed, in the pool too.
   */
  strict?: boolean;
}

/**
 * The error of a refused ciphertext: message 'Bad encrypted data'. A refusal
 * leaves only zeros where it would have written in the pool.
 */
export interface BadEncryptedDataError extends Error {
  code: 'ERR_BAD_ENCRYPTED_DATA';
}

/**
 * Data too long for its format: a RangeError whose message names the
 * argument ("data"), its length and the limit.
 */
export interface OutOfRangeError extends RangeError {
  code: 'ERR_OUT_OF_RANGE';
}

/**
 * The system's random source failed (teaFramedEncrypt only): an Error with
 * code 'ERR_CRYPTOR_RANDOM'.
 */
export interface RandomSourceError extends Error {
  code: 'ERR_CRYPTOR_RANDOM';
}

/**
 * encrypt returns the ciphertext of data, a pool view of
 * 4 * ceil(data.byteLength / 4) + 4 bytes (4 for empty data). An
 * OutOfRangeError for data over 2^31 - 8 bytes.
 */
export function encrypt(data: Bytes, key?: Bytes | null): Buffer;

/**
 * decrypt returns the plaintext of a ciphertext that encrypt wrote under the
 * same key, as a pool view; the ciphertext of empty data gives an empty
 * Buffer. Throws a BadEncryptedDataError for anything else it refuses: no
 * bytes, a length that is not a multiple of 4 or is over 2^31 - 4 (refused
 * before any output is allocated), or a frame that does not check (a wrong
 * key or damaged data).
 */
export function decrypt(data: Bytes, key?: Bytes | null, options?: DecryptOptions): Buffer;

/**
 * makePassword returns, as a pool view, the first min(key length, 16) bytes
 * of the cipher key derived from the key: the key itself up to 16 bytes, its
 * MD5 digest beyond; the default key's for undefined or null.
 */
export function makePassword(key?: Bytes | null): Buffer;

/**
 * teaFramedEncrypt returns the TEA framed ciphertext of data under the first
 * 16 bytes of key (padded with zeros), as a pool view: data.byteLength + 10
 * rounded up to a multiple of 8 bytes. There is no default key. The header's
 * upper bits, the fill and the salt come from the system's random source, so
 * two encryptions of the same data differ. An OutOfRangeError for data over
 * 2^31 - 18 bytes; a RandomSourceError when the random source fails.
 */
export function teaFramedEncrypt(data: Bytes, key: Bytes): Buffer;

/**
 * teaFramedDecrypt returns the plaintext of a TEA framed ciphertext, as a
 * pool view. Throws a BadEncryptedDataError when the length is not a
 * multiple of 8, under 16 or over 2^31 - 8, when the header gives no
 * plaintext, or when the zero tail does not check.
 */
export function teaFramedDecrypt(data: Bytes, key: Bytes): Buffer;

/**
 * encryptAsync is encrypt on the libuv thread pool, for large data: the event
 * loop keeps running meanwhile, blocked only for one copy of data. data and
 * key are copied before the promise is returned, so the caller may change,
 * reuse or transfer them at once without changing the result. The result is
 * a Buffer of its own, not a pool view. Argument errors reject the promise.
 */
export function encryptAsync(data: Bytes, key?: Bytes | null): Promise<Buffer>;

/**
 * decryptAsync is decrypt on the libuv thread pool, with the same copies and
 * rejections as encryptAsync.
 */
export function decryptAsync(data: Bytes, key?: Bytes | null,
                             options?: DecryptOptions): Promise<Buffer>;

export interface ManyOptions {
  /**
   * One key per message (undefined or null: the default key), in place of
   * the key argument, which must then be left out.
   */
  keys?: ReadonlyArray<Bytes | null | undefined>;
}

export interface DecryptManyOptions extends ManyOptions, DecryptOptions {}

/**
 * encryptMany returns the ciphertext of each message, as encrypt would,
 * under the key (undefined or null: the default key) or options.keys, in
 * one call of the library, which runs messages of one word count side by
 * side where the CPU allows. The results are views of one ArrayBuffer of
 * the call's own. Argument errors are thrown as encrypt throws them, naming
 * the message ("messages[3]"); 'ERR_INVALID_ARG_VALUE' for a keys array of
 * another length than the messages, or keys beside a key.
 */
export function encryptMany(messages: ReadonlyArray<Bytes>, key?: Bytes | null,
                            options?: ManyOptions): Buffer[];

/**
 * decryptMany returns the plaintext of each message, as decrypt would, in
 * one call of the library; a message that decrypt would refuse gets a
 * BadEncryptedDataError as its entry (not thrown), and costs the others
 * nothing. Argument errors are thrown.
 */
export function decryptMany(messages: ReadonlyArray<Bytes>, key?: Bytes | null,
                            options?: DecryptManyOptions): Array<Buffer | BadEncryptedDataError>;

/**
 * encryptManyAsync is encryptMany on the libuv thread pool: the messages
 * and keys are copied before the promise is returned, as encryptAsync's.
 */
export function encryptManyAsync(messages: ReadonlyArray<Bytes>, key?: Bytes | null,
                                 options?: ManyOptions): Promise<Buffer[]>;

/** decryptManyAsync is decryptMany on the libuv thread pool. */
export function decryptManyAsync(messages: ReadonlyArray<Bytes>, key?: Bytes | null,
                                 options?: DecryptManyOptions):
  Promise<Array<Buffer | BadEncryptedDataError>>;

/** The library's version, "MAJOR.MINOR.PATCH". */
export const version: string;
