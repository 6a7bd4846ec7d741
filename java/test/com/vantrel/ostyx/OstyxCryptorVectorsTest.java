package com.vantrel.ostyx;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import android.content.Context;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.IOException;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.function.Consumer;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * The Java methods against the conformance vectors that every language's tests read (the file named
 * by the system property cryptor.test.vectors, written by tests/vectors/make_vectors.py from the
 * formats alone). decrypt is the lenient one, and it throws for every result that is not a
 * non-empty plaintext, so the empty plaintext's ciphertext throws too. A null key_hex is the null
 * key array; those cases run only when the build has the factory key the file was written for.
 */
class OstyxCryptorVectorsTest {
  private static final Context CONTEXT = new Context() {};
  private static final HexFormat HEX = HexFormat.of();
  private static final JsonObject VECTORS = load();

  private static JsonObject load() {
    String path = System.getProperty("cryptor.test.vectors");
    assertNotNull(path, "the build passes the vectors' path as cryptor.test.vectors");
    try (Reader in = Files.newBufferedReader(Path.of(path), StandardCharsets.UTF_8)) {
      return JsonParser.parseReader(in).getAsJsonObject();
    } catch (IOException e) {
      throw new AssertionError("cannot read " + path, e);
    }
  }

  private static boolean hasFactoryKey() {
    String configured = System.getProperty("cryptor.test.defaultKeyHex");
    assertNotNull(configured, "the build passes its default key as cryptor.test.defaultKeyHex");
    return configured.equals(VECTORS.get("default_key_hex").getAsString());
  }

  /** The bytes of a hex field, or null for a JSON null. */
  private static byte[] bytes(JsonObject c, String field) {
    JsonElement e = c.get(field);
    return e.isJsonNull() ? null : HEX.parseHex(e.getAsString());
  }

  /** The key array of a case: null for the default key, when the build has the factory key. */
  private static byte[] key(JsonObject c) {
    byte[] key = bytes(c, "key_hex");
    if (key == null) {
      assumeTrue(hasFactoryKey(), "the build's default key is not the vectors' factory key");
    }
    return key;
  }

  /** One dynamic test per case of a section, named after the case. */
  private static List<DynamicTest> cases(String section, Consumer<JsonObject> check) {
    JsonArray array = VECTORS.getAsJsonArray(section);
    assertFalse(array.isEmpty(), section);
    List<DynamicTest> tests = new ArrayList<>();
    for (JsonElement e : array) {
      JsonObject c = e.getAsJsonObject();
      tests.add(DynamicTest.dynamicTest(c.get("name").getAsString(), () -> check.accept(c)));
    }
    return tests;
  }

  @TestFactory
  List<DynamicTest> encrypt() {
    return cases(
        "encrypt",
        c -> {
          byte[] key = key(c);
          byte[] cipher = OstyxCryptor.encrypt(CONTEXT, bytes(c, "plain_hex"), key);
          assertEquals(c.get("cipher_hex").getAsString(), HEX.formatHex(cipher));
        });
  }

  @TestFactory
  List<DynamicTest> decrypt() {
    return cases(
        "decrypt",
        c -> {
          byte[] key = key(c);
          byte[] cipher = bytes(c, "cipher_hex");
          byte[] plain = bytes(c, "lenient");
          if (plain == null || plain.length == 0) {
            RuntimeException e =
                assertThrows(
                    RuntimeException.class, () -> OstyxCryptor.decrypt(CONTEXT, cipher, key));
            assertSame(RuntimeException.class, e.getClass());
            assertEquals("Bad encrypted data", e.getMessage());
          } else {
            assertArrayEquals(plain, OstyxCryptor.decrypt(CONTEXT, cipher, key));
          }
        });
  }

  @TestFactory
  List<DynamicTest> makePassword() {
    return cases(
        "make_password",
        c ->
            assertEquals(
                c.get("password_hex").getAsString(),
                HEX.formatHex(OstyxCryptor.makePassword(CONTEXT, key(c)))));
  }
}
