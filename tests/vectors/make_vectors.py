#!/usr/bin/env python3
"""Writes vectors.json, the conformance vectors that every binding's tests read.

The values are worked out here from the formats as they are described, with
nothing of the library's code: the cryptor's key derivation (the key bytes
padded with zeros to 16, their MD5 above 16), XXTEA (the published corrected
Block TEA, 6 + 52 / n rounds, little-endian words), the single-word mixing of
a 4-byte frame, the length trailer; and the 16-cycle big-endian TEA with its
chained framed format. Python's standard library only; hashlib's MD5 is the
only borrowed piece. The inputs come from a fixed seed, so every run writes
the same file.

    make_vectors.py            rewrite vectors.json beside this script
    make_vectors.py --check    exit 1 when vectors.json differs from what
                               this script writes

Sections of the file (all byte strings in lower-case hex):
  encrypt             cryptor_encrypt: key_hex, plain_hex -> cipher_hex
  decrypt             key_hex, cipher_hex -> "lenient", what cryptor_decrypt
                      gives (trailer L within 0..R, R = length - 4; bytes
                      beyond L ignored), and "strict", what the strict decrypt
                      gives (only frames encrypt writes: R - 3 <= L <= R, L = 0
                      for 4 bytes, zeros from L to R - 1); null when refused
  make_password       key_hex -> the first min(key length, 16) bytes of the
                      derived key
  tea_framed_decrypt  key_hex, cipher_hex -> plain_hex, null when refused
key_hex null stands for the build's default key (a null key array in Java);
default_key_hex holds the factory value.
"""

import hashlib
import json
import random
import struct
import sys
from pathlib import Path

M = 0xFFFFFFFF
DELTA = 0x9E3779B9
DEFAULT_KEY = b"KQW!~+=!+~ZUVZ)?-P]{]"
SEED = 20270102
OUT = Path(__file__).resolve().with_name("vectors.json")


# --- the cryptor -------------------------------------------------------------


def cipher_key(key):
    """The 16-byte cipher key: key bytes padded to 16, or their MD5 above 16."""
    key = DEFAULT_KEY if key is None else key
    if len(key) > 16:
        return hashlib.md5(key).digest()
    return key + bytes(16 - len(key))


def make_password(key):
    key_len = len(DEFAULT_KEY if key is None else key)
    return cipher_key(key)[: min(key_len, 16)]


def key_words(key):
    return list(struct.unpack("<4I", cipher_key(key)))


def rot16(x):
    return ((x << 16) | (x >> 16)) & M


def mix_one_word(x, k):
    for i in range(4):
        x = ((k[i] ^ DELTA) + (rot16(x) ^ DELTA)) & M
    return x


def unmix_one_word(x, k):
    for i in (3, 2, 1, 0):
        x = rot16((x - (k[i] ^ DELTA)) & M) ^ 0x79B99E37
    return x


def mx(s, y, z, p, e, k):
    return ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((s ^ y) + (k[(p & 3) ^ e] ^ z))) & M


def xxtea_encrypt_words(v, k):
    n = len(v)
    s, z = 0, v[n - 1]
    for _ in range(6 + 52 // n):
        s = (s + DELTA) & M
        e = (s >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            v[p] = (v[p] + mx(s, y, z, p, e, k)) & M
            z = v[p]


def xxtea_decrypt_words(v, k):
    n = len(v)
    q = 6 + 52 // n
    s, y = (q * DELTA) & M, v[0]
    for _ in range(q):
        e = (s >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[p - 1]  # v[-1] is v[n - 1] for p = 0
            v[p] = (v[p] - mx(s, y, z, p, e, k)) & M
            y = v[p]
        s = (s - DELTA) & M


def encrypt_frame(frame, key):
    """Encrypts a whole frame (a multiple of 4 bytes), trailer included."""
    assert len(frame) % 4 == 0 and frame
    v = list(struct.unpack("<%dI" % (len(frame) // 4), frame))
    k = key_words(key)
    if len(v) == 1:
        v[0] = mix_one_word(v[0], k)
    else:
        xxtea_encrypt_words(v, k)
    return struct.pack("<%dI" % len(v), *v)


def decrypt_frame(cipher, key):
    v = list(struct.unpack("<%dI" % (len(cipher) // 4), cipher))
    k = key_words(key)
    if len(v) == 1:
        v[0] = unmix_one_word(v[0], k)
    else:
        xxtea_decrypt_words(v, k)
    return struct.pack("<%dI" % len(v), *v)


def frame_of(plain, trailer=None):
    """The frame encrypt writes: plaintext, zeros to a multiple of 4, trailer."""
    r = (len(plain) + 3) & ~3
    body = plain + bytes(r - len(plain))
    return body + struct.pack("<i", len(plain) if trailer is None else trailer)


def cryptor_encrypt(plain, key):
    return encrypt_frame(frame_of(plain), key)


def decrypt_lenient(cipher, key):
    if not cipher or len(cipher) % 4:
        return None
    frame = decrypt_frame(cipher, key)
    r = len(frame) - 4
    (trailer,) = struct.unpack("<i", frame[r:])
    if trailer < 0 or trailer > r:
        return None
    return frame[:trailer]


def decrypt_strict(cipher, key):
    if not cipher or len(cipher) % 4:
        return None
    frame = decrypt_frame(cipher, key)
    r = len(frame) - 4
    (trailer,) = struct.unpack("<i", frame[r:])
    low = 0 if r == 0 else r - 3
    if trailer < low or trailer > r or any(frame[trailer:r]):
        return None
    return frame[:trailer]


# --- TEA and its framed format -----------------------------------------------


def tea_key(key):
    key = key[:16] + bytes(max(0, 16 - len(key)))
    return struct.unpack(">4I", key)


def tea_encrypt_block(block, k, cycles=16):
    left, right = struct.unpack(">2I", block)
    s = 0
    for _ in range(cycles):
        s = (s + DELTA) & M
        left = (left + ((((right << 4) + k[0]) ^ (right + s) ^ ((right >> 5) + k[1])) & M)) & M
        right = (right + ((((left << 4) + k[2]) ^ (left + s) ^ ((left >> 5) + k[3])) & M)) & M
    return struct.pack(">2I", left, right)


def tea_decrypt_block(block, k):
    left, right = struct.unpack(">2I", block)
    s = (16 * DELTA) & M
    for _ in range(16):
        right = (right - ((((left << 4) + k[2]) ^ (left + s) ^ ((left >> 5) + k[3])) & M)) & M
        left = (left - ((((right << 4) + k[0]) ^ (right + s) ^ ((right >> 5) + k[1])) & M)) & M
        s = (s - DELTA) & M
    return struct.pack(">2I", left, right)


def xor8(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def tea_chain_encrypt(stream, key):
    """C(i) = E(P(i) ^ C(i-1)) ^ X(i-1), with X(i) = P(i) ^ C(i-1)."""
    assert len(stream) % 8 == 0
    k = tea_key(key)
    prev_c, prev_x, out = bytes(8), bytes(8), b""
    for i in range(0, len(stream), 8):
        x = xor8(stream[i : i + 8], prev_c)
        c = xor8(tea_encrypt_block(x, k), prev_x)
        out += c
        prev_c, prev_x = c, x
    return out


def tea_chain_decrypt(cipher, key):
    k = tea_key(key)
    prev_c, prev_x, out = bytes(8), bytes(8), b""
    for i in range(0, len(cipher), 8):
        c = cipher[i : i + 8]
        x = tea_decrypt_block(xor8(c, prev_x), k)
        out += xor8(x, prev_c)
        prev_c, prev_x = c, x
    return out


class Lcg:
    """The fill generator: state * 214013 + 2531011, bits 16..30 drawn."""

    def __init__(self, seed):
        self.state = seed & M

    def draw(self):
        self.state = (self.state * 214013 + 2531011) & M
        return (self.state >> 16) & 0x7FFF


def tea_pad(n):
    r = (n + 10) % 8
    return 0 if r == 0 else 8 - r


def tea_stream(body, seed, pad=None, tail=bytes(7)):
    """header, pad fill bytes, 2 salt bytes, body, tail: drawn as encrypt draws."""
    pad = tea_pad(len(body)) if pad is None else pad
    g = Lcg(seed)
    header = (g.draw() & 0xF8) | pad
    fill = bytes(g.draw() & 0xFF for _ in range(pad))
    salt = bytes(g.draw() & 0xFF for _ in range(2))
    return bytes([header]) + fill + salt + body + tail


def tea_framed_decrypt(cipher, key):
    """The plaintext, or None for a bad length, a bad pad or a failed tail."""
    if len(cipher) % 8 or len(cipher) < 16:
        return None
    stream = tea_chain_decrypt(cipher, key)
    pad = stream[0] & 7
    plain_len = len(cipher) - pad - 10
    if plain_len < 0:
        return None
    start = 3 + pad
    if any(stream[start + plain_len :]):
        return None
    return stream[start : start + plain_len]


# --- the cases ---------------------------------------------------------------


def h(b):
    return None if b is None else b.hex()


def self_check():
    # TEA: the published 32-cycle cipher, all-zero key and block.
    assert tea_encrypt_block(bytes(8), (0, 0, 0, 0), cycles=32).hex() == "41ea3a0a94baa940"
    # The frame of "abcde" as described: 61..65, three zeros, trailer 5.
    assert frame_of(b"abcde").hex() == "616263646500000005000000"
    rng = random.Random(1)
    for n in (1, 2, 3, 5, 13, 53, 60):
        v = [rng.getrandbits(32) for _ in range(n)]
        k = [rng.getrandbits(32) for _ in range(4)]
        w = list(v)
        if n == 1:
            w[0] = unmix_one_word(mix_one_word(w[0], k), k)
        else:
            xxtea_encrypt_words(w, k)
            assert w != v
            xxtea_decrypt_words(w, k)
        assert w == v
    block = bytes(range(8))
    assert tea_decrypt_block(tea_encrypt_block(block, tea_key(b"k")), tea_key(b"k")) == block


def build():
    rng = random.Random(SEED)
    rand = rng.randbytes

    def nonzero(n):
        return bytes(rng.randrange(1, 256) for _ in range(n))

    def label(key_name):
        return f"{key_name}-byte key" if key_name.isdigit() else f"{key_name} key"

    keys = {
        "null": None,
        "empty": b"",
        "1": rand(1),
        "15": rand(15),
        "16": rand(16),
        "17": rand(17),
        "21": rand(21),
        "64": rand(64),
    }

    encrypt = []

    def add_encrypt(name, key_name, plain):
        key = keys[key_name]
        encrypt.append(
            {
                "name": name,
                "key_hex": h(key),
                "plain_hex": plain.hex(),
                "cipher_hex": cryptor_encrypt(plain, key).hex(),
            }
        )

    add_encrypt("abcde, default key", "null", b"abcde")
    for n in list(range(21)) + [64, 65, 204, 205, 300]:
        add_encrypt(f"{n} bytes, 16-byte key", "16", rand(n))
    for n in list(range(21)) + [64, 65]:
        add_encrypt(f"{n} bytes, 17-byte key", "17", rand(n))
    for key_name in ("null", "empty", "1", "15", "21", "64"):
        for n in (0, 1, 4, 5, 13, 64):
            add_encrypt(f"{n} bytes, {label(key_name)}", key_name, rand(n))

    decrypt = []

    def add_decrypt(name, key_name, cipher):
        key = keys[key_name]
        decrypt.append(
            {
                "name": name,
                "key_hex": h(key),
                "cipher_hex": cipher.hex(),
                "lenient": h(decrypt_lenient(cipher, key)),
                "strict": h(decrypt_strict(cipher, key)),
            }
        )

    # What encrypt writes: accepted by both.
    for key_name, n in (("16", 0), ("16", 1), ("16", 3), ("16", 4), ("16", 5), ("17", 8),
                        ("17", 12), ("21", 13), ("null", 0), ("null", 7), ("empty", 2),
                        ("64", 100)):
        add_decrypt(f"encrypted {n} bytes, {label(key_name)}", key_name,
                    cryptor_encrypt(rand(n), keys[key_name]))
    # Lengths that are not whole words: refused before anything is decrypted.
    good = cryptor_encrypt(rand(9), keys["16"])
    for n in (1, 2, 3, 5, 7, 15, 17):
        add_decrypt(f"{n}-byte ciphertext", "16", (good + rand(4))[:n])
    # 4 bytes: only the trailer 0 is a frame.
    for trailer in (1, 4, -1):
        add_decrypt(f"4-byte frame with trailer {trailer}", "16",
                    encrypt_frame(struct.pack("<i", trailer), keys["16"]))
    # Every trailer from R - 7 to R + 1, over frames whose bytes beyond the
    # trailer's length are random and over frames where they are zero.
    for key_name, r in (("16", 8), ("17", 16), ("1", 64)):
        body = nonzero(r)
        for trailer in range(r - 7, r + 2):
            for zeros in (False, True):
                b = body
                if zeros and 0 <= trailer < r:
                    b = body[:trailer] + bytes(r - trailer)
                elif zeros:
                    continue
                what = "zeros" if zeros else "random bytes"
                add_decrypt(f"R {r}, trailer {trailer}, {what} after it", key_name,
                            encrypt_frame(b + struct.pack("<i", trailer), keys[key_name]))
    add_decrypt("R 4, trailer 0, random bytes after it", "16",
                encrypt_frame(nonzero(4) + struct.pack("<i", 0), keys["16"]))
    for trailer in (-(2**31), 2**31 - 1, 0x10000):
        add_decrypt(f"R 12, trailer {trailer}", "16",
                    encrypt_frame(nonzero(12) + struct.pack("<i", trailer), keys["16"]))
    # A non-zero byte at each padding position of a canonical trailer.
    for plain_len in (1, 2, 3, 13, 14, 15):
        r = (plain_len + 3) & ~3
        for pos in range(plain_len, r):
            frame = bytearray(frame_of(rand(plain_len)))
            frame[pos] = rng.randrange(1, 256)
            add_decrypt(f"{plain_len} bytes, padding byte {pos} not zero", "15",
                        encrypt_frame(bytes(frame), keys["15"]))
    # A wrong key: the trailer comes out at random, so almost surely refused;
    # the verdicts are worked out, not assumed.
    for key_name, other, n in (("16", "17", 5), ("17", "16", 40), ("null", "21", 3),
                               ("15", "empty", 0)):
        add_decrypt(f"{n} bytes under the {label(key_name)}, decrypted under the {label(other)}",
                    other, cryptor_encrypt(rand(n), keys[key_name]))

    passwords = [
        {"name": label(key_name), "key_hex": h(key), "password_hex": make_password(key).hex()}
        for key_name, key in keys.items()
    ]
    passwords.append({"name": "3-byte key", "key_hex": "616263", "password_hex": "616263"})

    tea = []

    def add_tea(name, key, cipher, expect=None):
        plain = tea_framed_decrypt(cipher, key)
        if expect is not None:
            assert (plain is not None) == expect, name
        tea.append({"name": name, "key_hex": key.hex(), "cipher_hex": cipher.hex(),
                    "plain_hex": h(plain)})

    tea_keys = {"3": rand(3), "16": rand(16), "20": rand(20), "empty": b""}
    # Lengths 0 to 8 take every pad from 0 to 7.
    for n, key_name in ((0, "16"), (1, "16"), (2, "3"), (3, "16"), (4, "20"), (5, "16"),
                        (6, "16"), (7, "empty"), (8, "16"), (14, "16"), (15, "3"), (100, "20"),
                        (257, "16")):
        body = rand(n)
        stream = tea_stream(body, rng.getrandbits(32))
        add_tea(f"{n} bytes, pad {stream[0] & 7}, {label(key_name)}", tea_keys[key_name],
                tea_chain_encrypt(stream, tea_keys[key_name]), expect=True)
    # Only the first 16 key bytes count.
    key = tea_keys["20"]
    stream = tea_stream(rand(9), rng.getrandbits(32))
    add_tea("9 bytes under the first 16 bytes of a 20-byte key", key[:16] + nonzero(4),
            tea_chain_encrypt(stream, key), expect=True)
    # Refused: lengths.
    good = tea_chain_encrypt(tea_stream(rand(20), rng.getrandbits(32)), tea_keys["16"])
    for n in (0, 8, 17, 23, 31):
        add_tea(f"{n}-byte ciphertext", tea_keys["16"], good[:n], expect=False)
    # Refused: a 16-byte ciphertext whose header says pad 7 (plain_len -1).
    stream = tea_stream(b"", rng.getrandbits(32), pad=7, tail=b"")[:16]
    stream += bytes(16 - len(stream))
    add_tea("16 bytes, header pad 7", tea_keys["16"], tea_chain_encrypt(stream, tea_keys["16"]),
            expect=False)
    # Refused: a non-zero byte at each position of the tail.
    body = rand(12)
    for pos in range(7):
        tail = bytearray(7)
        tail[pos] = rng.randrange(1, 256)
        stream = tea_stream(body, rng.getrandbits(32), tail=bytes(tail))
        add_tea(f"12 bytes, tail byte {pos} not zero", tea_keys["16"],
                tea_chain_encrypt(stream, tea_keys["16"]), expect=False)
    # Refused: the last ciphertext byte changed, and a wrong key.
    cipher = bytearray(good)
    cipher[-1] ^= 0x01
    add_tea("20 bytes, last ciphertext bit changed", tea_keys["16"], bytes(cipher), expect=False)
    add_tea("20 bytes, wrong key", tea_keys["3"], good, expect=False)
    # A header whose upper bits are set and a pad of 0 (6 bytes): accepted.
    stream = bytes([0xF8]) + rand(2) + rand(6) + bytes(7)
    add_tea("6 bytes, header 0xf8", tea_keys["16"], tea_chain_encrypt(stream, tea_keys["16"]),
            expect=True)

    return {
        "comment": (
            "Conformance vectors of the cryptor format (encrypt, decrypt lenient and strict, "
            "make password) and of the TEA framed format (decrypt), written by "
            "tests/vectors/make_vectors.py from the formats' descriptions with Python's "
            "standard library alone (fixed seed %d); key_hex null is the build's default key. "
            "Regenerate with: python3 tests/vectors/make_vectors.py" % SEED
        ),
        "default_key_hex": DEFAULT_KEY.hex(),
        "encrypt": encrypt,
        "decrypt": decrypt,
        "make_password": passwords,
        "tea_framed_decrypt": tea,
    }


def main():
    self_check()
    text = json.dumps(build(), indent=1) + "\n"
    if sys.argv[1:] == ["--check"]:
        if OUT.read_text() != text:
            print(f"{OUT} is not what make_vectors.py writes: regenerate it")
            return 1
        print(f"{OUT} is up to date")
        return 0
    OUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
