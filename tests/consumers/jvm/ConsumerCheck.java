import com.vantrel.ostyx.OstyxCryptor;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Loads the installed libcryptor.so through the installed ostyx.jar and checks published answers.
 * Run as a source file: {@code java -cp ostyx.jar:stubs.jar -Djava.library.path=LIB ConsumerCheck.java}.
 */
public final class ConsumerCheck {
  private static byte[] hex(String s) {
    byte[] b = new byte[s.length() / 2];
    for (int i = 0; i < b.length; i++) {
      b[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
    }
    return b;
  }

  private static void expect(String what, byte[] got, byte[] expected) {
    if (!Arrays.equals(got, expected)) {
      throw new AssertionError(what + ": got " + Arrays.toString(got));
    }
  }

  public static void main(String[] args) {
    // cryptor/testdata/xxtea_vectors.txt (from xxtea-node): a 17-byte key, so the cipher key is
    // its MD5, and 7 bytes of data.
    byte[] key = hex("2ffaf3e521c2f207c839f45814205e60eb");
    byte[] plain = hex("75c4b516527ba7");
    byte[] cipher = OstyxCryptor.encrypt(null, plain, key);
    expect("encrypt", cipher, hex("4af23c952a1ddff4e4804a3e"));
    expect("decrypt", OstyxCryptor.decrypt(null, cipher, key), plain);
    // RFC 1321, appendix A.5: a key over 16 bytes gives its MD5.
    byte[] alphabet = "abcdefghijklmnopqrstuvwxyz".getBytes(StandardCharsets.US_ASCII);
    expect("makePassword", OstyxCryptor.makePassword(null, alphabet),
        hex("c3fcd3d76192e4007dfb496cca67e13b"));
    System.out.println("jvm consumer: every answer matches");
  }
}
