import android.content.Context;
import com.vantrel.ostyx.OstyxCryptor;
import java.lang.module.ModuleFinder;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * A JVM server as the README shows it: compiled against the installed ostyx.jar and
 * ostyx-android-context.jar, it passes a context of its own, loads the installed libcryptor.so and
 * checks published answers, and checks that ostyx.jar names its module. Run as a source file:
 * {@code java -cp ostyx.jar:ostyx-android-context.jar -Djava.library.path=LIB ConsumerCheck.java}.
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

  /** The server's own context, which the library accepts and never uses. */
  private static final class ServerContext extends Context {}

  public static void main(String[] args) throws URISyntaxException {
    Context context = new ServerContext();
    // cryptor/testdata/xxtea_vectors.txt (from xxtea-node): a 17-byte key, so the cipher key is
    // its MD5, and 7 bytes of data.
    byte[] key = hex("2ffaf3e521c2f207c839f45814205e60eb");
    byte[] plain = hex("75c4b516527ba7");
    byte[] cipher = OstyxCryptor.encrypt(context, plain, key);
    expect("encrypt", cipher, hex("4af23c952a1ddff4e4804a3e"));
    expect("decrypt", OstyxCryptor.decrypt(context, cipher, key), plain);
    // RFC 1321, appendix A.5: a key over 16 bytes gives its MD5.
    byte[] alphabet = "abcdefghijklmnopqrstuvwxyz".getBytes(StandardCharsets.US_ASCII);
    expect("makePassword", OstyxCryptor.makePassword(null, alphabet),
        hex("c3fcd3d76192e4007dfb496cca67e13b"));
    // The module path sees the jar as the module its manifest names.
    Path jar = Path.of(OstyxCryptor.class.getProtectionDomain().getCodeSource().getLocation().toURI());
    if (ModuleFinder.of(jar).find("com.vantrel.ostyx").isEmpty()) {
      throw new AssertionError(jar + " is not the module com.vantrel.ostyx");
    }
    System.out.println("jvm consumer: every answer matches");
  }
}
