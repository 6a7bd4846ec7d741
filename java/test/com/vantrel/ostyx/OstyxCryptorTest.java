package com.vantrel.ostyx;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import android.content.Context;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/**
 * The Java methods through the real library, run under -Xcheck:jni. The build passes the default key
 * it was configured with as the system property cryptor.test.defaultKeyHex; random inputs come from
 * a seed printed with every failure (set it with the system property cryptor.test.seed).
 */
class OstyxCryptorTest {
  private static final Context CONTEXT = new Context() {};
  private static final HexFormat HEX = HexFormat.of();
  private static final byte[] KEY = ascii("secret key");
  private static final long SEED = Long.getLong("cryptor.test.seed", System.nanoTime());

  private static byte[] ascii(String text) {
    return text.getBytes(StandardCharsets.US_ASCII);
  }

  private static String seedNote() {
    return "rerun with -Dcryptor.test.seed=" + SEED;
  }

  private static byte[] configuredDefaultKey() {
    String hex = System.getProperty("cryptor.test.defaultKeyHex");
    assertNotNull(hex, "the build passes the configured default key as cryptor.test.defaultKeyHex");
    return HEX.parseHex(hex);
  }

  private static byte[] md5(byte[] bytes) {
    try {
      return MessageDigest.getInstance("MD5").digest(bytes);
    } catch (NoSuchAlgorithmException e) {
      throw new AssertionError(e);
    }
  }

  /** The 16-byte cipher key derived from these key bytes, worked out with the JDK's MD5. */
  private static byte[] cipherKey(byte[] key) {
    return key.length > 16 ? md5(key) : Arrays.copyOf(key, 16);
  }

  /** What makePassword must return for these key bytes. */
  private static byte[] expectedPassword(byte[] key) {
    return Arrays.copyOf(cipherKey(key), Math.min(key.length, 16));
  }

  private static void assertBadData(Executable call, String what) {
    RuntimeException e = assertThrows(RuntimeException.class, call, what);
    assertSame(RuntimeException.class, e.getClass(), what);
    assertEquals("Bad encrypted data", e.getMessage(), what);
  }

  @Test
  void ciphertextIsFourTimesTheWordsPlusTheTrailer() {
    int[][] cases = {{0, 4}, {1, 8}, {3, 8}, {4, 8}, {5, 12}, {8, 12}, {9, 16}, {13, 20}};
    for (int[] c : cases) {
      for (byte[] key : new byte[][] {KEY, null}) {
        byte[] cipher = OstyxCryptor.encrypt(CONTEXT, new byte[c[0]], key);
        assertEquals(c[1], cipher.length, "data length " + c[0]);
      }
    }
  }

  // Made by xxtea-node, an independent XXTEA library (see cryptor/testdata).
  @Test
  void matchesIndependentXxtea() {
    String[][] vectors = {
      // key, plaintext, ciphertext
      {"72aead", "355125083b", "d48831318e4fddb62d4592db"},
      {"2ffaf3e521c2f207c839f45814205e60eb", "8f1052a2a7", "37aa1d70577ec1a0d19f00fa"},
      {"7d9cd253e22121341545aa7c704091", "802d6cc37d64be6b", "46291177cab8f0bd48efefcb"},
    };
    for (String[] v : vectors) {
      byte[] key = HEX.parseHex(v[0]);
      byte[] plain = HEX.parseHex(v[1]);
      assertEquals(v[2], HEX.formatHex(OstyxCryptor.encrypt(CONTEXT, plain, key)), v[0]);
      assertArrayEquals(plain, OstyxCryptor.decrypt(CONTEXT, HEX.parseHex(v[2]), key), v[0]);
    }
  }

  @Test
  void roundTripsEveryLengthWithAKeyAndWithTheDefault() {
    Random random = new Random(SEED);
    for (int len = 1; len <= 300; len++) {
      byte[] data = new byte[len];
      random.nextBytes(data);
      byte[] key = new byte[random.nextInt(40)];
      random.nextBytes(key);
      for (byte[] k : new byte[][] {key, null}) {
        byte[] dataBefore = data.clone();
        byte[] keyBefore = k == null ? null : k.clone();
        byte[] cipher = OstyxCryptor.encrypt(CONTEXT, data, k);
        byte[] plain = OstyxCryptor.decrypt(CONTEXT, cipher, k);
        String what = "length " + len + (k == null ? ", default key; " : ", key array; ") + seedNote();
        assertArrayEquals(data, plain, what);
        assertArrayEquals(dataBefore, data, what);
        assertArrayEquals(keyBefore, k, what);
      }
    }
  }

  @Test
  void nullDataGivesNull() {
    for (byte[] key : new byte[][] {KEY, new byte[0], null}) {
      assertNull(OstyxCryptor.encrypt(CONTEXT, null, key));
      assertNull(OstyxCryptor.decrypt(CONTEXT, null, key));
    }
    assertNull(OstyxCryptor.encrypt(null, null, null));
  }

  // The null key must be the value this build was configured with: the same
  // ciphertext as with those bytes passed explicitly, in both directions.
  @Test
  void nullKeyIsTheConfiguredDefaultKey() {
    byte[] defaultKey = configuredDefaultKey();
    byte[] data = ascii("attack at dawn");
    byte[] cipher = OstyxCryptor.encrypt(CONTEXT, data, null);
    assertArrayEquals(OstyxCryptor.encrypt(CONTEXT, data, defaultKey), cipher);
    assertArrayEquals(data, OstyxCryptor.decrypt(CONTEXT, cipher, defaultKey));
    assertArrayEquals(
        data, OstyxCryptor.decrypt(CONTEXT, OstyxCryptor.encrypt(CONTEXT, data, defaultKey), null));
    assertArrayEquals(expectedPassword(defaultKey), OstyxCryptor.makePassword(CONTEXT, null));
  }

  // The library carries the default key already derived (worked out when it was built). For the
  // factory key and for the key of make test's sanitizer build, the digests below come from
  // `openssl md5`: the null key must encrypt as those 16 bytes given as the key, and makePassword
  // must return them. For any other key this test cannot know the digest, and says so by being
  // skipped (nullKeyIsTheConfiguredDefaultKey checks such keys against the JDK's MD5).
  @Test
  void nullKeyIsThePublishedDigestOfTheKnownDefaultKeys() {
    String[][] known = {
      {"KQW!~+=!+~ZUVZ)?-P]{]", "8f065c6257f66741143b511982011e32"},
      {"sanitizer build key", "3baddabbed3276ab51a69ef13f984375"},
    };
    byte[] configured = configuredDefaultKey();
    String[] match = null;
    for (String[] k : known) {
      if (Arrays.equals(ascii(k[0]), configured)) {
        match = k;
      }
    }
    assumeTrue(match != null, "the build's default key has no published digest here");
    byte[] digest = HEX.parseHex(match[1]);
    byte[] data = ascii("attack at dawn");
    assertArrayEquals(digest, OstyxCryptor.makePassword(CONTEXT, null), match[0]);
    assertArrayEquals(
        OstyxCryptor.encrypt(CONTEXT, data, digest),
        OstyxCryptor.encrypt(CONTEXT, data, null),
        match[0]);
  }

  // An empty array is the all-zero key, not the default.
  @Test
  void emptyKeyIsNotTheDefault() {
    byte[] data = ascii("attack at dawn");
    byte[] withEmpty = OstyxCryptor.encrypt(CONTEXT, data, new byte[0]);
    assertArrayEquals(OstyxCryptor.encrypt(CONTEXT, data, new byte[16]), withEmpty);
    // Unless the build chose a default key that derives to zeros too.
    if (!Arrays.equals(cipherKey(configuredDefaultKey()), new byte[16])) {
      assertFalse(Arrays.equals(OstyxCryptor.encrypt(CONTEXT, data, null), withEmpty));
    }
    assertArrayEquals(data, OstyxCryptor.decrypt(CONTEXT, withEmpty, new byte[0]));
  }

  @Test
  void makePasswordIsTheKeyOrItsMd5() {
    Random random = new Random(SEED);
    for (int len : new int[] {0, 1, 5, 15, 16, 17, 21, 64, 100}) {
      byte[] key = new byte[len];
      random.nextBytes(key);
      byte[] password = OstyxCryptor.makePassword(CONTEXT, key);
      assertEquals(Math.min(len, 16), password.length, "key length " + len);
      assertArrayEquals(expectedPassword(key), password, "key length " + len + "; " + seedNote());
    }
    byte[] defaultPassword = OstyxCryptor.makePassword(CONTEXT, null);
    assertEquals(Math.min(configuredDefaultKey().length, 16), defaultPassword.length);
  }

  @Test
  void undecodableCiphertextThrowsBadData() {
    assertBadData(() -> OstyxCryptor.decrypt(CONTEXT, new byte[0], KEY), "empty array");
    assertBadData(() -> OstyxCryptor.decrypt(CONTEXT, new byte[0], null), "empty array, default");
    for (int len : new int[] {1, 2, 3, 5, 6, 7, 9, 15}) {
      byte[] data = new byte[len];
      assertBadData(() -> OstyxCryptor.decrypt(CONTEXT, data, KEY), "length " + len);
    }
    byte[] ofEmpty = OstyxCryptor.encrypt(CONTEXT, new byte[0], KEY);
    assertEquals(4, ofEmpty.length);
    assertBadData(() -> OstyxCryptor.decrypt(CONTEXT, ofEmpty, KEY), "ciphertext of empty data");
    byte[] ofEmptyDefault = OstyxCryptor.encrypt(CONTEXT, new byte[0], null);
    assertBadData(
        () -> OstyxCryptor.decrypt(CONTEXT, ofEmptyDefault, null), "empty data, default key");
    byte[] cipher = OstyxCryptor.encrypt(CONTEXT, ascii("attack at dawn"), KEY);
    assertBadData(() -> OstyxCryptor.decrypt(CONTEXT, cipher, ascii("secret kez")), "wrong key");
  }

  // Many threads at once, each with its own inputs and every result checked.
  @Test
  void threadsShareNothing() throws Exception {
    final int threads = 8;
    final int rounds = 150;
    final byte[] defaultKey = configuredDefaultKey();
    ExecutorService pool = Executors.newFixedThreadPool(threads);
    try {
      List<Future<?>> results = new ArrayList<>();
      for (int t = 0; t < threads; t++) {
        final Random random = new Random(SEED + t);
        results.add(
            pool.submit(
                () -> {
                  for (int i = 0; i < rounds; i++) {
                    byte[] data = new byte[random.nextInt(200)];
                    random.nextBytes(data);
                    byte[] key = new byte[random.nextInt(33)];
                    random.nextBytes(key);
                    byte[] k = random.nextBoolean() ? key : null;
                    byte[] cipher = OstyxCryptor.encrypt(CONTEXT, data, k);
                    assertEquals(data.length + 3 - (data.length + 3) % 4 + 4, cipher.length);
                    assertArrayEquals(
                        cipher, OstyxCryptor.encrypt(CONTEXT, data, k == null ? defaultKey : k));
                    if (data.length == 0) {
                      assertBadData(() -> OstyxCryptor.decrypt(CONTEXT, cipher, k), "empty");
                    } else {
                      assertArrayEquals(data, OstyxCryptor.decrypt(CONTEXT, cipher, k), seedNote());
                    }
                    assertArrayEquals(
                        expectedPassword(k == null ? defaultKey : key),
                        OstyxCryptor.makePassword(CONTEXT, k));
                  }
                  return null;
                }));
      }
      for (Future<?> result : results) {
        result.get();
      }
    } finally {
      pool.shutdownNow();
    }
  }
}
