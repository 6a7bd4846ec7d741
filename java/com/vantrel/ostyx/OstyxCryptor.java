package com.vantrel.ostyx;

import android.content.Context;

/**
 * Encrypts and decrypts byte arrays with the native library {@code libcryptor.so}, which this class
 * loads with {@code System.loadLibrary("cryptor")} when it is first used.
 *
 * <p>The methods are {@code static}; the class has no instances. Each takes an application
 * {@link Context} first, which is accepted and not used (it may be {@code null}). Any number of
 * threads may call them at once: the library keeps no state between calls and takes no locks.
 *
 * <h2>Ciphertext format</h2>
 *
 * For a plaintext of P bytes, let R be P rounded up to a multiple of 4. The frame of R + 4 bytes
 * holds the plaintext, zero bytes up to R, and P as a signed 32-bit little-endian trailer. The whole
 * frame is encrypted with XXTEA (the corrected Block TEA) as little-endian 32-bit words; a frame of
 * one word (empty plaintext) gets a four-step mixing of the library's own. The ciphertext is
 * exactly R + 4 bytes, that is {@code 4 * ceil(P / 4) + 4}: 4 bytes for empty data, 8 for 1 to 4
 * bytes, 12 for 5 to 8 bytes. There is no header, no version and no integrity check: a wrong key or
 * altered ciphertext is detected only when the decrypted trailer is out of range, and otherwise
 * decrypts to wrong bytes. Authenticate ciphertext separately where that matters.
 *
 * <h2>Keys</h2>
 *
 * The 128-bit cipher key is derived from the key bytes: the bytes themselves padded with zeros when
 * there are 1 to 16 of them, their MD5 digest when there are more, and all zeros for an empty
 * array. A {@code null} key array selects the library's default key, a setting chosen when the
 * library is built; an empty, non-null array is an empty key and does not select the default.
 * Ciphertext made under one default key decrypts only with a library built with the same one.
 *
 * <h2>Exceptions</h2>
 *
 * <ul>
 *   <li>{@link RuntimeException} (that class exactly) with the message {@code "Bad encrypted data"}
 *       when {@link #decrypt} cannot decode its input;
 *   <li>{@link OutOfMemoryError} with the message {@code "data too large"} when the library cannot
 *       get memory for the call, which includes data of 2<sup>31</sup> - 8 bytes or more for {@link
 *       #encrypt};
 *   <li>any error the VM itself raises while the library reads or creates arrays.
 * </ul>
 *
 * The library never writes to the arrays passed in, but it reads them through views that the VM
 * may make as copies, and releasing such a copy writes its bytes back into the array. A write that
 * another thread makes to an array while a call reads it can therefore be undone: the array then
 * holds again the bytes it had when the call took its view. Do not change an array during a call
 * that reads it.
 */
public final class OstyxCryptor {
  static {
    System.loadLibrary("cryptor");
  }

  private OstyxCryptor() {}

  /**
   * Encrypts {@code data} under {@code key}.
   *
   * @param context not used; may be {@code null}
   * @param data the plaintext; may be empty
   * @param key the key bytes, or {@code null} for the default key
   * @return a new array of {@code 4 * ceil(data.length / 4) + 4} bytes holding the ciphertext, or
   *     {@code null} when {@code data} is {@code null}
   * @throws OutOfMemoryError with the message {@code "data too large"} when the memory for the
   *     call cannot be had
   */
  public static native byte[] encrypt(Context context, byte[] data, byte[] key);

  /**
   * Decrypts ciphertext made by {@link #encrypt} under the same key.
   *
   * @param context not used; may be {@code null}
   * @param data the ciphertext
   * @param key the key bytes, or {@code null} for the default key
   * @return a new array holding the plaintext, or {@code null} when {@code data} is {@code null}
   * @throws RuntimeException with the message {@code "Bad encrypted data"} when {@code data} is
   *     empty, its length is not a multiple of 4, its decrypted trailer is out of range (typical
   *     of a wrong key), or it decrypts to an empty plaintext: the ciphertext of empty data is
   *     reported as bad data, not as an empty array
   * @throws OutOfMemoryError with the message {@code "data too large"} when the memory for the
   *     call cannot be had
   */
  public static native byte[] decrypt(Context context, byte[] data, byte[] key);

  /**
   * Returns the first {@code min(key length, 16)} bytes of the cipher key derived from {@code key}:
   * the key itself for keys of up to 16 bytes, its 16-byte MD5 digest for longer keys, an empty
   * array for an empty key.
   *
   * @param context not used; may be {@code null}
   * @param key the key bytes, or {@code null} for the default key (the result is then the one for
   *     the default key's bytes)
   * @return a new array of {@code min(key length, 16)} bytes
   * @throws OutOfMemoryError with the message {@code "data too large"} when the memory for the
   *     call cannot be had
   */
  public static native byte[] makePassword(Context context, byte[] key);
}
