#!/usr/bin/env python3
"""Writes the committed seed corpora in fuzz/corpus/<target>/.

Each target splits its input with libFuzzer's FuzzedDataProvider, which takes
byte strings from the front of the input and the control integers from the
back, one byte per value of up to 256 choices (the first byte taken is the
last of the input, and the high byte of a 16-bit value comes first). A seed
is therefore its byte strings followed by its control bytes reversed. The
seeds cover the edge lengths and every mode of each target; the ciphertext
seeds of the decrypt target include the README's demo message and frames
from the public XXTEA library's vectors in cryptor/testdata.

Run it from anywhere; it replaces the seed folders.
"""

import hashlib
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

DEFAULT_KEY = b"KQW!~+=!+~ZUVZ)?-P]{]"
# The README's demo: "Hello from libcryptor!" under the factory default key.
DEMO_CIPHER = bytes.fromhex("f6cb8ba31c389d14c24c7beb645c38c85c2224048a9b10e83e346971")

LENGTHS = [0, 1, 3, 4, 5, 7, 8, 15, 16, 17, 39, 40]
HASH_LENGTHS = [0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 200, 1000]
KEYS = [b"", b"k", b"0123456789abcdef", b"0123456789abcdefg", DEFAULT_KEY]


def text(n):
    """n bytes of readable, non-repeating text."""
    return bytes((i * 7 + 33) % 94 + 33 for i in range(n))


def seed(controls, *strings):
    """A seed: the strings, then the control bytes in reverse order."""
    return b"".join(strings) + bytes(reversed([c & 0xFF for c in controls]))


def u16(v):
    return [v >> 8, v & 0xFF]


def key_controls(key, kind=2):
    """take_key's bytes: kind 0 null, 1 negative length, else plain."""
    return [kind, len(key)]


def xxtea_frames():
    """(key, ciphertext) of the 'frame' vectors with keys of 40 bytes or less."""
    path = os.path.join(ROOT, "cryptor", "testdata", "xxtea_vectors.txt")
    frames = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 4 or parts[0] != "frame":
                continue
            key = b"" if parts[1] == "-" else bytes.fromhex(parts[1])
            if len(key) <= 40 and len(parts[3]) <= 200:
                frames.append((key, bytes.fromhex(parts[3])))
    return frames[::5]


def decrypt_seeds():
    # genuine, out kind, offset, cap delta (+5), damage at, damage, key kind, key length
    def s(genuine, data, key, out=0, offset=0, cap=0, at=0, damage=0, kind=2):
        return seed([genuine, out, offset, cap + 5] + u16(at) + [damage] + key_controls(key, kind),
                    key, data)
    seeds = [s(0, DEMO_CIPHER, DEFAULT_KEY), s(0, DEMO_CIPHER, DEFAULT_KEY, out=1, offset=3)]
    seeds += [s(0, c, k, out=i % 2, offset=i % 4) for i, (k, c) in enumerate(xxtea_frames())]
    for i, n in enumerate(LENGTHS):
        key = KEYS[i % len(KEYS)]
        seeds.append(s(1, text(n), key, out=i % 2, offset=i % 4))
        seeds.append(s(1, text(n), key, at=i, damage=0x80))
    seeds += [s(1, text(5), b"", kind=0), s(1, text(9), b"negative", kind=1),
              s(1, text(8), b"k", out=2), s(1, text(8), b"k", cap=-1), s(0, text(6), b"k"),
              s(1, b"", b"k", cap=-5)]
    return seeds


def roundtrip_seeds():
    seeds = []
    for i, n in enumerate(LENGTHS):
        for j, key in enumerate(KEYS):
            if (i + j) % 2 == 0:
                seeds.append(seed([(i + j) % 4] + key_controls(key), key, text(n)))
    seeds += [seed([1, 0, 0], b"", text(5)), seed([2] + key_controls(b"neg", 1), b"neg", text(9))]
    return seeds


def digest_seeds():
    seeds = []
    for i, n in enumerate(HASH_LENGTHS):
        cuts = [[], [1], [63, 1], [64, 64], [55, 9, 0], [200, 3]][i % 6]
        seeds.append(seed([i % 4, i, len(cuts)] + cuts, text(n)))
    return seeds


def hmac_seeds():
    seeds = []
    for i, key_len in enumerate([0, 1, 16, 63, 64, 65, 128, 200]):
        n = HASH_LENGTHS[i % len(HASH_LENGTHS)]
        cuts = [[], [1], [64], [63, 2]][i % 4]
        seeds.append(seed([i % 4, len(cuts)] + cuts + [key_len], text(key_len), text(n)))
    # RFC 2202, test case 2: key "Jefe"
    seeds.append(seed([0, 0, 4], b"Jefe", b"what do ya want for nothing?"))
    return seeds


def crc32_seeds():
    seeds = [seed([0, 0], b"123456789"), seed([1, 2, 4, 0], b"123456789")]
    for i, n in enumerate(HASH_LENGTHS):
        cuts = [[], [1, 1], [7], [255, 3]][i % 4]
        seeds.append(seed([i % 4, len(cuts)] + cuts, text(n)))
    return seeds


def tea_framed_seeds():
    # genuine, offset, cap delta (+9), damage at, damage, key kind, key length
    def s(genuine, data, key, offset=0, cap=0, at=0, damage=0, kind=2):
        return seed([genuine, offset, cap + 9] + u16(at) + [damage] + key_controls(key, kind),
                    key, data)
    seeds = []
    for i, n in enumerate([0, 1, 5, 6, 7, 8, 13, 14, 15, 16, 40]):
        key = [b"", b"tea key", b"0123456789abcdef", b"0123456789abcdefXYZ"][i % 4]
        seeds.append(s(1, text(n), key, offset=i % 4))
        seeds.append(s(1, text(n), key, at=i, damage=1))
    seeds += [s(0, text(16), b"k"), s(0, text(24), b"k", cap=-7), s(0, text(20), b"k"),
              s(1, text(9), b"", kind=0), s(1, text(9), b"k", cap=-9)]
    return seeds


def bridge_seeds():
    # entry, data kind (0 null, 1 genuine), key choice (0 null), refuse at (+1), how, key length
    def s(entry, data_kind, key, payload, null_key=False, refuse=-1, how=0):
        return seed([entry, data_kind, 0 if null_key else 1, refuse + 1, how, len(key)], key,
                    payload)
    seeds = []
    for entry in range(3):
        for data_kind in (0, 1, 2):
            seeds.append(s(entry, data_kind, b"secret", text(5)))
            seeds.append(s(entry, data_kind, b"", text(12), null_key=True))
        for refuse in range(5):
            for how in range(3):
                seeds.append(s(entry, 1, b"0123456789abcdefXYZ", text(refuse * 3), refuse=refuse,
                               how=how, null_key=refuse % 2 == 1))
    seeds += [s(1, 2, DEFAULT_KEY, DEMO_CIPHER, null_key=True), s(1, 2, b"k", b""),
              s(1, 2, b"k", text(6)), s(2, 1, text(40), b"")]
    return seeds


def batch_seeds():
    """Batches of 40 messages: each call (encrypt, strict, lenient) under the default key, one
    key and keys of their own, out of place and in place, the lengths shared by 0, 4, 16, 64
    and 260 bytes so that lanes fill; and a batch of one."""
    seeds = []
    key1, key2 = text(16), text(21)
    for op in range(3):
        for key_mode in range(3):
            for lengths in ((16, 64, 0), (260, 4, 17)):
                in_place = (op + key_mode) % 2
                controls = [op, key_mode, 39, in_place, (op + key_mode) % 4,
                            2, 16, 2, 21]
                for n in lengths:
                    controls += [n >> 8, n & 0xFF]
                for i in range(40):
                    kind = i % 8
                    controls.append(kind)
                    if kind >= 6:
                        controls += [0, (i * 37) % 256]
                    controls.append(i % 6)
                seeds.append(seed(controls, key1, key2, text(300)))
    seeds.append(seed([0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 5, 0, 5, 0, 5, 0, 0], text(5)))
    return seeds


SEEDS = {
    "decrypt": decrypt_seeds, "roundtrip": roundtrip_seeds, "digest": digest_seeds,
    "hmac": hmac_seeds, "crc32": crc32_seeds, "tea_framed": tea_framed_seeds,
    "bridge": bridge_seeds, "batch": batch_seeds,
}


def main():
    for name, make in SEEDS.items():
        folder = os.path.join(HERE, "corpus", name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for data in make():
            # Named by content, as libFuzzer names the inputs it adds.
            with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
