package com.vantrel.ostyx.demo;

import com.vantrel.ostyx.OstyxCryptor;
import java.nio.charset.StandardCharsets;
import java.util.Base64;

/**
 * Encrypts a message under the library's default key, prints the ciphertext in hex and base64,
 * decrypts it and prints the text again. The message is the command-line arguments joined by
 * spaces, or a greeting when they are absent or empty.
 */
public final class OstyxDemo {
  private static final String DEFAULT_MESSAGE = "Hello from libcryptor!";

  private OstyxDemo() {}

  public static void main(String[] args) {
    // An empty message would not come back: the ciphertext of empty data is
    // reported as bad data. So "" (an unset variable in a script) means none.
    String message = String.join(" ", args);
    if (message.isEmpty()) {
      message = DEFAULT_MESSAGE;
    }
    byte[] plain = message.getBytes(StandardCharsets.UTF_8);

    // No application context is needed off Android, and a null key selects the default key.
    byte[] cipher = OstyxCryptor.encrypt(null, plain, null);
    byte[] decrypted = OstyxCryptor.decrypt(null, cipher, null);

    System.out.println("message:    " + message + " (" + plain.length + " bytes)");
    System.out.println("ciphertext: " + hex(cipher) + " (" + cipher.length + " bytes)");
    System.out.println("base64:     " + Base64.getEncoder().encodeToString(cipher));
    System.out.println("decrypted:  " + new String(decrypted, StandardCharsets.UTF_8));
  }

  private static String hex(byte[] bytes) {
    StringBuilder s = new StringBuilder(bytes.length * 2);
    for (byte b : bytes) {
      s.append(Character.forDigit((b >> 4) & 0xf, 16)).append(Character.forDigit(b & 0xf, 16));
    }
    return s.toString();
  }
}
