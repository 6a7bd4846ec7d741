// Writes known answers for the cryptor tests from xxtea-node, an XXTEA
// library written independently of ours. Run once with `npm ci && npm run
// generate`; the tests read the output and need no Node.
//
// xxtea-node's encrypt() builds the same frame as cryptor_encrypt (zero
// padding to whole words, then the length as a little-endian word) but cuts
// keys to 16 bytes, so keys over 16 bytes are handed to it as their MD5
// digest, which is what the cryptor derives from them. Its word-level cipher,
// not exported, gives the vectors of xxtea_encrypt_buffer. One word gets the
// cryptor's own mixing, which xxtea-node does not have: it is worked out
// below, apart from the library and from the C++ code.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const vm = require('vm');
const xxtea = require('xxtea-node');

// Load the library's internal functions into a sandbox of our own.
const sandbox = { module: { exports: {} }, Buffer };
vm.runInNewContext(fs.readFileSync(require.resolve('xxtea-node'), 'utf8'), sandbox);

// A fixed xorshift32 stream, so the file is the same on every run.
let state = 0x2545f491;
function nextByte() {
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state & 0xff;
}
function randomBytes(n) {
  const b = new Uint8Array(n);
  for (let i = 0; i < n; i++) b[i] = nextByte();
  return b;
}

const hex = (b) => (b.length === 0 ? '-' : Buffer.from(b).toString('hex'));
const md5 = (b) => new Uint8Array(crypto.createHash('md5').update(b).digest());
const cipherKey = (key) => (key.length > 16 ? md5(key) : key);

function keyWords(key) {
  const k = new Uint8Array(16);
  k.set(cipherKey(key));
  return [0, 1, 2, 3].map((i) => k[4 * i] | (k[4 * i + 1] << 8) | (k[4 * i + 2] << 16) | (k[4 * i + 3] << 24));
}

// One word: for i = 0..3, x = (k[i] ^ delta) + (rot16(x) ^ delta).
function mixOneWord(bytes, key) {
  const delta = 0x9e3779b9;
  const k = keyWords(key);
  const w = new Uint8Array(4);
  w.set(bytes);
  let x = (w[0] | (w[1] << 8) | (w[2] << 16) | (w[3] << 24)) >>> 0;
  for (let i = 0; i < 4; i++) {
    const rot = ((x << 16) | (x >>> 16)) >>> 0;
    x = (((k[i] ^ delta) >>> 0) + ((rot ^ delta) >>> 0)) >>> 0;
  }
  return new Uint8Array([x & 0xff, (x >>> 8) & 0xff, (x >>> 16) & 0xff, x >>> 24]);
}

function wordsCipher(plain, key) {
  if (plain.length <= 4) return mixOneWord(plain, key);
  const k = new Uint8Array(16);
  k.set(cipherKey(key));
  const v = sandbox.toUint32Array(plain, false);
  return sandbox.toUint8Array(sandbox.encryptUint32Array(v, sandbox.toUint32Array(k, false)), false);
}

function frameCipher(plain, key) {
  if (plain.length === 0) return mixOneWord(new Uint8Array(4), key);
  return xxtea.encrypt(plain, cipherKey(key));
}

const keyLengths = [0, 1, 3, 15, 16, 17, 21, 64];
const plainLengths = [0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 20, 33, 64, 100, 200, 204, 205, 208, 1000];

const lines = [
  '# Known answers for the cryptor, written by make_vectors.js from xxtea-node 1.1.5.',
  '# frame: cryptor_encrypt(plain, key); words: xxtea_encrypt_buffer(plain, key).',
  '# kind key plain cipher, all hex; - is empty.',
];
for (const keyLen of keyLengths) {
  const key = randomBytes(keyLen);
  for (const plainLen of plainLengths) {
    const plain = randomBytes(plainLen);
    lines.push(`frame ${hex(key)} ${hex(plain)} ${hex(frameCipher(plain, key))}`);
    if (plainLen > 0) lines.push(`words ${hex(key)} ${hex(plain)} ${hex(wordsCipher(plain, key))}`);
  }
}
process.stdout.write(lines.join('\n') + '\n');
