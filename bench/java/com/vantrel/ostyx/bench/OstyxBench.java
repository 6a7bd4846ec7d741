package com.vantrel.ostyx.bench;

import com.vantrel.ostyx.OstyxCryptor;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Locale;
import java.util.Random;
import java.util.function.IntSupplier;

/**
 * Times OstyxCryptor.encrypt and decrypt against the same format in plain Java ({@link PlainXxtea})
 * at 16 B to 1 MiB, with a key array and with the null (default) key, and the cost of a trivial
 * native call (makePassword on a one-byte key) as the JNI floor, and the benchmark's own empty
 * native with and without the key array, whose difference (pinning and releasing the key) the
 * rows with a key add to the floor. Each case is warmed up, then timed
 * as the minimum over batches of calls (System.nanoTime around each batch, every result folded into
 * a sink so that no call can be dropped). Before timing, the plain Java ciphertext is checked to be
 * byte for byte the library's at every size.
 *
 * <p>Prints CSV on standard output, one header line and one row per case:
 *
 * <pre>
 * size,direction,key,native_ns,java_ns,ratio,loop_ns
 * </pre>
 *
 * size in bytes of plaintext; direction encrypt, decrypt, floor, key-floor or pin-floor; key "key"
 * (a 16-byte key array) or "null"; native_ns and java_ns nanoseconds per call; ratio = java_ns /
 * native_ns (how many times faster the library is); loop_ns the published XXTEA loop over the
 * frame's words in this process ({@link JniFloor#publishedLoopNs}). The floor rows have no Java
 * figure, ratio or loop:
 * floor is makePassword on a one-byte key (size 1, key "key"); key-floor and pin-floor are the
 * benchmark's own empty native ({@link JniFloor}), which makes encrypt's JNI calls on a one-byte
 * array with the 16-byte key (size 16, key "key") and without a key (size 1, key "null"). Options: --batches N (default 15), --batch-ms M (default 20), --sizes a,b,...
 */
public final class OstyxBench {
  private static final int[] SIZES = {16, 256, 1024, 16 * 1024, 64 * 1024, 1024 * 1024};
  private static final byte[] KEY = "0123456789abcdef".getBytes(StandardCharsets.US_ASCII);

  private static int sink;

  private OstyxBench() {}

  public static void main(String[] args) {
    int batches = 15;
    long batchNanos = 20_000_000L;
    int[] sizes = SIZES;
    for (int i = 0; i < args.length; i++) {
      switch (args[i]) {
        case "--batches" -> batches = Integer.parseInt(args[++i]);
        case "--batch-ms" -> batchNanos = Long.parseLong(args[++i]) * 1_000_000L;
        case "--sizes" -> sizes = Arrays.stream(args[++i].split(",")).mapToInt(Integer::parseInt).toArray();
        default -> {
          System.err.println("usage: OstyxBench [--batches N] [--batch-ms M] [--sizes a,b,...]");
          System.exit(2);
        }
      }
    }
    // makePassword(null) is the default key's derived key (all of it for a default key over 16
    // bytes, the key itself otherwise), so plain Java can use it in place of the null key.
    byte[] defaultKey = OstyxCryptor.makePassword(null, null);
    Random random = new Random(1);
    System.out.println("size,direction,key,native_ns,java_ns,ratio,loop_ns");

    byte[] tiny = {1};
    double floor = time(() -> OstyxCryptor.makePassword(null, tiny).length, batches, batchNanos);
    System.out.println(String.format(Locale.ROOT, "1,floor,key,%.1f,,", floor));
    // The benchmark's own empty natives: encrypt's JNI calls on a one-byte array, with the key
    // array and without it; the difference is what the key's pin adds to every row with a key.
    double keyFloor = time(() -> JniFloor.pin(tiny, KEY).length, batches, batchNanos);
    System.out.println(String.format(Locale.ROOT, "%d,key-floor,key,%.1f,,", KEY.length, keyFloor));
    double pinFloor = time(() -> JniFloor.pin(tiny, null).length, batches, batchNanos);
    System.out.println(String.format(Locale.ROOT, "1,pin-floor,null,%.1f,,", pinFloor));

    for (int size : sizes) {
      byte[] plain = new byte[size];
      random.nextBytes(plain);
      for (boolean nullKey : new boolean[] {false, true}) {
        byte[] nativeKey = nullKey ? null : KEY;
        byte[] javaKey = nullKey ? defaultKey : KEY;
        byte[] cipher = OstyxCryptor.encrypt(null, plain, nativeKey);
        check(Arrays.equals(cipher, PlainXxtea.encrypt(plain, javaKey)), "ciphertext", size, nullKey);
        check(Arrays.equals(plain, PlainXxtea.decrypt(cipher, javaKey)), "plain Java decrypt", size, nullKey);
        check(Arrays.equals(plain, OstyxCryptor.decrypt(null, cipher, nativeKey)), "decrypt", size, nullKey);

        String key = nullKey ? "null" : "key";
        int words = size / 4 + 1;  // the frame's words, the trailer included
        double nativeEnc = time(() -> OstyxCryptor.encrypt(null, plain, nativeKey).length, batches, batchNanos);
        double javaEnc = time(() -> PlainXxtea.encrypt(plain, javaKey).length, batches, batchNanos);
        double loopEnc = JniFloor.publishedLoopNs(words, false, batches, batchNanos);
        row(size, "encrypt", key, nativeEnc, javaEnc, loopEnc);
        double nativeDec = time(() -> OstyxCryptor.decrypt(null, cipher, nativeKey).length, batches, batchNanos);
        double javaDec = time(() -> PlainXxtea.decrypt(cipher, javaKey).length, batches, batchNanos);
        double loopDec = JniFloor.publishedLoopNs(words, true, batches, batchNanos);
        row(size, "decrypt", key, nativeDec, javaDec, loopDec);
      }
    }
    if (sink == 42) {
      System.err.println();  // keeps the sink alive
    }
  }

  private static void check(boolean ok, String what, int size, boolean nullKey) {
    if (!ok) {
      System.err.println("mismatch: " + what + " at " + size + " bytes, " + (nullKey ? "null key" : "key"));
      System.exit(1);
    }
  }

  private static void row(
      int size, String direction, String key, double nativeNs, double javaNs, double loopNs) {
    System.out.println(
        String.format(Locale.ROOT, "%d,%s,%s,%.1f,%.1f,%.3f,%.1f", size, direction, key, nativeNs,
            javaNs, javaNs / nativeNs, loopNs));
    System.out.flush();
  }

  /**
   * Nanoseconds per call: the calls per batch are set so that one batch lasts about batchNanos,
   * then the work is warmed up for about ten batches and the minimum over the timed batches taken.
   */
  private static double time(IntSupplier call, int batches, long batchNanos) {
    int reps = 1;
    while (true) {
      long t0 = System.nanoTime();
      for (int i = 0; i < reps; i++) {
        sink += call.getAsInt();
      }
      long t = System.nanoTime() - t0;
      if (t >= batchNanos / 4 || reps >= 1 << 28) {
        reps = (int) Math.max(1, Math.min(1L << 28, reps * batchNanos / Math.max(t, 1)));
        break;
      }
      reps *= 2;
    }
    long warmEnd = System.nanoTime() + 10 * batchNanos;
    while (System.nanoTime() < warmEnd) {
      sink += call.getAsInt();
    }
    double best = Double.MAX_VALUE;
    for (int b = 0; b < batches; b++) {
      long t0 = System.nanoTime();
      for (int i = 0; i < reps; i++) {
        sink += call.getAsInt();
      }
      best = Math.min(best, (double) (System.nanoTime() - t0) / reps);
    }
    return best;
  }
}
