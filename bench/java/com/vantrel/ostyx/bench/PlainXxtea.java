package com.vantrel.ostyx.bench;

import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Arrays;

/**
 * The library's ciphertext format in plain Java, the yardstick of the benchmark: the frame (the
 * plaintext, zeros up to a whole word, the length as a 32-bit little-endian trailer) encrypted with
 * XXTEA as published by Wheeler and Needham (corrected Block TEA, 6 + 52 / n rounds), the words and
 * the key little-endian, the key derived as the library does (the bytes padded with zeros up to 16,
 * their MD5 digest beyond). Frames of two words or more only: the one-word frame of empty data gets
 * a mixing of the library's own, which the benchmark does not measure.
 */
final class PlainXxtea {
  private static final int DELTA = 0x9E3779B9;

  private PlainXxtea() {}

  static int[] cipherKey(byte[] key) {
    byte[] k = key.length > 16 ? md5(key) : Arrays.copyOf(key, 16);
    int[] w = new int[4];
    for (int i = 0; i < 4; i++) {
      w[i] = word(k, 4 * i);
    }
    return w;
  }

  static byte[] encrypt(byte[] data, byte[] key) {
    int n = (data.length + 3) / 4 + 1;
    int[] v = new int[n];
    for (int i = 0; i < data.length; i++) {
      v[i >>> 2] |= (data[i] & 0xFF) << (8 * (i & 3));
    }
    v[n - 1] = data.length;
    encryptWords(v, cipherKey(key));
    return bytes(v, 4 * n);
  }

  /** The plaintext, or null when the trailer is out of range (the library's "Bad encrypted data"). */
  static byte[] decrypt(byte[] cipher, byte[] key) {
    int n = cipher.length / 4;
    if (cipher.length % 4 != 0 || n < 2) {
      return null;
    }
    int[] v = new int[n];
    for (int i = 0; i < n; i++) {
      v[i] = word(cipher, 4 * i);
    }
    decryptWords(v, cipherKey(key));
    int len = v[n - 1];
    if (len < 0 || len > 4 * (n - 1)) {
      return null;
    }
    return bytes(v, len);
  }

  private static int mx(int y, int z, int sum, int p, int e, int[] k) {
    return ((z >>> 5 ^ y << 2) + (y >>> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
  }

  // The published loops, word for word.
  private static void encryptWords(int[] v, int[] k) {
    int n = v.length;
    int rounds = 6 + 52 / n;
    int sum = 0;
    int z = v[n - 1];
    int y;
    do {
      sum += DELTA;
      int e = (sum >>> 2) & 3;
      int p;
      for (p = 0; p < n - 1; p++) {
        y = v[p + 1];
        z = v[p] += mx(y, z, sum, p, e, k);
      }
      y = v[0];
      z = v[n - 1] += mx(y, z, sum, p, e, k);
    } while (--rounds > 0);
  }

  private static void decryptWords(int[] v, int[] k) {
    int n = v.length;
    int rounds = 6 + 52 / n;
    int sum = rounds * DELTA;
    int y = v[0];
    int z;
    do {
      int e = (sum >>> 2) & 3;
      int p;
      for (p = n - 1; p > 0; p--) {
        z = v[p - 1];
        y = v[p] -= mx(y, z, sum, p, e, k);
      }
      z = v[n - 1];
      y = v[0] -= mx(y, z, sum, p, e, k);
      sum -= DELTA;
    } while (--rounds > 0);
  }

  private static int word(byte[] b, int at) {
    return (b[at] & 0xFF) | (b[at + 1] & 0xFF) << 8 | (b[at + 2] & 0xFF) << 16 | b[at + 3] << 24;
  }

  private static byte[] bytes(int[] v, int len) {
    byte[] out = new byte[len];
    for (int i = 0; i < len; i++) {
      out[i] = (byte) (v[i >>> 2] >>> (8 * (i & 3)));
    }
    return out;
  }

  private static byte[] md5(byte[] bytes) {
    try {
      return MessageDigest.getInstance("MD5").digest(bytes);
    } catch (NoSuchAlgorithmException e) {
      throw new AssertionError(e);
    }
  }
}
