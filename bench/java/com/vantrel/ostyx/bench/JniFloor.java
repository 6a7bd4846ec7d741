package com.vantrel.ostyx.bench;

/**
 * The benchmark's own empty natives (libcryptor_jni_floor.so, bench/java/.../jni_floor.cc): the
 * JNI calls that OstyxCryptor.encrypt makes, without its work, as the floors of the JNI rows, and
 * the published XXTEA loop timed beside them.
 */
final class JniFloor {
  static {
    System.loadLibrary("cryptor_jni_floor");
  }

  private JniFloor() {}

  /**
   * Pins data and, when it is not null, key, releases both (key first) and returns a new one-byte
   * array holding data's first byte. data must hold at least one byte.
   */
  static native byte[] pin(byte[] data, byte[] key);

  /**
   * The published XXTEA loop (the C loop the library's speed is held to) over {@code words} words
   * (more than one), encrypting or decrypting, timed in this process: the least nanoseconds per run
   * over {@code batches} batches of about {@code batchNanos} each, after about ten of warm-up.
   */
  static native double publishedLoopNs(int words, boolean decrypt, int batches, long batchNanos);
}
