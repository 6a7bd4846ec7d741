#!/usr/bin/env python3
"""Runs the cryptor command against values from outside the code.

Expected values come from xxtea-node's committed vectors, the Java class,
coreutils, OpenSSL's command line, Python's zlib, hmac and base64 modules,
and a TEA written here from the published algorithm. Usage:

    cli_test.py GROUP...        GROUP: a TestCase class below, e.g. Digests

Environment: CRYPTOR_CLI (the command), CRYPTOR_DEFAULT_KEY_HEX (the build's
default key), CRYPTOR_VECTORS (cryptor/testdata/xxtea_vectors.txt), and for
the Java group CRYPTOR_JAVA, CRYPTOR_JAVA_CLASSPATH, CRYPTOR_JAVA_LIBRARY_PATH.
"""

import base64
import hashlib
import hmac
import os
import pty
import random
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

CLI = os.environ.get("CRYPTOR_CLI", "cryptor")
DEFAULT_KEY = bytes.fromhex(os.environ.get("CRYPTOR_DEFAULT_KEY_HEX", ""))
FACTORY_KEY = b"KQW!~+=!+~ZUVZ)?-P]{]"
SEED = int(os.environ.get("CRYPTOR_TEST_SEED", random.randrange(1 << 32)))
print(f"seed {SEED} (set CRYPTOR_TEST_SEED to replay)", file=sys.stderr)
RNG = random.Random(SEED)


def run(*args, stdin=b"", env=None):
    """Runs the command; returns (exit status, stdout bytes, stderr text)."""
    p = subprocess.run([CLI, *args], input=stdin, capture_output=True, env=env)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def ok(test, *args, stdin=b"", env=None):
    code, out, err = run(*args, stdin=stdin, env=env)
    test.assertEqual((code, err), (0, ""), args)
    return out


def read(path):
    with open(path, "rb") as f:
        return f.read()


def load_vectors():
    """The 'frame' lines of the xxtea-node vectors: (key, plain, cipher)."""
    with open(os.environ["CRYPTOR_VECTORS"]) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0] != "frame":
                continue
            key, plain, cipher = (b"" if x == "-" else bytes.fromhex(x) for x in fields[1:4])
            yield key, plain, cipher


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="cryptor_cli_test.")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)


class Ciphers(TempDir):
    def test_xxtea_node_vectors_both_ways(self):
        vectors = list(load_vectors())
        self.assertGreater(len(vectors), 150)
        for key, plain, cipher in vectors:
            with self.subTest(key=key.hex(), plain=plain.hex()):
                k = ["--key-hex", key.hex()]
                self.assertEqual(ok(self, "encrypt", *k, "--out", "raw", stdin=plain), cipher)
                self.assertEqual(ok(self, "decrypt", *k, "--out", "raw", stdin=cipher), plain)

    def test_every_key_option_gives_the_same_key(self):
        # A key over 16 bytes (hashed) without a zero byte, which the
        # environment cannot hold.
        key, plain, cipher = [v for v in load_vectors()
                              if len(v[0]) > 16 and 0 not in v[0] and len(v[1]) == 33][0]
        key_file = self.write("key", key)
        env = dict(os.environb)
        env[b"CRYPTOR_TEST_KEY"] = key
        options = [["--key-hex", key.hex().upper()], ["--key-file", key_file],
                   ["--key-env", "CRYPTOR_TEST_KEY"]]
        if all(32 <= b < 127 for b in key):
            options.append(["--key", key.decode()])
        for opt in options:
            with self.subTest(opt[0]):
                out = ok(self, "encrypt", *opt, "--out", "raw", stdin=plain, env=env)
                self.assertEqual(out, cipher)

    def test_text_key_is_its_utf8_bytes(self):
        # Same key bytes as the Java caller's "pässwörd".getBytes(UTF_8).
        key = "pässwörd"
        a = ok(self, "encrypt", "--key", key, "--out", "hex", stdin=b"data")
        b = ok(self, "encrypt", "--key-hex", key.encode().hex(), "--out", "hex", stdin=b"data")
        self.assertEqual(a, b)

    def test_encodings_in_and_out(self):
        key, plain, cipher = [v for v in load_vectors() if len(v[1]) == 100][0]
        k = ["--key-hex", key.hex()]
        self.assertEqual(ok(self, "encrypt", *k, "--out", "hex", stdin=plain),
                         cipher.hex().encode() + b"\n")
        self.assertEqual(ok(self, "encrypt", *k, "--out", "base64", stdin=plain),
                         base64.b64encode(cipher) + b"\n")
        wrapped = base64.encodebytes(cipher)  # 76 columns, a line break each
        self.assertEqual(ok(self, "decrypt", *k, "--in", "base64", "--out", "raw", stdin=wrapped),
                         plain)
        spaced = b"  " + cipher.hex().upper().encode() + b"\r\n\n"
        self.assertEqual(ok(self, "decrypt", *k, "--in", "hex", "--out", "raw", stdin=spaced),
                         plain)

    def test_messages_through_a_pipe_as_from_a_file(self):
        # Over the first 1 MiB of the buffer, so that it grows while reading,
        # and over many 64 KiB reads of encoded text.
        plain = RNG.randbytes((3 << 20) + 5)
        f = self.write("plain", plain)
        k = ["--key", "a key of more than sixteen bytes"]
        from_file = ok(self, "encrypt", *k, "--out", "raw", f)
        self.assertEqual(len(from_file), len(plain) + 7)
        self.assertEqual(ok(self, "encrypt", *k, "--out", "raw", stdin=plain), from_file)
        for enc, text in [("hex", from_file.hex().encode()),
                          ("base64", base64.encodebytes(from_file))]:
            with self.subTest(enc):
                self.assertEqual(ok(self, "decrypt", *k, "--in", enc, "--out", "raw",
                                    stdin=text), plain)
        tea = ok(self, "tea-encrypt", *k, "--out", "base64", stdin=plain)
        self.assertEqual(ok(self, "tea-decrypt", *k, "--in", "base64", "--out", "raw",
                            stdin=tea), plain)

    def test_empty_plaintext_round_trips(self):
        # The Java method reports this ciphertext as bad data; the command does not.
        for key in [["--key", "k"], ["--default-key"], ["--key", ""]]:
            with self.subTest(key=key):
                cipher = ok(self, "encrypt", *key, "--out", "raw")
                self.assertEqual(len(cipher), 4)
                self.assertEqual(ok(self, "decrypt", *key, "--out", "raw", stdin=cipher), b"")
                out = self.path("plain")
                ok(self, "decrypt", *key, "-o", out, stdin=cipher)
                self.assertEqual(os.path.getsize(out), 0)

    def test_default_key_is_the_configured_key_and_not_the_empty_key(self):
        self.assertTrue(DEFAULT_KEY, "CRYPTOR_DEFAULT_KEY_HEX is not set")
        data = b"attack at dawn"
        by_default = ok(self, "encrypt", "--default-key", "--out", "hex", stdin=data)
        by_bytes = ok(self, "encrypt", "--key-hex", DEFAULT_KEY.hex(), "--out", "hex", stdin=data)
        empty = ok(self, "encrypt", "--key", "", "--out", "hex", stdin=data)
        self.assertEqual(by_default, by_bytes)
        self.assertNotEqual(by_default, empty)
        # The empty key is the all-zero cipher key, however it is spelt.
        self.assertEqual(ok(self, "encrypt", "--key=", "--out", "hex", stdin=data), empty)
        self.assertEqual(ok(self, "encrypt", "--key-hex", "00", "--out", "hex", stdin=data), empty)

    def test_readme_ciphertext_under_the_factory_key(self):
        if DEFAULT_KEY != FACTORY_KEY:
            self.skipTest("this build has another default key")
        cipher = "f6cb8ba31c389d14c24c7beb645c38c85c2224048a9b10e83e346971"
        self.assertEqual(ok(self, "encrypt", "--default-key", "--out", "hex",
                            stdin=b"Hello from libcryptor!"), cipher.encode() + b"\n")
        self.assertEqual(ok(self, "decrypt", "--default-key", "--in", "hex", "--out", "raw",
                            stdin=cipher.encode()), b"Hello from libcryptor!")

    def test_java_suite_vectors(self):
        # The vectors the JUnit suite checks OstyxCryptor against.
        for key, plain, cipher in [
            ("72aead", "355125083b", "d48831318e4fddb62d4592db"),
            ("2ffaf3e521c2f207c839f45814205e60eb", "8f1052a2a7", "37aa1d70577ec1a0d19f00fa"),
            ("7d9cd253e22121341545aa7c704091", "802d6cc37d64be6b", "46291177cab8f0bd48efefcb"),
        ]:
            k = ["--key-hex", key]
            self.assertEqual(ok(self, "encrypt", *k, "--in", "hex", "--out", "hex",
                                stdin=plain.encode()), cipher.encode() + b"\n")
            self.assertEqual(ok(self, "decrypt", *k, "--in", "hex", "--out", "hex",
                                stdin=cipher.encode()), plain.encode() + b"\n")

    def test_password_is_the_key_or_its_md5(self):
        cases = [b"", b"abc", bytes(range(16)), bytes(range(17)), b"x" * 100]
        for key in cases:
            with self.subTest(len=len(key)):
                expected = key if len(key) <= 16 else hashlib.md5(key).digest()
                self.assertEqual(ok(self, "password", "--key-hex", key.hex()),
                                 expected.hex().encode() + b"\n")
        self.assertEqual(ok(self, "password", "--default-key"),
                         (DEFAULT_KEY if len(DEFAULT_KEY) <= 16
                          else hashlib.md5(DEFAULT_KEY).digest()).hex().encode() + b"\n")


class Java(TempDir):
    """The demo program runs the Java class under the default key."""

    def demo(self, message):
        java = os.environ.get("CRYPTOR_JAVA")
        if not java:
            self.skipTest("no JVM for this build")
        p = subprocess.run(
            [java, "-Djava.library.path=" + os.environ["CRYPTOR_JAVA_LIBRARY_PATH"], "-cp",
             os.environ["CRYPTOR_JAVA_CLASSPATH"], "com.vantrel.ostyx.demo.OstyxDemo", message],
            capture_output=True, text=True, check=True)
        fields = dict(line.split(":", 1) for line in p.stdout.splitlines())
        return fields["ciphertext"].split()[0], fields["base64"].strip()

    def test_java_ciphertext_decrypts_and_command_ciphertext_matches(self):
        message = "Grüße from the command, 40 bytes or so"
        cipher_hex, cipher_b64 = self.demo(message)
        self.assertEqual(ok(self, "decrypt", "--default-key", "--in", "hex", "--out", "raw",
                            stdin=cipher_hex.encode()), message.encode())
        self.assertEqual(ok(self, "decrypt", "--default-key", "--in", "base64", "--out", "raw",
                            stdin=cipher_b64.encode()), message.encode())
        # The cipher has no randomness: the Java class decrypts what the
        # command makes exactly when the bytes are the same.
        self.assertEqual(ok(self, "encrypt", "--default-key", "--out", "base64",
                            stdin=message.encode()), cipher_b64.encode() + b"\n")


DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def tea_words(key):
    return struct.unpack(">4I", (key[:16] + bytes(16))[:16])


def tea16_encrypt(block, k):
    v0, v1 = struct.unpack(">2I", block)
    s = 0
    for _ in range(16):
        s = (s + DELTA) & MASK
        v0 = (v0 + ((((v1 << 4) + k[0]) ^ (v1 + s) ^ ((v1 >> 5) + k[1])) & MASK)) & MASK
        v1 = (v1 + ((((v0 << 4) + k[2]) ^ (v0 + s) ^ ((v0 >> 5) + k[3])) & MASK)) & MASK
    return struct.pack(">2I", v0, v1)


def tea16_decrypt(block, k):
    v0, v1 = struct.unpack(">2I", block)
    s = (DELTA * 16) & MASK
    for _ in range(16):
        v1 = (v1 - ((((v0 << 4) + k[2]) ^ (v0 + s) ^ ((v0 >> 5) + k[3])) & MASK)) & MASK
        v0 = (v0 - ((((v1 << 4) + k[0]) ^ (v1 + s) ^ ((v1 >> 5) + k[1])) & MASK)) & MASK
        s = (s - DELTA) & MASK
    return struct.pack(">2I", v0, v1)


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def frame_encrypt(stream, key):
    """Chains 8-byte blocks: X(i) = P(i) ^ C(i-1), C(i) = E(X(i)) ^ X(i-1)."""
    k, prev_c, prev_x, out = tea_words(key), bytes(8), bytes(8), b""
    for i in range(0, len(stream), 8):
        x = xor(stream[i:i + 8], prev_c)
        prev_c = xor(tea16_encrypt(x, k), prev_x)
        prev_x = x
        out += prev_c
    return out


def frame_decrypt(cipher, key):
    """X(i) = D(C(i) ^ X(i-1)), P(i) = X(i) ^ C(i-1)."""
    k, prev_c, prev_x, out = tea_words(key), bytes(8), bytes(8), b""
    for i in range(0, len(cipher), 8):
        c = cipher[i:i + 8]
        prev_x = tea16_decrypt(xor(c, prev_x), k)
        out += xor(prev_x, prev_c)
        prev_c = c
    return out


def build_frame(plain, fill_byte=0xA5, tail=bytes(7)):
    pad = (8 - (len(plain) + 10) % 8) % 8
    return bytes([0xF0 | pad]) + bytes([fill_byte]) * pad + b"\x5a\x5b" + plain + tail


class Tea(TempDir):
    KEY = b"sixteen byte key"

    def tea(self, direction, data, key=KEY, code=0):
        got_code, out, err = run("tea-" + direction, "--key-hex", key.hex(), "--out", "raw",
                                 stdin=data)
        self.assertEqual(got_code, code, err)
        return out, err

    def test_command_frames_read_with_an_independent_tea(self):
        for n in [0, 1, 6, 7, 8, 14, 15, 100, 1000, 70000]:
            with self.subTest(n=n):
                plain = RNG.randbytes(n)
                cipher, _ = self.tea("encrypt", plain)
                self.assertEqual(len(cipher), (n + 17) & ~7)
                stream = frame_decrypt(cipher, self.KEY)
                pad = stream[0] & 7
                self.assertEqual(1 + pad + 2 + n + 7, len(cipher))
                self.assertEqual(stream[3 + pad:3 + pad + n], plain)
                self.assertEqual(stream[-7:], bytes(7))
                self.assertEqual(self.tea("decrypt", cipher)[0], plain)

    def test_frames_built_here_decrypt(self):
        for n in [0, 1, 6, 7, 33]:
            with self.subTest(n=n):
                plain = RNG.randbytes(n)
                cipher = frame_encrypt(build_frame(plain), self.KEY)
                self.assertEqual(self.tea("decrypt", cipher)[0], plain)

    def test_only_the_first_16_key_bytes_count(self):
        cipher = frame_encrypt(build_frame(b"abc"), self.KEY)
        self.assertEqual(self.tea("decrypt", cipher, key=self.KEY + b"more")[0], b"abc")
        short = frame_encrypt(build_frame(b"abc"), b"k\0\0")
        self.assertEqual(self.tea("decrypt", short, key=b"k")[0], b"abc")

    def test_bad_tail_is_bad_data_for_every_length(self):
        # n = 0 is the case where the framed decrypt returns 0 either way.
        for n in [0, 1, 6, 7, 40]:
            with self.subTest(n=n):
                plain = RNG.randbytes(n)
                bad = frame_encrypt(build_frame(plain, tail=bytes(6) + b"\x01"), self.KEY)
                out, err = self.tea("decrypt", bad, code=1)
                self.assertEqual(out, b"")
                self.assertIn("Bad encrypted data: the frame's zero tail does not check", err)
                good, _ = self.tea("encrypt", plain)
                flipped = good[:-1] + bytes([good[-1] ^ 0x80])
                self.assertEqual(self.tea("decrypt", flipped, code=1)[0], b"")

    def test_the_fill_is_random_not_the_buffers_address(self):
        # With address randomisation off, memory lies where it lay in the
        # last run: a fill drawn from an address repeats, a random one not.
        # Header bits, fill and salt: the first 3 + pad bytes of the stream.
        plain = b"the same message"
        heads = set()
        for _ in range(3):
            p = subprocess.run(["setarch", "-R", CLI, "tea-encrypt", "--key-hex",
                                self.KEY.hex(), "--out", "raw"], input=plain, capture_output=True)
            if p.returncode and b"setarch" in p.stderr:
                self.skipTest("setarch -R is refused here: " + p.stderr.decode())
            self.assertEqual((p.returncode, p.stderr), (0, b""))
            stream = frame_decrypt(p.stdout, self.KEY)
            pad = stream[0] & 7
            self.assertEqual(stream[3 + pad:3 + pad + len(plain)], plain)
            heads.add(stream[:3 + pad])
        self.assertEqual(len(heads), 3)

    def test_wrong_key_is_bad_data(self):
        cipher, _ = self.tea("encrypt", b"hello, world")
        code, out, err = run("tea-decrypt", "--key", "other key", "--out", "raw", stdin=cipher)
        self.assertEqual((code, out), (1, b""))
        self.assertIn("Bad encrypted data", err)


class Digests(TempDir):
    SIZES = [0, 1, 3, 55, 56, 63, 64, 65, 1000, 65535, 65536, 65537, 200003]

    def setUp(self):
        super().setUp()
        self.files = [self.write(f"file {n}.bin", RNG.randbytes(n)) for n in self.SIZES]

    def test_coreutils_lines_and_check(self):
        for name, tool in [("md5", "md5sum"), ("sha1", "sha1sum"), ("sha256", "sha256sum")]:
            with self.subTest(name):
                ours = ok(self, name, *self.files)
                theirs = subprocess.run([tool, *self.files], capture_output=True, check=True).stdout
                self.assertEqual(ours, theirs)
                sums = self.write(name + ".sums", ours)
                subprocess.run([tool, "--check", "--quiet", sums], check=True)

    def test_openssl_digests(self):
        for name in ["md5", "sha1", "sha256"]:
            for f in self.files:
                with self.subTest(name, file=f):
                    theirs = subprocess.run(["openssl", "dgst", "-" + name, "-r", f],
                                            capture_output=True, check=True, text=True)
                    self.assertEqual(ok(self, name, f).split()[0].decode(),
                                     theirs.stdout.split()[0])

    def test_standard_input_and_odd_names(self):
        data = RNG.randbytes(150000)
        self.assertEqual(ok(self, "sha256", stdin=data),
                         hashlib.sha256(data).hexdigest().encode() + b"  -\n")
        self.assertEqual(ok(self, "md5", "-", stdin=data),
                         hashlib.md5(data).hexdigest().encode() + b"  -\n")
        odd = [self.write(name, b"x") for name in ["back\\slash", "new\nline", "c\rr", " lead"]]
        theirs = subprocess.run(["sha1sum", *odd], capture_output=True, check=True).stdout
        self.assertEqual(ok(self, "sha1", *odd), theirs)
        subprocess.run(["sha1sum", "-c", "--quiet", self.write("odd.sums", theirs)], check=True)

    def test_other_encodings(self):
        f = self.files[4]
        digest = hashlib.sha256(read(f)).digest()
        self.assertEqual(ok(self, "sha256", "--out", "raw", f), digest)
        self.assertEqual(ok(self, "sha256", "--out", "base64", f),
                         base64.b64encode(digest) + b"  " + f.encode() + b"\n")

    def test_crc32_against_zlib(self):
        ours = ok(self, "crc32", *self.files).decode().splitlines()
        for f, line in zip(self.files, ours):
            with self.subTest(file=f):
                expected = zlib.crc32(read(f))
                self.assertEqual(line, f"{expected:08x}  {f}")
        self.assertEqual(ok(self, "crc32", stdin=b"123456789"), b"cbf43926  -\n")

    def test_hmac_against_openssl(self):
        keys = [b"k", RNG.randbytes(20), RNG.randbytes(64), RNG.randbytes(65), RNG.randbytes(200)]
        for name in ["md5", "sha1", "sha256"]:
            for key in keys:
                for f in [self.files[0], self.files[5], self.files[-1]]:
                    with self.subTest(name, key=len(key), file=f):
                        theirs = subprocess.run(
                            ["openssl", "dgst", "-" + name, "-mac", "HMAC", "-macopt",
                             "hexkey:" + key.hex(), "-r", f],
                            capture_output=True, check=True, text=True).stdout.split()[0]
                        ours = ok(self, "hmac", "--hash", name, "--key-hex", key.hex(), f)
                        self.assertEqual(ours, f"{theirs}  {f}\n".encode())
        theirs = subprocess.run(["openssl", "dgst", "-sha256", "-hmac", "text key", "-r",
                                 self.files[3]], capture_output=True, check=True, text=True)
        self.assertEqual(ok(self, "hmac", "--hash", "sha256", "--key", "text key",
                            self.files[3]).split()[0].decode(), theirs.stdout.split()[0])
        # OpenSSL's command line refuses an empty key; Python's hmac takes it.
        data = read(self.files[6])
        self.assertEqual(ok(self, "hmac", "--hash", "sha1", "--key", "", self.files[6]).split()[0],
                         hmac.new(b"", data, "sha1").hexdigest().encode())


class Errors(TempDir):
    """Every failure: its status, a one-line message naming what is wrong,
    and an -o file that is left as it was, with no temporary file beside it."""

    OLD = b"old contents\n"

    def setUp(self):
        super().setUp()
        self.good = self.write("good", b"plain text")
        self.short = self.write("short", b"abc")
        self.odd = self.write("odd", b"12345")
        self.badhex = self.write("badhex", b"00112233\n44zz\n")
        self.dir_only = os.path.join(self.dir, "sub")
        os.mkdir(self.dir_only)
        self.big = self.path("big")
        with open(self.big, "wb") as f:
            f.truncate(1 << 31)  # sparse: refused by its size, never read
        self.huge = self.path("huge")
        with open(self.huge, "wb") as f:
            f.truncate(7 << 30)  # over the text limit of --in hex
        code, self.cipher, _ = run("encrypt", "--key", "k", "--out", "raw", self.good)
        self.cipher_file = self.write("cipher", self.cipher)
        self.tea_cipher = ok(self, "tea-encrypt", "--key", "other", "--out", "raw", stdin=b"x" * 9)

    def cases(self):
        missing = self.path("missing")
        return [
            # args, stdin, status, words of the message
            (["encrypt", "--key", "k", "--bogus"], b"", 2, ["--bogus"]),
            (["frobnicate"], b"", 2, ["frobnicate"]),
            (["encrypt", "--key", "k", "--in", "octal", self.good], b"", 2, ["--in", "octal"]),
            (["hmac", "--key", "k", self.good], b"", 2, ["--hash"]),
            (["encrypt", self.good], b"", 2, ["encrypt", "one key option"]),
            (["encrypt", "--key", "k", "--default-key", self.good], b"", 2, ["one key option"]),
            (["encrypt", "--key-hex", "0g", self.good], b"", 2, ["--key-hex", "'g'", "column 2"]),
            (["encrypt", "--key-file", missing, self.good], b"", 2, ["--key-file", missing]),
            (["encrypt", "--key-env", "CRYPTOR_TEST_UNSET", self.good], b"", 2,
             ["--key-env", "CRYPTOR_TEST_UNSET", "not set"]),
            (["encrypt", "--key", "k", missing], b"", 2, [missing, "No such file"]),
            (["encrypt", "--key", "k", self.dir_only], b"", 2, [self.dir_only, "directory"]),
            (["decrypt", "--key", "k", "--in", "hex", self.badhex], b"", 2,
             [self.badhex, "'z'", "line 2, column 3"]),
            (["decrypt", "--key", "k", "--in", "base64"], b"AAAA-AAA", 2,
             ["standard input", "'-'", "column 5"]),
            (["encrypt", "--key", "k", self.big], b"", 2, [self.big, "over 2147483640 bytes"]),
            (["tea-encrypt", "--key", "k", self.big], b"", 2, [self.big, "over 2147483630 bytes"]),
            # The longest ciphertexts: 2^31 - 4 bytes, and a TEA frame of 2^31 - 8.
            (["decrypt", "--key", "k", self.big], b"", 2, [self.big, "over 2147483644 bytes"]),
            (["tea-decrypt", "--key", "k", self.big], b"", 2, [self.big, "over 2147483640 bytes"]),
            (["encrypt", "--key", "k", "--in", "hex", self.huge], b"", 2, [self.huge, "as hex"]),
            (["sha256", self.good, missing], b"", 2, [missing]),
            # A length no ciphertext has is named as such, not as bad data.
            (["decrypt", "--key", "k", self.short], b"", 1,
             [self.short, "not a ciphertext", "3 bytes", "shorter than the 4-byte"]),
            (["decrypt", "--key", "k", self.odd], b"", 1,
             ["not a ciphertext", "5 bytes", "4-byte words"]),
            (["decrypt", "--key", "k"], b"", 1, ["standard input", "not a ciphertext", "0 bytes"]),
            (["decrypt", "--key", "k"], bytes(27), 1, ["not a ciphertext", "27 bytes"]),
            (["decrypt", "--key", "wrong key!", self.cipher_file], b"", 1,
             ["Bad encrypted data", "wrong key"]),
            (["tea-decrypt", "--key", "k", self.odd], b"", 1,
             ["not a TEA frame", "5 bytes", "shorter than the 16"]),
            (["tea-decrypt", "--key", "k"], bytes(20), 1,
             ["not a TEA frame", "20 bytes", "8-byte blocks"]),
            (["tea-decrypt", "--key", "k", self.cipher_file], b"", 1, ["Bad encrypted data"]),
            (["tea-decrypt", "--key", "k"], self.tea_cipher, 1,
             ["Bad encrypted data", "zero tail"]),
            # Standard input serves the key or the data, never both.
            (["encrypt", "--key-file", "-"], b"key and data", 2,
             ["--key-file -", "standard input", "from a file"]),
            (["hmac", "--hash", "md5", "--key-file", "-", self.good, "-"], b"k", 2,
             ["--key-file -"]),
        ]

    def test_each_failure_leaves_the_output_file_alone(self):
        target = self.path("out")
        fresh = self.path("fresh")
        for args, stdin, status, words in self.cases():
            with self.subTest(args=args):
                self.write("out", self.OLD)
                before = set(os.listdir(self.dir))
                # Without a command, -o is itself the unknown option.
                outputs = [[], ["-o", target], ["-o", fresh]] if args else [[]]
                for out_args in outputs:
                    code, out, err = run(*args, *out_args, stdin=stdin)
                    self.assertEqual(code, status, err)
                    # A digest prints the lines of the files that worked.
                    if args[:1] != ["sha256"] or out_args:
                        self.assertEqual(out, b"")
                    self.assertEqual(len(err.splitlines()), 1, err)
                    for word in words:
                        self.assertIn(word, err)
                    self.assertEqual(read(target), self.OLD)
                    self.assertFalse(os.path.exists(fresh))
                    self.assertEqual(set(os.listdir(self.dir)), before)

    def test_unwritable_output(self):
        before = set(os.listdir(self.dir))
        code, _, err = run("sha1", "-o", os.path.join(self.path("no such dir"), "f"), self.good)
        self.assertEqual(code, 2)
        self.assertIn("no such dir", err)
        code, _, err = run("sha1", "-o", self.dir_only, self.good)
        self.assertEqual(code, 2)
        self.assertIn(self.dir_only, err)
        self.assertEqual(os.listdir(self.dir_only), [])
        self.assertEqual(set(os.listdir(self.dir)), before)
        # A full device of our own (the machine's /dev/full's numbers) refuses
        # every write, on standard output and through -o.
        full = self.path("full")
        try:
            os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        except PermissionError:
            self.skipTest("cannot make a device node here")
        with open(full, "wb") as f:
            p = subprocess.run([CLI, "sha1", self.good], stdout=f, stderr=subprocess.PIPE)
        self.assertEqual(p.returncode, 2)
        self.assertIn("standard output", p.stderr.decode())
        code, _, err = run("encrypt", "--key", "k", "-o", full, self.good)
        self.assertEqual(code, 2)
        self.assertIn(full, err)
        self.assertIn("No space left", err)
        self.assertTrue(stat.S_ISCHR(os.lstat(full).st_mode))

    # Every signal whose default action ends the process and that a handler
    # can catch (SIGXFSZ is ignored: see the next test).
    FATAL_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP,
                     signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV,
                     signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGTERM,
                     signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO,
                     signal.SIGPWR, signal.SIGSYS, signal.SIGRTMIN, signal.SIGRTMIN + 5,
                     signal.SIGRTMAX]

    def test_a_killed_run_leaves_no_temporary_file(self):
        target = self.write("out", self.OLD)
        before = set(os.listdir(self.dir))
        no_core = lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for sig in self.FATAL_SIGNALS:
            # An existing target, and one the run creates.
            for out in [target, self.path("fresh")]:
                with self.subTest(sig=sig, fresh=out != target):
                    # The digest opens its output first, then waits on the pipe.
                    p = subprocess.Popen([CLI, "sha256", "-o", out, "-"], stdin=subprocess.PIPE,
                                         stderr=subprocess.PIPE, preexec_fn=no_core)
                    deadline = time.monotonic() + 60
                    while not [f for f in os.listdir(self.dir) if f.startswith(".cryptor")]:
                        self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
                        time.sleep(0.005)
                    p.send_signal(sig)
                    p.communicate()
                    self.assertEqual(p.returncode, -sig)
                    self.assertEqual(read(target), self.OLD)
                    self.assertEqual(set(os.listdir(self.dir)), before)

    def test_the_file_size_limit_is_a_write_error(self):
        # ulimit -f: SIGXFSZ would end the run with a partial file; the write
        # fails with EFBIG instead, reported as any failed write.
        target = self.write("out", self.OLD)
        before = set(os.listdir(self.dir))
        data = self.write("data", bytes(20000))
        before.add("data")
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        linked = self.write("linked", self.OLD)
        os.link(linked, self.path("link"))
        before |= {"linked", "link"}
        for out, name in [(target, target), (self.path("fresh"), self.path("fresh")),
                          (linked, linked), (None, "standard output")]:
            with self.subTest(out=name):
                sink = self.path("stdout")
                with open(sink, "wb") as f:
                    p = subprocess.run([CLI, "encrypt", "--key", "k", "--out", "hex", data]
                                       + (["-o", out] if out else []), stdout=f,
                                       stderr=subprocess.PIPE, preexec_fn=limit)
                os.unlink(sink)
                self.assertEqual((p.returncode, p.stderr.decode()),
                                 (2, f"cryptor: {name}: File too large\n"))
                self.assertEqual(read(target), self.OLD)
                self.assertEqual(set(os.listdir(self.dir)), before)

    def test_raw_output_to_a_terminal_needs_out_raw(self):
        fresh = self.path("fresh")
        for args, refused in [(["encrypt", "--key", "k"], True),
                              (["encrypt", "--key", "k", "-o", "-"], True),
                              (["encrypt", "--key", "k", "--output=-"], True),
                              (["encrypt", "--key", "k", "-o", fresh], False),
                              (["encrypt", "--key", "k", "--out", "raw"], False),
                              (["encrypt", "--key", "k", "--out", "hex"], False),
                              (["sha1"], False)]:
            with self.subTest(args=args):
                primary, secondary = pty.openpty()
                try:
                    p = subprocess.run([CLI, *args, self.good], stdout=secondary,
                                       stderr=subprocess.PIPE)
                finally:
                    os.close(secondary)
                    os.close(primary)
                self.assertEqual(p.returncode, 2 if refused else 0)
                if refused:
                    self.assertIn("terminal", p.stderr.decode())
                    self.assertIn("--out raw", p.stderr.decode())

    def test_help_and_version_succeed(self):
        for args in [["--help"], ["encrypt", "--help"], ["hmac", "--help"], ["--version"]]:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out)


class Options(TempDir):
    """--opt=VALUE takes everything after the first '='; password shows the
    key bytes the command got (the bytes themselves up to 16)."""

    def test_value_after_the_first_equals_sign(self):
        key_file = self.write("key", b"from a file")
        env = dict(os.environ, CRYPTOR_TEST_KEY="from=env")
        for args, key in [
            (["--key=="], b"="),
            (["--key=abc="], b"abc="),
            (["--key=k=="], b"k=="),
            (["--key="], b""),
            (["--key=-x"], b"-x"),
            (["--key=a b"], b"a b"),
            (["--key", "--x=y"], b"--x=y"),
            (["--key", "-"], b"-"),
            (["--key-hex=3d3D"], b"=="),
            (["--key-file=" + key_file], b"from a file"),
            (["--key-env=CRYPTOR_TEST_KEY"], b"from=env"),
            (["--key=x" * 3], b"x--key=x--key=x"),
            (["--key", "--key-hex=00"], b"--key-hex=00"),
            (["--key-hex", "--key"], None),
        ]:
            with self.subTest(args=args):
                if key is None:  # "--key" is no hex
                    self.assertEqual(run("password", *args)[0], 2)
                    continue
                self.assertEqual(ok(self, "password", *args, env=env),
                                 key.hex().encode() + b"\n")

    def test_empty_key_is_not_the_default_key(self):
        self.assertEqual(ok(self, "password", "--key="), b"\n")
        self.assertNotEqual(ok(self, "encrypt", "--key=", "--out=hex", stdin=b"data"),
                            ok(self, "encrypt", "--default-key", "--out=hex", stdin=b"data"))

    def test_every_option_takes_the_equals_form(self):
        data = self.write("data", b"some data")
        self.assertEqual(ok(self, "hmac", "--hash=sha256", "--key=k=", data),
                         hmac.new(b"k=", b"some data", "sha256").hexdigest().encode()
                         + b"  " + data.encode() + b"\n")
        out = self.path("out")
        ok(self, "encrypt", "--key=k", "--out=base64", "--output=" + out, data)
        self.assertEqual(ok(self, "decrypt", "--key=k", "--in=base64", "--out=raw", out),
                         b"some data")

    def test_double_dash_ends_the_options_in_every_command(self):
        # Files named like options; coreutils' own sums are the oracle.
        cwd = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, cwd)
        for name in ["--lenient", "--key", "-o", "--", "-"]:
            self.write(name, b"contents of " + name.encode())
        for tool, ours in [("md5sum", "md5"), ("sha1sum", "sha1"), ("sha256sum", "sha256")]:
            with self.subTest(tool):
                args = ["--", "--lenient", "--key", "--", "-o"]
                theirs = subprocess.run([tool, *args], capture_output=True, check=True).stdout
                self.assertEqual(ok(self, ours, *args), theirs)
        self.assertEqual(ok(self, "crc32", "--", "--"),
                         b"%08x  --\n" % zlib.crc32(b"contents of --"))
        self.assertEqual(ok(self, "hmac", "--hash", "md5", "--key", "k", "--", "-o").split()[0],
                         hmac.new(b"k", b"contents of -o", "md5").hexdigest().encode())
        # A ciphertext in a file named --lenient decrypts strictly: the name
        # is no flag. Its frame has a trailer only the lenient rule takes.
        lenient_only = frame(b"\0" * 12, 3)
        self.write("--lenient", xxtea_encrypt(lenient_only, b"k".ljust(16, b"\0")))
        code, out, err = run("decrypt", "--key", "k", "--out", "raw", "--", "--lenient")
        self.assertEqual(code, 1, err)
        self.assertTrue(err.startswith("cryptor: --lenient: Bad encrypted data"), err)
        self.assertEqual(ok(self, "decrypt", "--key", "k", "--lenient", "--out", "raw", "--",
                            "--lenient"), b"\0" * 3)
        plain = b"contents of --key"
        for command in ["encrypt", "tea-encrypt"]:
            cipher = self.write("cipher", ok(self, command, "--key", "k", "--", "--key"))
            back = command.replace("en", "de")
            self.assertEqual(ok(self, back, "--key", "k", "--out", "raw", "--", "cipher"), plain)
        # "--" as an option's value is that value; a second operand is one
        # too many, and an operand after the FILE argument also.
        self.assertEqual(ok(self, "password", "--key", "--"), b"2d2d\n")
        for args, word in [(["encrypt", "--key", "k", "--", "--key", "-o"], "'-o'"),
                           (["tea-decrypt", "--key", "k", "-", "--", "--"], "'--'"),
                           (["password", "--key", "k", "--", "x"], "'x'")]:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (2, b""))
                self.assertIn("unexpected argument " + word, err)

    def test_key_from_standard_input_with_a_data_file(self):
        data = self.write("data", b"attack at dawn")
        for command in ["encrypt", "tea-encrypt", "hmac"]:
            with self.subTest(command):
                extra = ["--hash", "sha1"] if command == "hmac" else ["--out", "hex"]
                from_stdin = ok(self, command, *extra, "--key-file", "-", data,
                                stdin=b"key\x00bytes")
                if command == "hmac":
                    self.assertEqual(from_stdin.split()[0], hmac.new(
                        b"key\x00bytes", b"attack at dawn", "sha1").hexdigest().encode())
                elif command == "encrypt":
                    self.assertEqual(from_stdin, ok(self, command, *extra, "--key-hex",
                                                    b"key\x00bytes".hex(), data))
                else:
                    # The fill differs from run to run; the key decrypts it.
                    cipher = self.write("tea", bytes.fromhex(from_stdin.decode()))
                    self.assertEqual(ok(self, "tea-decrypt", "--key-hex", b"key\x00bytes".hex(),
                                        "--out", "raw", cipher), b"attack at dawn")


class Outputs(TempDir):
    """-o: links, FIFOs and devices, modes and owners, the temporary file."""

    def setUp(self):
        super().setUp()
        self.data = self.write("data", b"the data")
        self.line = hashlib.sha1(b"the data").hexdigest().encode() + b"  " + self.data.encode()
        self.line += b"\n"

    def test_a_symlink_keeps_pointing_at_its_replaced_target(self):
        os.mkdir(self.path("real"))
        target = self.write("real/target", b"old")
        os.chmod(target, 0o640)
        for link, points_to in [("link", "real/target"), ("abs", target),
                                ("chain", "link"), ("dangling", "real/new")]:
            with self.subTest(link=link):
                os.symlink(points_to, self.path(link))
                ok(self, "sha1", "-o", self.path(link), self.data)
                self.assertEqual(os.readlink(self.path(link)), points_to)
                self.assertEqual(read(self.path(link)), self.line)
        self.assertEqual(os.stat(target).st_mode & 0o7777, 0o640)
        self.assertEqual(sorted(os.listdir(self.path("real"))), ["new", "target"])

    def test_fifo_and_device_are_written_and_kept(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        got = []
        reader = threading.Thread(target=lambda: got.append(read(fifo)))
        reader.start()
        ok(self, "sha1", "-o", fifo, self.data)
        reader.join(60)
        self.assertEqual(got, [self.line])
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        # A null device of our own: the bytes go, the node stays.
        node = self.path("null")
        try:
            os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        except PermissionError:
            self.skipTest("cannot make a device node here")
        ok(self, "encrypt", "--key", "k", "-o", node, self.data)
        self.assertTrue(stat.S_ISCHR(os.lstat(node).st_mode))
        self.assertEqual(sorted(os.listdir(self.dir)), ["data", "fifo", "null"])

    def test_a_fifo_without_a_reader_can_be_interrupted(self):
        # -o waits in the FIFO's open for a reader, as > does; a signal
        # still ends that wait.
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        p = subprocess.Popen([CLI, "sha1", "-o", fifo, self.data], stderr=subprocess.PIPE)
        time.sleep(0.2)
        p.send_signal(signal.SIGINT)
        try:
            p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            self.fail("SIGINT did not end the wait for a reader")
        self.assertEqual(p.returncode, -signal.SIGINT)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual(sorted(os.listdir(self.dir)), ["data", "fifo"])

    def test_modes_and_owners(self):
        for mode in [0o600, 0o640, 0o755, 0o444]:
            with self.subTest(mode=oct(mode)):
                target = self.write("kept", b"old")
                os.chmod(target, mode)
                ok(self, "sha1", "-o", target, self.data)
                self.assertEqual(os.stat(target).st_mode & 0o7777, mode)
                self.assertEqual(read(target), self.line)
        for umask in [0o022, 0o077, 0o002]:
            with self.subTest(umask=oct(umask)):
                fresh = self.path(f"fresh{umask}")
                p = subprocess.run([CLI, "sha1", "-o", fresh, self.data], capture_output=True,
                                   preexec_fn=lambda: os.umask(umask))
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(os.stat(fresh).st_mode & 0o7777, 0o666 & ~umask)
        if os.geteuid() != 0:
            return
        owned = self.write("owned", b"old")
        os.chown(owned, 1234, 2345)
        ok(self, "encrypt", "--key", "k", "-o", owned, self.data)
        st = os.stat(owned)
        self.assertEqual((st.st_uid, st.st_gid), (1234, 2345))

    def test_temporary_file_lies_beside_the_target(self):
        # One-character and long folder names, relative to the folder the
        # command runs in; the digest holds its file open while it waits.
        long_name = "f" * 200
        for folder in ["d", long_name, "d/" + long_name]:
            with self.subTest(folder=folder[:12]):
                os.makedirs(self.path(folder), exist_ok=True)
                target = folder + "/" + "t" * 250
                p = subprocess.Popen([CLI, "sha256", "-o", target, "-"], cwd=self.dir,
                                     stdin=subprocess.PIPE, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 60
                while not [f for f in os.listdir(self.path(folder)) if f.startswith(".")]:
                    self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
                    self.assertIsNone(p.poll(), p.stderr.read() if p.poll() is not None else "")
                    time.sleep(0.01)
                _, err = p.communicate(b"abc")
                self.assertEqual(p.returncode, 0, err)
                self.assertEqual(read(self.path(target)),
                                 hashlib.sha256(b"abc").hexdigest().encode() + b"  -\n")
                self.assertEqual([f for f in os.listdir(self.path(folder)) if f.startswith(".")],
                                 [])

    def test_the_first_open_names_the_given_path(self):
        # The kernel's rules for links and sticky folders judge only the
        # path an open names: -o must open what it was given before it
        # looks at any link itself.
        if not shutil.which("strace"):
            self.skipTest("no strace")
        os.mkdir(self.path("real"))
        target = self.write("real/target", b"old")
        os.symlink("real/target", self.path("link"))
        for given in [self.path("link"), self.path("fresh"), target]:
            with self.subTest(given=os.path.basename(given)):
                log = self.path("strace.log")
                # LeakSanitizer cannot run under ptrace.
                env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "")
                           + ":detect_leaks=0")
                p = subprocess.run(["strace", "-f", "-qq", "-e", "trace=%file", "-o", log, CLI,
                                    "sha1", "-o", given, self.data], capture_output=True, env=env)
                self.assertEqual(p.returncode, 0, p.stderr)
                calls = [line for line in read(log).decode().splitlines()
                         if any(f'"{n}"' in line for n in [given, target])]
                os.unlink(log)
                self.assertTrue(calls)
                first = calls[0].split(None, 1)[1]
                self.assertTrue(first.startswith(f'openat(AT_FDCWD, "{given}", O_WRONLY|O_CREAT'),
                                calls[0])
                self.assertEqual(read(given), self.line)

    def test_acl_and_attributes_kept_as_by_the_shell(self):
        if not (shutil.which("setfacl") and shutil.which("getfattr")):
            self.skipTest("no setfacl or getfattr (packages acl and attr)")
        probe = self.write("probe", b"")
        if subprocess.run(["setfacl", "-m", "u:nobody:rw", probe], capture_output=True).returncode:
            self.skipTest("this file system keeps no ACL")
        if subprocess.run(["setfattr", "-n", "user.probe", "-v", "1", probe],
                          capture_output=True).returncode:
            self.skipTest("this file system keeps no user attributes")
        os.unlink(probe)

        def attributes(path):
            # Every attribute, the ACL's system.posix_acl_access among them,
            # and the ACL as getfacl reads it.
            dump = subprocess.run(["getfattr", "-d", "-m", "-", "-e", "hex", "--absolute-names",
                                   path], capture_output=True, check=True, text=True).stdout
            acl = subprocess.run(["getfacl", "-c", "-p", path], capture_output=True, check=True,
                                 text=True).stdout
            return sorted(dump.splitlines()[1:]), acl, os.stat(path).st_mode & 0o7777

        def prepare(folder, name):
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(b"old")
            os.chmod(path, 0o640)
            subprocess.run(["setfacl", "-m", "u:nobody:rw,g::r", path], check=True)
            subprocess.run(["setfattr", "-n", "user.origin", "-v", "kept", path], check=True)
            return path

        inherits = self.path("inherits")
        os.mkdir(inherits)
        subprocess.run(["setfacl", "-d", "-m", "u:nobody:rwx,g::rx", inherits], check=True)
        for folder in [self.dir, inherits]:
            for existing in [True, False]:
                with self.subTest(folder=os.path.basename(folder), existing=existing):
                    shell, ours = (os.path.join(folder, f"{w}{existing}") for w in ["sh", "our"])
                    if existing:
                        prepare(folder, os.path.basename(shell))
                        prepare(folder, os.path.basename(ours))
                        before = attributes(ours)
                        inode = os.stat(ours).st_ino
                    subprocess.run(["sh", "-c", 'cat "$1" > "$2"', "sh", self.data, shell],
                                   check=True)
                    ok(self, "sha1", "-o", ours, self.data)
                    self.assertEqual(read(ours), self.line)
                    self.assertEqual(attributes(ours), attributes(shell))
                    if existing:
                        self.assertEqual(attributes(ours), before)
                        # Kept across a replacement, not by writing in place.
                        self.assertNotEqual(os.stat(ours).st_ino, inode)

    def test_closed_standard_input(self):
        target = self.write("out", b"old")
        for args, status in [(["decrypt", "--key", "k", "-o", target], 2),
                             (["sha256", "-o", target], 2),
                             (["sha256", "-o", target, self.data], 0)]:
            with self.subTest(args=args):
                p = subprocess.run([CLI, *args], stdin=subprocess.DEVNULL, capture_output=True,
                                   preexec_fn=lambda: os.close(0))
                self.assertEqual(p.returncode, status, p.stderr)
                if status:
                    self.assertIn(b"standard input is closed", p.stderr)
                    self.assertEqual(read(target), b"old")
                else:
                    self.assertEqual(read(target).split()[0],
                                     hashlib.sha256(b"the data").hexdigest().encode())
                self.assertEqual(sorted(os.listdir(self.dir)), ["data", "out"])


TOOLS = [("md5", "md5sum", "MD5"), ("sha1", "sha1sum", "SHA1"), ("sha256", "sha256sum", "SHA256")]


class Checks(TempDir):
    """-c and --tag against coreutils' own tools, the oracle on this machine."""

    def setUp(self):
        super().setUp()
        self.names = ["plain", "with space", "back\\slash", "new\nline", "c\rr"]
        for i, name in enumerate(self.names):
            self.write(name, RNG.randbytes(i * 1000))

    def both(self, tool, name, *args):
        """Runs coreutils' tool and the command in the temporary folder."""
        theirs = subprocess.run([tool, *args], cwd=self.dir, capture_output=True)
        ours = subprocess.run([CLI, name, *args], cwd=self.dir, capture_output=True)
        return theirs, ours

    def test_tag_lines_are_coreutils_lines(self):
        for name, tool, _ in TOOLS:
            with self.subTest(name):
                theirs, ours = self.both(tool, name, "--tag", *self.names)
                self.assertEqual((ours.returncode, ours.stdout), (0, theirs.stdout))

    def test_check_reports_as_coreutils_does(self):
        for name, tool, tag in TOOLS:
            plain = subprocess.run([tool, *self.names], cwd=self.dir, capture_output=True,
                                   check=True).stdout
            tagged = subprocess.run([tool, "--tag", *self.names], cwd=self.dir,
                                    capture_output=True, check=True).stdout
            first = plain.splitlines()[0]
            digest_len = len(first.split()[0])
            wrong = b"0" * digest_len + b"  plain\n"
            sums = {
                "plain": plain,
                "tagged": tagged,
                "mixed": plain[:len(first) + 1] + tagged,
                "crlf and comments": b"# made by hand\n\n" + plain.replace(b"\n", b"\r\n"),
                "upper case": first[:digest_len].upper() + first[digest_len:] + b"\n",
                "binary mark": first[:digest_len] + b" *" + first[digest_len + 2:] + b"\n",
                "mismatch": plain + wrong,
                "missing": plain + first[:digest_len] + b"  gone\n",
                "only missing": first[:digest_len] + b"  gone\n",
                "misformatted": plain + b"not a line\n" + tag.encode() + b" (x) = 12\n",
                "bad escape": b"\\" + first[:digest_len] + b"  bad\\q\n" + plain,
                "reversed": first[:digest_len] + b" plain\n",
                "empty": b"",
                "no newline at the end": plain.rstrip(b"\n"),
            }
            for case, text in sums.items():
                self.write("sums", text)
                for flags in [[], ["--quiet"], ["--status"], ["--strict"], ["--warn"],
                              ["--ignore-missing"], ["--quiet", "--warn", "--strict"]]:
                    with self.subTest(name, case=case, flags=flags):
                        theirs, ours = self.both(tool, name, "-c", *flags, "sums")
                        self.assertEqual(ours.stdout, theirs.stdout)
                        self.assertEqual(ours.returncode, theirs.returncode, ours.stderr)
                        self.assertEqual(ours.stderr.replace(b"cryptor: ", b""),
                                         theirs.stderr.replace(tool.encode() + b": ", b""))
            with self.subTest(name, case="standard input"):
                theirs = subprocess.run([tool, "-c", "-"], cwd=self.dir, input=plain,
                                        capture_output=True)
                ours = subprocess.run([CLI, name, "--check"], cwd=self.dir, input=plain,
                                      capture_output=True)
                self.assertEqual((ours.returncode, ours.stdout),
                                 (theirs.returncode, theirs.stdout))

    def test_crc32_checks_its_own_lines(self):
        files = [self.path(n) for n in self.names]
        for form in [[], ["--tag"]]:
            with self.subTest(form=form):
                lines = ok(self, "crc32", *form, *files)
                for f, line in zip(files, lines.splitlines()):
                    crc = f"{zlib.crc32(read(f)):08x}".encode()
                    self.assertIn(crc, line)
                    if form:
                        self.assertTrue(line.lstrip(b"\\").startswith(b"CRC32 ("), line)
                sums = self.write("crc.sums", lines)
                code, out, err = run("crc32", "-c", sums)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.count(b": OK\n"), len(files))
                self.write(self.names[0], b"changed")
                code, out, err = run("crc32", "-c", "--quiet", sums)
                self.assertEqual(code, 1)
                self.assertEqual(out, files[0].encode() + b": FAILED\n")
                self.assertIn("1 computed checksum did NOT match", err)
                self.write(self.names[0], b"")

    def test_options_that_need_check_or_no_check(self):
        f = self.path("plain")
        for args, words in [(["--quiet", f], ["--quiet", "only when verifying"]),
                            (["--status", f], ["--status"]),
                            (["-c", "--tag", f], ["--tag", "meaningless"]),
                            (["--tag", "--out", "raw", f], ["--tag"]),
                            (["-c", "--out", "hex", f], ["the --out option is meaningless"]),
                            (["-c", "--out=base64", f], ["the --out option is meaningless"])]:
            with self.subTest(args=args):
                code, out, err = run("sha256", *args)
                self.assertEqual((code, out), (2, b""))
                for word in words:
                    self.assertIn(word, err)


class Help(TempDir):
    COMMANDS = ["encrypt", "decrypt", "password", "md5", "sha1", "sha256", "hmac", "crc32",
                "tea-encrypt", "tea-decrypt"]

    def test_bare_command_prints_the_usage(self):
        code, out, err = run()
        self.assertEqual((code, out), (2, b""))
        self.assertIn("Usage: cryptor", err)
        for command in self.COMMANDS:
            self.assertIn(command, err)

    def test_each_command_says_its_statuses_keys_and_an_example(self):
        for command in self.COMMANDS:
            with self.subTest(command):
                text = ok(self, command, "--help").decode()
                self.assertIn("Exit status:\n  0  success\n", text)
                self.assertIn("\n  2  usage or I/O error", text)
                self.assertIn("Example:\n  cryptor " + command, text)
                if command in ["encrypt", "decrypt", "password"]:
                    self.assertIn("MD5 digest", text)
                if command.startswith("tea-"):
                    self.assertIn("first 16 key bytes", text)
                if command in ["encrypt", "decrypt", "password", "hmac", "tea-encrypt",
                               "tea-decrypt"]:
                    self.assertIn("An empty key", text)
                    self.assertIn("not the default key", text)
                if command.endswith("decrypt"):
                    self.assertIn("\n  1  bad data: not a", text)
                if command in ["md5", "sha1", "sha256", "crc32"]:
                    self.assertIn("\n  1  with --check", text)

    def test_program_help_shows_the_exit_statuses(self):
        text = ok(self, "--help").decode()
        self.assertIn("Exit status:\n  0  success\n  1  bad data", text)
        self.assertIn("\n  2  usage or I/O error\n", text)

    def test_man_page(self):
        page = os.environ.get("CRYPTOR_MAN")
        if not page:
            self.skipTest("no man page in this build")
        text = read(page).decode()
        self.assertIn(".TH CRYPTOR \"1\"", text)
        for command in self.COMMANDS:
            self.assertIn(command, text)
        self.assertIn("Exit status", text)


class Limits(TempDir):
    """Each input file is closed once read: more files than the process may
    hold open at once hash, and check."""

    def test_more_files_than_the_open_file_limit(self):
        files = [self.write(f"f{i}", bytes([i]) * i) for i in range(64)]
        limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (16, 16))
        p = subprocess.run([CLI, "md5", *files], capture_output=True, preexec_fn=limit)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        expected = b"".join(hashlib.md5(read(f)).hexdigest().encode() + b"  " + f.encode()
                            + b"\n" for f in files)
        self.assertEqual(p.stdout, expected)
        sums = self.write("sums", expected)
        p = subprocess.run([CLI, "md5", "-c", "--quiet", sums], capture_output=True,
                           preexec_fn=limit)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        p = subprocess.run([CLI, "crc32", *files], capture_output=True, preexec_fn=limit)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(len(p.stdout.splitlines()), len(files))


def xxtea_encrypt(data, key):
    """The published corrected Block TEA over whole little-endian words (two
    or more), under the cryptor's key: the key bytes padded with zeros up to
    16, their MD5 digest beyond."""
    raw = hashlib.md5(key).digest() if len(key) > 16 else (key + bytes(16))[:16]
    k = struct.unpack("<4I", raw)
    v = list(struct.unpack(f"<{len(data) // 4}I", data))
    n = len(v)
    s, z = 0, v[-1]
    for _ in range(6 + 52 // n):
        s = (s + DELTA) & MASK
        e = (s >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4)))
                  ^ ((s ^ y) + (k[(p & 3) ^ e] ^ z))) & MASK
            v[p] = (v[p] + mx) & MASK
            z = v[p]
    return struct.pack(f"<{n}I", *v)


def frame(body, trailer):
    """A frame of whole words whose trailer says what the test wants."""
    assert len(body) % 4 == 0
    return body + struct.pack("<i", trailer)


class Strict(TempDir):
    """decrypt takes only the frames encrypt writes; --lenient takes what the
    Java method takes. Frames built here with an XXTEA of the published
    algorithm, itself checked against xxtea-node's vectors."""

    KEY = b"strict key"

    def test_the_test_xxtea_matches_the_vectors(self):
        for key, plain, cipher in load_vectors():
            if len(cipher) >= 8:
                body = plain + bytes(-len(plain) % 4)
                self.assertEqual(xxtea_encrypt(frame(body, len(plain)), key), cipher)

    def test_only_frames_encrypt_writes(self):
        k = ["--key-hex", self.KEY.hex()]
        cases = [
            # frame before encryption, what --lenient gives (strict refuses all)
            (frame(b"abcdefgh", 2), b"ab"),  # a trailer 6 short of the words
            (frame(b"abcde\x01\x00\x00", 5), b"abcde"),  # padding that is not zero
            (frame(b"abcd\x00\x00\x00\x00", 4), b"abcd"),  # a whole word of padding
            (frame(bytes(4), 0), b""),  # empty data in two words
        ]
        for stream, lenient in cases:
            with self.subTest(stream=stream.hex()):
                cipher = self.write("cipher", xxtea_encrypt(stream, self.KEY))
                target = self.write("out", b"old")
                code, out, err = run("decrypt", *k, "--out", "raw", cipher)
                self.assertEqual((code, out), (1, b""))
                self.assertIn("Bad encrypted data", err)
                self.assertEqual(len(err.splitlines()), 1)
                self.assertEqual(run("decrypt", *k, "-o", target, cipher)[0], 1)
                self.assertEqual(read(target), b"old")
                self.assertEqual(sorted(os.listdir(self.dir)), ["cipher", "out"])
                self.assertEqual(ok(self, "decrypt", *k, "--lenient", "--out", "raw", cipher),
                                 lenient)
                self.assertEqual(run("decrypt", *k, "--lenient=false", cipher)[0], 1)
        # What encrypt writes passes, every padding length and the empty data.
        for n in range(0, 9):
            plain = RNG.randbytes(n)
            cipher = xxtea_encrypt(frame(plain + bytes(-n % 4), n), self.KEY) if n else \
                ok(self, "encrypt", *k, stdin=b"")
            self.assertEqual(ok(self, "decrypt", *k, "--out", "raw", stdin=cipher), plain)

    def test_help_gives_the_odds_of_each_mode(self):
        text = ok(self, "decrypt", "--help").decode()
        self.assertIn("below 2^-30 at every size", text)
        self.assertIn("(R + 1) / 2^32", text)
        self.assertIn("one in 256\nat 16 MiB", text)
        self.assertIn("--lenient", text)


def cryptor_frame(plain):
    """The frame encrypt writes: the plaintext, zeros to a whole word, the
    length trailer."""
    return frame(plain + bytes(-len(plain) % 4), len(plain))


class Lines(TempDir):
    """encrypt --lines and decrypt --lines: record N of the input gives line N
    of the output, against the XXTEA written here."""

    KEY = b"a record key of more than 16 bytes"
    ENCODE = {"hex": lambda b: b.hex().encode(), "base64": base64.b64encode}
    DECODE = {"hex": lambda t: bytes.fromhex(t.decode()), "base64": base64.b64decode}

    def records(self, count):
        # Lengths around the word and group edges, and a few of several
        # KiB, so that lines cross the command's 64 KiB reads.
        lengths = [1, 2, 3, 4, 5, 7, 8, 9, 63, 64, 65] + [RNG.randrange(1, 300)
                                                         for _ in range(count)]
        lengths += [RNG.randrange(5000, 70000) for _ in range(3)]
        RNG.shuffle(lengths)
        return [RNG.randbytes(n) for n in lengths]

    def test_each_line_is_its_records_result(self):
        k = ["--key", self.KEY.decode()]
        plains = self.records(400)
        for enc_in in ["hex", "base64"]:
            for enc_out in ["hex", "base64"]:
                with self.subTest(enc_in=enc_in, enc_out=enc_out):
                    text = b"".join(self.ENCODE[enc_in](p) + b"\n" for p in plains)
                    out = ok(self, "encrypt", *k, "--lines", "--in", enc_in, "--out", enc_out,
                             stdin=text)
                    lines = out.split(b"\n")
                    self.assertEqual(lines[-1], b"")
                    self.assertEqual(len(lines) - 1, len(plains))
                    for plain, line in zip(plains, lines):
                        self.assertEqual(self.DECODE[enc_out](line),
                                         xxtea_encrypt(cryptor_frame(plain), self.KEY))
                    back = ok(self, "decrypt", *k, "--lines", "--in", enc_out, "--out", enc_in,
                              stdin=out)
                    self.assertEqual(back, text)

    def test_line_forms(self):
        # An empty line is the empty record; "\r\n" ends a line; the last
        # line needs no line break; whitespace inside a record is skipped.
        k = ["--key", "k"]
        empty = ok(self, "encrypt", *k, "--out", "raw")
        self.assertEqual(len(empty), 4)
        cipher = xxtea_encrypt(cryptor_frame(b"abcde"), b"k")
        b64 = base64.b64encode(cipher)
        unpadded = base64.b64encode(cipher).rstrip(b"=")
        text = (b"\n" + base64.b64encode(empty) + b"\r\n" + b64[:5] + b" \t" + b64[5:] + b"\n"
                + unpadded)
        code, out, err = run("decrypt", *k, "--lines", "--in", "base64", "--out", "hex",
                             stdin=text)
        self.assertEqual(code, 1)
        self.assertEqual(out, b"\n\n" + b"abcde".hex().encode() + b"\n"
                         + b"abcde".hex().encode() + b"\n")
        self.assertEqual(err, "cryptor: standard input: line 1: not a ciphertext: 0 bytes is "
                              "shorter than the 4-byte length trailer\n")
        self.assertEqual(ok(self, "encrypt", *k, "--lines", "--in", "hex", "--out", "hex",
                            stdin=b"\n"), empty.hex().encode() + b"\n")
        self.assertEqual(ok(self, "encrypt", *k, "--lines", "--in", "hex", "--out", "hex"), b"")

    def test_refused_records_leave_their_lines_empty(self):
        k = ["--key-hex", self.KEY.hex()]
        good = [RNG.randbytes(n) for n in [10, 64, 0, 3]]
        ciphers = [xxtea_encrypt(cryptor_frame(p), self.KEY) if p else
                   ok(self, "encrypt", *k, "--out", "raw") for p in good]
        wrong = xxtea_encrypt(cryptor_frame(b"other key"), b"not the key")
        lenient_only = xxtea_encrypt(frame(b"abcdefgh", 2), self.KEY)
        lines = [
            # record text, plaintext or the words of its message
            (base64.b64encode(ciphers[0]), good[0]),
            (base64.b64encode(bytes(5)), ["line 2", "not a ciphertext", "5 bytes"]),
            (base64.b64encode(wrong), ["line 3", "Bad encrypted data"]),
            (base64.b64encode(ciphers[1]), good[1]),
            (b"AAAA-AAA", ["line 5", "bad base64 character '-' at column 5"]),
            (base64.b64encode(ciphers[2]), good[2]),
            (base64.b64encode(lenient_only), ["line 7", "Bad encrypted data"]),
            (b"AAAAA", ["line 8", "single character"]),
            (base64.b64encode(ciphers[3]), good[3]),
        ]
        text = b"".join(t + b"\n" for t, _ in lines)
        for out_args in [[], ["-o", self.path("out")]]:
            with self.subTest(out=out_args):
                code, out, err = run("decrypt", *k, "--lines", "--in", "base64", "--out",
                                     "base64", *out_args, stdin=text)
                if out_args:
                    self.assertEqual(out, b"")
                    out = read(self.path("out"))
                self.assertEqual(code, 1)
                got = out.split(b"\n")
                self.assertEqual(len(got), len(lines) + 1)
                messages = err.splitlines()
                refused = [words for _, words in lines if isinstance(words, list)]
                self.assertEqual(len(messages), len(refused))
                for message, words in zip(messages, refused):
                    self.assertTrue(message.startswith("cryptor: standard input: line "), message)
                    for word in words:
                        self.assertIn(word, message)
                for (_, want), line in zip(lines, got):
                    self.assertEqual(line, b"" if isinstance(want, list)
                                     else base64.b64encode(want))
        # The lenient rule takes the record the strict one refused.
        out = ok(self, "decrypt", *k, "--lines", "--lenient", "--in", "base64", "--out", "hex",
                 stdin=base64.b64encode(lenient_only) + b"\n")
        self.assertEqual(out, b"ab".hex().encode() + b"\n")

    def test_many_records_keep_their_order(self):
        # More records than one batch call takes, records big enough to end
        # a batch early, and refusals on either side of each batch's end.
        k = ["--key", "k"]
        plains = [RNG.randbytes(RNG.randrange(0, 40)) for _ in range(3000)]
        for i in [500, 1700, 2900]:
            plains[i] = RNG.randbytes(300000)
        text = b"".join(base64.b64encode(p) + b"\n" for p in plains)
        ciphers = ok(self, "encrypt", *k, "--lines", "--in", "base64", "--out", "base64",
                     stdin=text).split(b"\n")[:-1]
        self.assertEqual(len(ciphers), len(plains))
        bad = set(range(5, 3000, 97)) | {1022, 1023, 1024, 1025, 2047, 2048}
        lines = [b"!" if i in bad else c for i, c in enumerate(ciphers)]
        code, out, err = run("decrypt", *k, "--lines", "--in", "base64", "--out", "base64",
                             stdin=b"\n".join(lines))
        self.assertEqual(code, 1)
        got = out.split(b"\n")[:-1]
        self.assertEqual(len(got), len(plains))
        for i, (plain, line) in enumerate(zip(plains, got)):
            self.assertEqual(line, b"" if i in bad else base64.b64encode(plain), i)
        self.assertEqual([int(m.split(": line ")[1].split(":")[0]) - 1 for m in err.splitlines()],
                         sorted(bad))

    def test_lines_takes_encoded_records_only(self):
        for args, option in [(["encrypt", "--in", "hex"], "--out"),
                             (["decrypt", "--out", "hex"], "--in"),
                             (["decrypt", "--in", "raw", "--out", "base64"], "--in")]:
            with self.subTest(args=args):
                code, out, err = run(*args, "--key", "k", "--lines", stdin=b"00\n")
                self.assertEqual((code, out), (2, b""))
                self.assertIn(f"--lines reads and writes one record per line: give {option} hex",
                              err)


def as_nobody(*args, cwd=None, stdin=b""):
    """Runs args as the user nobody with no groups: (status, stdout, stderr)."""
    p = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *args],
                       cwd=cwd, input=stdin, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


NOBODY = 65534


class Permissions(TempDir):
    """-o against the shell's > run by the same user: the same files are
    refused, and what > writes in place is written in place."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root to run as another user")
        os.chmod(self.dir, 0o755)
        self.data = self.write("data", b"the data")
        os.chmod(self.data, 0o644)
        self.line = hashlib.sha1(b"the data").hexdigest().encode() + b"  " + self.data.encode()
        self.line += b"\n"

    def folder(self, name, owner, mode):
        path = self.path(name)
        os.mkdir(path)
        os.chown(path, owner, owner)
        os.chmod(path, mode)
        return path

    def test_as_the_shell_does(self):
        mine = self.folder("mine", NOBODY, 0o755)
        shared = self.folder("shared", 0, 0o1777)
        locked = self.folder("locked", 0, 0o755)
        cases = [
            # folder, file owner, file mode, whether > (and -o) may write
            (mine, NOBODY, 0o444, False),  # read-only, the caller's own
            (shared, 0, 0o644, False),  # another's, in a folder anyone writes
            (shared, 0, 0o666, True),  # another's, writable by all: in place
            (locked, NOBODY, 0o644, True),  # the folder refuses a new name: in place
            (mine, NOBODY, 0o644, True),  # the ordinary case: replaced
        ]
        for i, (folder, owner, mode, writable) in enumerate(cases):
            with self.subTest(folder=os.path.basename(folder), owner=owner, mode=oct(mode)):
                for who in ["shell", "cryptor"]:
                    target = os.path.join(folder, f"t{i}{who}")
                    with open(target, "wb") as f:
                        f.write(b"old")
                    os.chown(target, owner, owner)
                    os.chmod(target, mode)
                    before = os.stat(target)
                    if who == "shell":
                        code, _, err = as_nobody("sh", "-c", 'cat "$1" > "$2"', "sh", self.data,
                                                 target)
                        self.assertEqual(code == 0, writable, err)
                        continue
                    code, out, err = as_nobody(CLI, "sha1", "-o", target, self.data)
                    after = os.stat(target)
                    self.assertEqual((after.st_uid, after.st_mode & 0o7777), (owner, mode))
                    if not writable:
                        self.assertEqual(code, 2)
                        self.assertEqual(err, f"cryptor: {target}: Permission denied\n")
                        self.assertEqual(read(target), b"old")
                    else:
                        self.assertEqual((code, err), (0, ""))
                        self.assertEqual(read(target), self.line)
                        # In place keeps the inode; only the ordinary case is replaced.
                        replaced = folder == mine
                        self.assertEqual(after.st_ino != before.st_ino, replaced)
                self.assertEqual([f for f in os.listdir(folder) if f.startswith(".")], [])

    def test_links_set_id_bits_and_the_empty_name(self):
        target = self.write("target", b"old")
        os.link(target, self.path("link"))
        ino = os.stat(target).st_ino
        ok(self, "sha1", "-o", target, self.data)
        self.assertEqual(os.stat(target).st_ino, ino)
        self.assertEqual(read(self.path("link")), self.line)
        for mode, linked in [(0o4755, False), (0o2755, False), (0o6755, True)]:
            with self.subTest(mode=oct(mode), linked=linked):
                f = self.write(f"setid{mode:o}", b"old")
                if linked:
                    os.link(f, f + ".link")
                os.chmod(f, mode)
                ok(self, "sha1", "-o", f, self.data)
                self.assertEqual(os.stat(f).st_mode & 0o7777, 0o755)
                self.assertEqual(read(f), self.line)
        code, out, err = run("sha1", "-o", "", self.data)
        self.assertEqual((code, out), (2, b""))
        self.assertIn("-o ''", err)
        self.assertIn("(see 'cryptor sha1 --help')", err)
        self.assertEqual(run("sha1", "--output=", self.data)[0], 2)

    def test_what_the_kernel_protects_in_a_sticky_folder(self):
        # A link, a FIFO and a file that another user planted in a shared
        # sticky folder: with fs.protected_symlinks, _fifos and _regular on,
        # the kernel refuses > (and so -o) for root too; off, both write.
        # The machine's settings are read, never changed.
        shared = self.folder("planted", 0, 0o1777)
        mine = self.write("mine", b"mine")
        for kind, setting in [("link", "protected_symlinks"), ("fifo", "protected_fifos"),
                              ("file", "protected_regular")]:
            with open(f"/proc/sys/fs/{setting}") as f:
                on = int(f.read()) > 0
            with self.subTest(kind=kind, on=on):
                results = []
                for who in ["shell", "cryptor"]:
                    path = os.path.join(shared, f"{kind}.{who}")
                    if kind == "link":
                        as_nobody("ln", "-s", mine, path)
                    elif kind == "fifo":
                        as_nobody("mkfifo", "-m", "666", path)
                    else:
                        as_nobody("sh", "-c", 'umask 0; : > "$1"', "sh", path)
                    self.assertEqual(os.lstat(path).st_uid, NOBODY)
                    reader = (os.open(path, os.O_RDONLY | os.O_NONBLOCK) if kind == "fifo"
                              else None)
                    try:
                        if who == "shell":
                            p = subprocess.run(["sh", "-c", 'cat "$1" > "$2"', "sh", self.data,
                                                path], capture_output=True)
                        else:
                            p = subprocess.run([CLI, "sha1", "-o", path, self.data],
                                               capture_output=True)
                    finally:
                        if reader is not None:
                            os.close(reader)
                    results.append(p.returncode == 0)
                    if who == "cryptor" and p.returncode:
                        self.assertEqual(p.stderr.decode(),
                                         f"cryptor: {path}: Permission denied\n")
                    if who == "cryptor" and on:
                        self.assertEqual(p.returncode, 2)
                self.assertEqual(results[1], results[0])
                self.assertEqual(results[0], not on)
        self.assertEqual([f for f in os.listdir(shared) if f.startswith(".")], [])

    def test_another_users_set_id_file_as_by_the_shell(self):
        # Writable by the caller, owned by root: written in place, and the
        # kernel clears what it clears for > (setgid stays without group
        # execute, as the kernel leaves it).
        mine = self.folder("mine", NOBODY, 0o755)
        for mode in [0o4666, 0o6676, 0o2666]:
            with self.subTest(mode=oct(mode)):
                after = []
                for who in ["shell", "cryptor"]:
                    target = os.path.join(mine, f"{who}{mode:o}")
                    with open(target, "wb") as f:
                        f.write(b"old")
                    os.chmod(target, mode)
                    inode = os.stat(target).st_ino
                    if who == "shell":
                        code, _, err = as_nobody("sh", "-c", 'cat "$1" > "$2"', "sh", self.data,
                                                 target)
                    else:
                        code, _, err = as_nobody(CLI, "sha1", "-o", target, self.data)
                        self.assertEqual(read(target), self.line)
                    self.assertEqual((code, err), (0, ""))
                    st = os.stat(target)
                    self.assertEqual((st.st_ino, st.st_uid), (inode, 0))
                    after.append(st.st_mode & 0o7777)
                self.assertEqual(after[1], after[0])
                self.assertFalse(after[1] & stat.S_ISUID)

    def test_one_warning_for_an_unreadable_checksum_file(self):
        sums = self.write("sums", subprocess.run(["md5sum", self.data], capture_output=True,
                                                 check=True).stdout)
        os.chmod(sums, 0)
        theirs = as_nobody("md5sum", "-c", sums)
        ours = as_nobody(CLI, "md5", "-c", sums)
        self.assertEqual((ours[0], ours[1]), (2, b""))
        self.assertNotEqual(theirs[0], 0)
        self.assertEqual(ours[2].replace("cryptor: ", ""), theirs[2].replace("md5sum: ", ""))
        self.assertEqual(len(ours[2].splitlines()), 1)


class ShimRun(TempDir):
    """Runs the command with testing/cli_shim.c preloaded."""

    def setUp(self):
        super().setUp()
        self.data = self.write("data", b"the data")

    def shim(self, *args, fail="", secrets=()):
        shim = os.environ.get("CRYPTOR_CLI_SHIM")
        if not shim:
            self.skipTest("no shim in a sanitizer build")
        env = dict(os.environ, LD_PRELOAD=shim, CRYPTOR_SHIM_FAIL=fail,
                   CRYPTOR_SHIM_SECRETS=",".join(s.hex() for s in secrets))
        return run(*args, env=env)


class Faults(ShimRun):
    """Failures the command meets in the system: a full disk, a failed fsync
    or close (made by the test shim), out of memory."""

    def test_fsync_and_close_failures_are_errors(self):
        target = self.write("out", b"old")
        for fail, replaced in [("fsync-file", False), ("close-file", False), ("fsync-dir", True)]:
            for args in [["sha1"], ["encrypt", "--key", "k"], ["md5", "-c", "--status"]]:
                with self.subTest(fail=fail, args=args):
                    self.write("out", b"old")
                    src = self.data if args[0] != "md5" else self.write(
                        "sums", hashlib.md5(b"the data").hexdigest().encode() + b"  "
                        + self.data.encode() + b"\n")
                    code, out, err = self.shim(*args, "-o", target, src, fail=fail)
                    self.assertEqual(code, 2, err)
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn("Input/output error", err)
                    if replaced:
                        self.assertIn("its folder", err)
                    else:
                        self.assertEqual(read(target), b"old")
                    self.assertEqual([f for f in os.listdir(self.dir) if f.startswith(".")], [])
        # In place (a hard link), the same.
        os.link(target, self.path("link"))
        for fail in ["fsync-file", "close-file"]:
            code, _, err = self.shim("sha1", "-o", target, self.data, fail=fail)
            self.assertEqual(code, 2, err)
        self.assertEqual(self.shim("sha1", "-o", target, self.data)[0], 0)

    def test_open_ftruncate_and_readlink_failures_are_errors(self):
        # Each failure leaves the target as it was, creates nothing and
        # names the path it was given.
        os.mkdir(self.path("real"))
        target = self.path("real/target")
        link = self.path("link")
        os.symlink("real/target", link)
        fresh = self.path("fresh")
        shared = self.path("shared")
        for fail, given in [("open-write", target), ("open-write", fresh),
                            ("open-write", link), ("readlink", link), ("ftruncate", shared)]:
            for args in [["sha1"], ["decrypt", "--key", "k", "--lenient"]]:
                with self.subTest(fail=fail, given=os.path.basename(given), args=args[0]):
                    self.write("real/target", b"old")
                    self.write("shared", b"old")
                    if not os.path.exists(shared + ".link"):
                        os.link(shared, shared + ".link")  # written in place
                    src = self.data if args[0] == "sha1" else self.write(
                        "cipher", ok(self, "encrypt", "--key", "k", "--out", "raw", self.data))
                    before = sorted(os.listdir(self.dir))
                    code, out, err = self.shim(*args, "-o", given, src, fail=fail)
                    self.assertEqual((code, out), (2, b""))
                    self.assertEqual(err, f"cryptor: {given}: Input/output error\n")
                    self.assertEqual(read(target), b"old")
                    self.assertEqual(read(shared), b"old")
                    self.assertEqual(sorted(os.listdir(self.dir)), before)
                    self.assertEqual(os.listdir(self.path("real")), ["target"])

    def test_closed_standard_error_is_no_output_file(self):
        # With standard error closed the first file the command opens would
        # take descriptor 2, and every message would go into it: into the
        # target itself where it is written in place (a hard link).
        target = self.write("out", b"old")
        os.link(target, self.path("out.link"))
        missing = self.path("missing")
        for args, status in [(["sha256", self.data, missing], 2),
                             (["decrypt", "--key", "k", self.data], 1),
                             (["sha256", self.data], 0)]:
            for out in [target, self.path("fresh")]:
                with self.subTest(args=args[0], status=status, fresh=out != target):
                    with open(target, "wb") as f:
                        f.write(b"old")
                    p = subprocess.run([CLI, *args, "-o", out], capture_output=True,
                                       preexec_fn=lambda: os.close(2))
                    self.assertEqual((p.returncode, p.stdout), (status, b""))
                    expected = (hashlib.sha256(b"the data").hexdigest().encode() + b"  "
                                + self.data.encode() + b"\n")
                    if status:
                        self.assertEqual(read(target), b"old")
                        self.assertFalse(os.path.exists(self.path("fresh")))
                    else:
                        self.assertEqual(read(out), expected)
                    self.assertEqual([f for f in os.listdir(self.dir) if f.startswith(".")], [])
                    if os.path.exists(self.path("fresh")):
                        os.unlink(self.path("fresh"))

    def test_a_folder_as_the_output(self):
        folder = self.path("folder")
        os.mkdir(folder)
        os.symlink("folder", self.path("tofolder"))
        for given in [folder, folder + "/", self.path("tofolder"), self.path("none") + "/"]:
            with self.subTest(given=given):
                code, out, err = run("sha1", "-o", given, self.data)
                self.assertEqual((code, out), (2, b""))
                self.assertEqual(err, f"cryptor: {given}: Is a directory\n")
                self.assertEqual(os.listdir(folder), [])
                self.assertFalse(os.path.exists(self.path("none")))

    def test_a_full_disk_gives_one_message(self):
        files = [self.write(f"f{i}", bytes([i]) * 100) for i in range(5)]
        sums = self.write("sums", b"".join(hashlib.md5(read(f)).hexdigest().encode() + b"  "
                                           + f.encode() + b"\n" for f in files))
        for args in [["md5", *files], ["md5", "-c", sums], ["crc32", "-z", *files],
                     ["decrypt", "--key", "k", "--in", "hex"]]:
            with self.subTest(args=args[:2]):
                stdin = ok(self, "encrypt", "--key", "k", "--out", "hex", stdin=b"x" * 1000)
                with open("/dev/full", "wb") as full:
                    p = subprocess.run([CLI, *args], input=stdin, stdout=full,
                                       stderr=subprocess.PIPE)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stderr, b"cryptor: standard output: No space left on device\n")

    def test_out_of_memory_is_a_usage_error(self):
        if os.environ.get("CRYPTOR_CLI_SANITIZED"):
            self.skipTest("a sanitizer's shadow memory needs more than the limit")
        big = self.path("big")
        with open(big, "wb") as f:
            f.truncate(1 << 30)  # sparse; reserved in one piece before it is read
        limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
        for args in [["encrypt", "--key", "k", big], ["tea-encrypt", "--key", "k", big]]:
            with self.subTest(args=args[0]):
                p = subprocess.run([CLI, *args], capture_output=True, preexec_fn=limit)
                self.assertEqual((p.returncode, p.stdout, p.stderr),
                                 (2, b"", b"cryptor: out of memory\n"))

    def test_a_missing_folder_and_a_file_as_a_folder(self):
        # Each keeps its own message, not the temporary file's.
        target = self.path("data/x")
        code, out, err = run("sha1", "-o", target, self.data)
        self.assertEqual((code, err), (2, f"cryptor: {target}: Not a directory\n"))
        target = self.path("none/x")
        code, out, err = run("sha1", "-o", target, self.data)
        self.assertEqual(code, 2)
        self.assertTrue(err.startswith(f"cryptor: {target}: "), err)
        self.assertIn("No such file or directory", err)

    def test_a_file_in_the_root_folder(self):
        # The root folder of a chroot made here: the command, its libraries.
        if os.geteuid() != 0 or os.environ.get("CRYPTOR_CLI_SANITIZED"):
            self.skipTest("needs root, and a build whose runtime is its libraries")
        root = self.path("root")
        os.mkdir(root)
        libs = subprocess.run(["ldd", CLI], capture_output=True, text=True, check=True).stdout
        for path in [CLI] + [w for w in libs.split() if w.startswith("/")]:
            dest = root + os.path.realpath(path) if path != CLI else os.path.join(root, "cryptor")
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            shutil.copy(os.path.realpath(path), dest)
            if path != CLI and os.path.realpath(path) != path:
                os.makedirs(os.path.dirname(root + path), exist_ok=True)
                if not os.path.exists(root + path):
                    os.symlink(os.path.realpath(path), root + path)
        with open(os.path.join(root, "data"), "wb") as f:
            f.write(b"the data")
        p = subprocess.run(["chroot", root, "/cryptor", "sha1", "-o", "/x", "/data"],
                           capture_output=True)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(read(os.path.join(root, "x")),
                         hashlib.sha1(b"the data").hexdigest().encode() + b"  /data\n")
        self.assertEqual([f for f in os.listdir(root) if f.startswith(".")], [])


class Wipes(ShimRun):
    """Keys and plaintext are wiped before their memory goes back: the shim
    searches every freed block and returned mapping for their bytes."""

    def test_keys_and_plaintext_never_go_back_unwiped(self):
        key = bytes(RNG.choice(b"abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(24))
        plain = RNG.randbytes(5000)
        key_file = self.write("key", key)
        plain_file = self.write("plain", plain)
        cipher = self.write("cipher", ok(self, "encrypt", "--key-hex", key.hex(), plain_file))
        tea = self.write("tea", ok(self, "tea-encrypt", "--key-hex", key.hex(), plain_file))
        hex_plain = self.write("plain.hex", plain.hex().encode())
        # Records: the plaintext as one record that crosses the command's
        # first 64 KiB read, between others.
        others = [RNG.randbytes(RNG.randrange(1, 100)) for _ in range(1000)]
        records = others + [plain] + others[:10]
        hex_records = self.write("records.hex", b"".join(r.hex().encode() + b"\n"
                                                         for r in records))
        record_ciphers = self.write("records.b64", b"".join(
            base64.b64encode(xxtea_encrypt(frame(r + bytes(-len(r) % 4), len(r)), key))
            + b"\n" for r in records))
        linked = self.write("linked", b"old")
        os.link(linked, self.path("link"))
        fresh = self.path("fresh")
        # Slices from the middle: a string that is cleared keeps all but its
        # first byte.
        secrets = [key, plain[1000:1064], plain.hex().encode()[1000:1064],
                   base64.b64encode(plain)[1000:1064]]
        keys = [["--key-file", key_file], ["--key-hex", key.hex()], ["--key", key.decode()],
                ["--key=" + key.decode()], ["--key-hex=" + key.hex().upper()]]
        runs = []
        for k in keys:
            runs += [["decrypt", *k, "--out", "raw", cipher],
                     ["decrypt", *k, "--out", "hex", cipher],
                     ["decrypt", *k, "--out", "base64", "-o", fresh, cipher],
                     ["decrypt", *k, "--out", "raw", "-o", linked, cipher],
                     ["decrypt", *k, "--out", "hex", "-o", linked, cipher],
                     ["decrypt", *k, "--out", "base64", "-o", linked, cipher],
                     ["encrypt", *k, "--in", "hex", hex_plain],
                     ["encrypt", *k, "--lines", "--in", "hex", "--out", "hex", hex_records],
                     ["decrypt", *k, "--lines", "--in", "base64", "--out", "base64",
                      record_ciphers],
                     ["tea-decrypt", *k, "--out", "hex", tea],
                     ["tea-encrypt", *k, plain_file],
                     ["hmac", "--hash", "sha256", *k, plain_file],
                     ["password", *k]]
        for args in runs:
            with self.subTest(args=args):
                code, out, err = self.shim(*args, secrets=secrets)
                self.assertEqual((code, err), (0, ""))
        # A write that fails (a full device of our own) frees what it held.
        full = self.path("full")
        try:
            os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        except PermissionError:
            full = None
        for enc in ["raw", "hex", "base64"] if full else []:
            with self.subTest("full device", enc=enc):
                code, _, err = self.shim("decrypt", "--key-hex", key.hex(), "--out", enc, "-o",
                                         full, cipher, secrets=secrets)
                self.assertEqual(code, 2, err)
                self.assertIn("No space left", err)
        # The shim sees what the parser frees unwiped: a file name.
        name = self.write("a file name the parser copies", b"x")
        code, _, err = self.shim("sha1", name, secrets=[name.encode()])
        self.assertEqual(code, 86, err)
        self.assertIn("released unwiped", err)


class Messages(TempDir):
    """Every message in the command's own words, on one line: file names
    quoted as coreutils quotes them, the command's help named."""

    # str names are their UTF-8 bytes ("\xff" their Latin-1 byte); bytes
    # names are as they are: a UTF-16 surrogate's three bytes, which UTF-8
    # does not allow, and a cut 3-byte sequence.
    NAMES = ["plain", "a b", "a\nb", "it's", "\x01x", "é", "a\xffb", "a'\nb", "#x", "x#", "{",
             "~x", "x~", "'$x", "tab\there", "a:b", "x=y", "", "sp ace's", "x\u20acy", "\u20ac",
             "\u4e2d'\u6587", "bell\a", "\a", "\U0001f600", b"s\xed\xa0\x80", b"\xed\xbf\xbfx",
             b"cut\xe2\x82", b"\xe2\x82\xac\x07"]

    def test_file_names_as_coreutils_quotes_them(self):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        for name in self.NAMES:
            with self.subTest(name=name):
                path = (name if isinstance(name, bytes) else
                        name.encode("latin-1") if "\xff" in name else name.encode())
                theirs = subprocess.run([b"md5sum", path], cwd=self.dir, capture_output=True,
                                        env=env)
                ours = subprocess.run([os.fsencode(CLI), b"md5", path], cwd=self.dir,
                                      capture_output=True, env=env)
                self.assertEqual(ours.returncode, 2)
                self.assertEqual(ours.stderr.replace(b"cryptor: ", b""),
                                 theirs.stderr.replace(b"md5sum: ", b""))
                self.assertEqual(len(ours.stderr.splitlines()), 1)

    def test_exact_words_after_a_command(self):
        good = self.write("good", b"x")
        for args, message in [
            (["encrypt", "--key", "k", "--bogus"],
             "encrypt: unknown option '--bogus' (see 'cryptor encrypt --help')"),
            (["decrypt", "--key", "k", good, "more"],
             "decrypt: unexpected argument 'more' (see 'cryptor decrypt --help')"),
            (["encrypt", "--key", "a", "--key", "b"],
             "encrypt: give exactly one key option: --key, --key-hex, --key-file, --key-env or "
             "--default-key (see 'cryptor encrypt --help')"),
            (["encrypt", "--key-hex", "1", "--key=x"],
             "encrypt: give exactly one key option: --key, --key-hex, --key-file, --key-env or "
             "--default-key (see 'cryptor encrypt --help')"),
            (["hmac", "--key", "k", "--hash"],
             "hmac: the option --hash needs a value (see 'cryptor hmac --help')"),
            (["hmac", "--key", "k", good], "hmac: --hash is missing: give md5, sha1 or sha256 "
                                           "(see 'cryptor hmac --help')"),
            (["decrypt", "--key", "k", "--in", "octal"],
             "decrypt: --in octal: give raw, hex or base64 (see 'cryptor decrypt --help')"),
            (["sha1", "--tag=maybe", good], "'--tag=maybe': the flag --tag is true or false "
                                            "(yes, no, on, off, 1, 0) (see 'cryptor sha1 --help')"),
            (["md5", "--tag", "-t", good],
             "md5: --tag does not support --text mode (see 'cryptor md5 --help')"),
            (["frobnicate"], "unknown command 'frobnicate' (see 'cryptor --help')"),
            (["--bogus"], "unknown option '--bogus' (see 'cryptor --help')"),
        ]:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out, err), (2, b"", f"cryptor: {message}\n"))

    def test_no_words_of_the_parser_library(self):
        phrases = ["At Most", "required but received", "following argument", "not in {",
                   "Run with --help", "could not be converted", "is required", "Excludes",
                   "Requires"]
        good = self.write("good", b"x")
        for args in [["encrypt", "--key", "a", "--key", "b", good], ["encrypt", "--key"],
                     ["hmac", good], ["sha1", "--out", "octal", good], ["decrypt", "-o"],
                     ["encrypt", "--key", "k", "-x"], ["md5", "-c", "-b", good],
                     ["sha256", "--quiet=2", good], ["crc32", good, "--check=off", "--quiet"]]:
            with self.subTest(args=args):
                code, _, err = run(*args)
                self.assertEqual(code, 2)
                self.assertEqual(len(err.splitlines()), 1, err)
                for phrase in phrases:
                    self.assertNotIn(phrase, err)

    def test_flag_false_is_off_and_true_is_on(self):
        data = self.write("data", b"the data")
        sums = self.write("sums", hashlib.md5(b"the data").hexdigest().encode() + b"  "
                          + data.encode() + b"\n")
        cipher = ok(self, "encrypt", "--key", "k", data)
        for flag, base, stdin in [
            ("--default-key", ["password", "--key", "k"], b""),
            ("--lenient", ["decrypt", "--key", "k"], cipher),
            ("--tag", ["md5", data], b""),
            ("--binary", ["md5", data], b""),
            ("--zero", ["sha1", data], b""),
            ("--check", ["md5", sums], b""),
            ("--quiet", ["md5", "-c", sums], b""),
            ("--status", ["md5", "-c", sums], b""),
            ("--warn", ["md5", "-c", sums], b""),
            ("--strict", ["md5", "-c", sums], b""),
            ("--ignore-missing", ["md5", "-c", sums], b""),
        ]:
            with self.subTest(flag=flag):
                off = run(*base, stdin=stdin)
                on = run(*base, flag, stdin=stdin)
                for value in ["false", "no", "off", "0"]:
                    self.assertEqual(run(*base, f"{flag}={value}", stdin=stdin), off)
                    # The last use decides.
                    self.assertEqual(run(*base, flag, f"{flag}={value}", stdin=stdin), off)
                for value in ["true", "yes", "on", "1"]:
                    self.assertEqual(run(*base, f"{flag}={value}", stdin=stdin), on)
        self.assertNotEqual(run("md5", data)[1], run("md5", "--tag", data)[1])

    def test_key_file_ending_with_a_newline_warns(self):
        for content, warns in [(b"secret\n", True), (b"secret", False), (b"\n", True),
                               (b"se\ncret", False)]:
            with self.subTest(content=content):
                key = self.write("key", content)
                p = subprocess.run([CLI, "encrypt", "--key-file", key, "--out", "hex"],
                                   input=b"data", capture_output=True)
                self.assertEqual(p.returncode, 0)
                # The bytes stay the key.
                self.assertEqual(p.stdout, ok(self, "encrypt", "--key-hex", content.hex(),
                                              "--out", "hex", stdin=b"data"))
                err = p.stderr.decode()
                if warns:
                    self.assertEqual(len(err.splitlines()), 1, err)
                    for word in ["--key-file", key, "newline", "printf", "tr -d '\\n'"]:
                        self.assertIn(word, err)
                else:
                    self.assertEqual(err, "")


class Coreutils(TempDir):
    """-b, -t, -z and the check lines, against md5sum, sha1sum and sha256sum."""

    def setUp(self):
        super().setUp()
        self.names = ["plain", "back\\slash", "new\nline", "c\rr", "sp ace"]
        for i, name in enumerate(self.names):
            self.write(name, RNG.randbytes(i * 300))

    def both(self, tool, name, *args):
        theirs = subprocess.run([tool, *args], cwd=self.dir, capture_output=True)
        ours = subprocess.run([CLI, name, *args], cwd=self.dir, capture_output=True)
        return theirs, ours

    def test_binary_text_and_zero(self):
        for name, tool, _ in TOOLS:
            for flags in [["-b"], ["--binary"], ["-t"], ["--text"], ["-z"], ["--zero"],
                          ["-b", "-t"], ["-t", "-b"], ["-z", "-b"], ["--tag", "-b"],
                          ["--tag", "-z"], ["--tag", "-t"], ["-b", "--tag", "-t"],
                          ["-t", "-b", "--tag"], ["-c", "-b"], ["-c", "-t"], ["-c", "-z"]]:
                with self.subTest(name, flags=flags):
                    theirs, ours = self.both(tool, name, *flags, *self.names)
                    self.assertEqual(ours.stdout, theirs.stdout)
                    self.assertEqual(ours.returncode == 0, theirs.returncode == 0, ours.stderr)
                    if theirs.returncode:
                        self.assertEqual(ours.returncode, 2)
                        # coreutils adds a second line pointing at --help.
                        self.assertEqual(ours.stderr.split(b": ", 2)[-1].split(b" (see")[0],
                                         theirs.stderr.split(b"\n")[0].split(b": ", 1)[-1])

    def test_more_check_lines(self):
        for name, tool, tag in TOOLS:
            plain = subprocess.run([tool, *self.names], cwd=self.dir, capture_output=True,
                                   check=True).stdout
            first = plain.splitlines()[0]
            digest = first.split()[0]
            t = tag.encode()
            sums = {
                "tag, blanks around =": t + b" (plain)  =  " + digest + b"\n",
                "tag, no blanks": t + b"(plain)=" + digest + b"\n",
                "tag, blank before the colon": t + b" (plain) : " + digest + b"\n",
                "tag, blank after (": t + b" ( plain) = " + digest + b"\n",
                "one space then two": digest + b" plain\n" + first + b"\n",
                "two spaces then one": first + b"\n" + digest + b" plain\n",
                "tab after the digest": digest + b"\tplain\n",
                "leading blanks": b"  \t" + first + b"\n",
                "tag, = for the name": t + b" (= " + digest + b"\n",
                "tag, no closing (": t + b" (plain = " + digest + b"\n",
                "tag, nothing after =": t + b" (plain) =\n",
            }
            for case, text in sums.items():
                self.write("sums", text)
                for flags in [[], ["--warn"], ["--strict"]]:
                    with self.subTest(name, case=case, flags=flags):
                        theirs, ours = self.both(tool, name, "-c", *flags, "sums")
                        self.assertEqual((ours.returncode, ours.stdout),
                                         (theirs.returncode, theirs.stdout))
                        self.assertEqual(ours.stderr.replace(b"cryptor: ", b""),
                                         theirs.stderr.replace(tool.encode() + b": ", b""))

    def test_a_nul_byte_is_improperly_formatted_in_both_forms(self):
        # "a" exists, so a name cut at its NUL byte would check.
        self.write("a", b"")
        for name, tool, tag in TOOLS:
            digest = subprocess.run([tool, "a"], cwd=self.dir, capture_output=True,
                                    check=True).stdout.split()[0]
            for case, line in [("plain", digest + b"  a\0b\n"),
                               ("tagged", tag.encode() + b" (a\0b) = " + digest + b"\n"),
                               ("escaped", b"\\" + digest + b"  a\0b\n"),
                               ("tagged, escaped", b"\\" + tag.encode() + b" (a\0b) = " + digest
                                + b"\n")]:
                with self.subTest(name, case=case):
                    self.write("sums", line)
                    code, out, err = run(name, "-c", "--warn", self.path("sums"))
                    self.assertEqual((code, out), (1, b""))
                    self.assertEqual(err.splitlines(), [
                        f"cryptor: {self.path('sums')}: 1: improperly formatted {tag} checksum line",
                        f"cryptor: {self.path('sums')}: no properly formatted checksum lines found"])

    def test_check_report_goes_to_the_output_file(self):
        f = self.path("plain")
        good = subprocess.run(["md5sum", f], capture_output=True, check=True).stdout
        bad = b"0" * 32 + b"  " + f.encode() + b"\n"
        report = self.write("report", b"old")
        for sums, status, text in [(good, 0, f.encode() + b": OK\n"),
                                   (good + bad, 1, f.encode() + b": OK\n" + f.encode()
                                    + b": FAILED\n")]:
            with self.subTest(status=status):
                code, out, err = run("md5", "-c", "-o", report, self.write("sums", sums))
                self.assertEqual((code, out), (status, b""))
                self.assertEqual(read(report), text)
        # A checksum file that cannot be read leaves the report as it was.
        self.write("report", b"old")
        code, _, _ = run("md5", "-c", "-o", report, self.path("missing"))
        self.assertEqual(code, 2)
        self.assertEqual(read(report), b"old")


class Codecs(TempDir):
    """Hex and base64 input at their edges, through the command."""

    def test_odd_hex_and_bad_key_hex(self):
        for text in [b"abc", b"ab c\n", b"a", b"00 1"]:
            with self.subTest(text=text):
                code, out, err = run("encrypt", "--key", "k", "--in", "hex", stdin=text)
                self.assertEqual((code, out), (2, b""))
                self.assertIn("odd number of hex digits", err)
        for key in ["abc", "a", "0 1 2"]:
            with self.subTest(key=key):
                code, out, err = run("password", "--key-hex", key)
                self.assertEqual((code, out), (2, b""))
                self.assertIn("--key-hex", err)
                self.assertIn("odd number", err)

    def test_unpadded_base64_of_every_length(self):
        for n in range(0, 13):
            with self.subTest(n=n):
                data = RNG.randbytes(n)
                text = base64.b64encode(data).rstrip(b"=")
                cipher = ok(self, "encrypt", "--key", "k", "--in", "base64", "--out", "base64",
                            stdin=text)
                self.assertEqual(ok(self, "decrypt", "--key", "k", "--in", "base64", "--out",
                                    "raw", stdin=cipher.rstrip(b"=\n")), data)

    def test_long_text_with_strays_at_every_place(self):
        # The decoders read blocks; a stray anywhere in a block is still
        # found at its line and column, and whitespace anywhere is skipped.
        data = RNG.randbytes(300)
        for enc, text in [("hex", data.hex().encode()), ("base64", base64.b64encode(data))]:
            wrapped = b"\n".join(text[i:i + 37] for i in range(0, len(text), 37)) + b"\n"
            self.assertEqual(ok(self, "encrypt", "--key", "k", "--in", enc, "--out", "hex",
                                stdin=wrapped), ok(self, "encrypt", "--key", "k", "--out", "hex",
                                                   stdin=data))
            for at in list(range(0, 40)) + [len(text) - 1]:
                with self.subTest(enc, at=at):
                    bad = text[:at] + b"!" + text[at + 1:]
                    code, _, err = run("encrypt", "--key", "k", "--in", enc, stdin=bad)
                    self.assertEqual(code, 2)
                    self.assertIn(f"'!' at line 1, column {at + 1}", err)
                    bad = wrapped[:at + 38] + b"!" + wrapped[at + 39:]
                    if at < 37:
                        code, _, err = run("encrypt", "--key", "k", "--in", enc, stdin=bad)
                        self.assertEqual(code, 2)
                        self.assertIn(f"'!' at line 2, column {at + 1}", err)


    def test_runs_of_sixteen_and_bytes_over_0x7f_in_a_block(self):
        # The decoders read 16 characters a block: a run of 16 whitespace
        # characters is a whole block of nothing, and a byte with its top
        # bit set (0xff, 0x80) is no character of a block's table.
        data = RNG.randbytes(96)
        for enc, text in [("hex", data.hex().encode()), ("base64", base64.b64encode(data))]:
            for run_ in [b" " * 16, b"\n" * 16, b"\t \r\n" * 4, b" " * 15, b" " * 17,
                         b" " * 32]:
                for at in [0, 1, 15, 16, 17, 32]:
                    with self.subTest(enc, run=run_, at=at):
                        spaced = text[:at] + run_ + text[at:]
                        self.assertEqual(ok(self, "encrypt", "--key", "k", "--in", enc, "--out",
                                            "raw", stdin=spaced), ok(self, "encrypt", "--key",
                                                                     "k", "--out", "raw",
                                                                     stdin=data))
            for byte in [0xFF, 0x80, 0xC3]:
                for at in [0, 3, 15, 16, 31, 47]:
                    with self.subTest(enc, byte=hex(byte), at=at):
                        bad = text[:at] + bytes([byte]) + text[at + 1:]
                        code, out, err = run("encrypt", "--key", "k", "--in", enc, stdin=bad)
                        self.assertEqual((code, out), (2, b""))
                        self.assertIn(f"byte 0x{byte:02x} at line 1, column {at + 1}", err)
                        # The same 16 strays in a row are named at the first.
                        code, _, err = run("encrypt", "--key", "k", "--in", enc,
                                           stdin=text[:at] + b"!" * 16 + text[at:])
                        self.assertEqual(code, 2)
                        self.assertIn(f"'!' at line 1, column {at + 1}", err)


class Large(TempDir):
    """A sparse file over 2^31 bytes, streamed: host build only."""

    def test_a_pipe_is_refused_past_the_limit(self):
        # A pipe has no size to refuse it by: the count of what was read
        # stops it, one read past 2^31 - 8 bytes.
        p = subprocess.Popen([CLI, "encrypt", "--key", "k", "--out", "raw"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        sent = 0

        def feed():
            nonlocal sent
            chunk = bytes(1 << 20)
            try:
                while sent < (1 << 31) + (1 << 20):
                    p.stdin.write(chunk)
                    sent += len(chunk)
                p.stdin.close()
            except BrokenPipeError:
                pass

        writer = threading.Thread(target=feed)
        writer.start()
        out = p.stdout.read()
        err = p.stderr.read()
        p.wait()
        writer.join()
        self.assertEqual((p.returncode, out), (2, b""))
        self.assertEqual(err, b"cryptor: standard input: input is over 2147483640 bytes, the "
                              b"most encrypt takes\n")
        self.assertGreaterEqual(sent, 2147483640)

    def test_sha256_of_a_file_over_2_gib(self):
        f = self.path("sparse")
        with open(f, "wb") as out:
            out.truncate((1 << 31) + 4097)
            out.seek(1 << 31)
            out.write(b"the end is not zero")
        # Both hash at once: about 20 s for the command, 10 s for sha256sum.
        sha256sum = subprocess.Popen(["sha256sum", f], stdout=subprocess.PIPE)
        ours = ok(self, "sha256", f)
        theirs, _ = sha256sum.communicate()
        self.assertEqual(sha256sum.returncode, 0)
        self.assertEqual(ours, theirs)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
