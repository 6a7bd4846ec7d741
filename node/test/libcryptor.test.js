'use strict';
// The package against the conformance vectors, xxtea-node 1.1.5 (the same
// cipher as ours for keys of 16 bytes or fewer), node:crypto's MD5 and the
// README's known answer. Run with `node --test` where `libcryptor` is
// installed. LIBCRYPTOR_VECTORS names the vectors file (by default the
// source tree's, for `npm test` in node/);
// LIBCRYPTOR_TEST_DEFAULT_KEY_HEX the default key the package was built with,
// when it is not the factory value.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const lib = require('libcryptor');
const xxtea = require('xxtea-node');

const FACTORY_KEY = Buffer.from('KQW!~+=!+~ZUVZ)?-P]{]', 'latin1');
const DEFAULT_KEY = process.env.LIBCRYPTOR_TEST_DEFAULT_KEY_HEX !== undefined
  ? Buffer.from(process.env.LIBCRYPTOR_TEST_DEFAULT_KEY_HEX, 'hex') : FACTORY_KEY;
const FACTORY = DEFAULT_KEY.equals(FACTORY_KEY);
const hex = (h) => Buffer.from(h, 'hex');
const md5 = (b) => crypto.createHash('md5').update(b).digest();

// A seeded generator (xorshift32), so a failure repeats.
function randomBytes(seed, n) {
  let x = seed >>> 0 || 1;
  const out = Buffer.alloc(n);
  for (let i = 0; i < n; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}

function assertBad(fn, what) {
  assert.throws(fn, (e) => e instanceof Error && e.code === 'ERR_BAD_ENCRYPTED_DATA' &&
                           e.message === 'Bad encrypted data', what);
}

function assertTypeError(fn, what) {
  assert.throws(fn, (e) => e instanceof TypeError && e.code === 'ERR_INVALID_ARG_TYPE', what);
}

test('the README demo ciphertext under the factory default key', { skip: !FACTORY }, () => {
  const plain = Buffer.from('Hello from libcryptor!');
  const cipher = hex('f6cb8ba31c389d14c24c7beb645c38c85c2224048a9b10e83e346971');
  assert.deepEqual(lib.encrypt(plain), cipher);
  assert.deepEqual(lib.encrypt(plain, null), cipher);
  assert.deepEqual(lib.decrypt(cipher), plain);
});

test('the conformance vectors', () => {
  const file = process.env.LIBCRYPTOR_VECTORS ||
    path.join(__dirname, '..', '..', 'tests', 'vectors', 'vectors.json');
  const v = JSON.parse(fs.readFileSync(file, 'utf8'));
  // A null key is the default key, which the vectors know as the factory one.
  const runs = (c) => c.key_hex !== null || FACTORY;
  const key = (c) => (c.key_hex === null ? null : hex(c.key_hex));
  let ran = 0;
  for (const c of v.encrypt.filter(runs)) {
    assert.equal(lib.encrypt(hex(c.plain_hex), key(c)).toString('hex'), c.cipher_hex, c.name);
    ran++;
  }
  for (const c of v.decrypt.filter(runs)) {
    for (const [mode, expected] of [['lenient', c.lenient], ['strict', c.strict]]) {
      const call = () => lib.decrypt(hex(c.cipher_hex), key(c), { strict: mode === 'strict' });
      if (expected === null) assertBad(call, `${c.name}, ${mode}`);
      else assert.equal(call().toString('hex'), expected, `${c.name}, ${mode}`);
    }
    // strict is the default
    const byDefault = () => lib.decrypt(hex(c.cipher_hex), key(c));
    if (c.strict === null) assertBad(byDefault, c.name);
    else assert.equal(byDefault().toString('hex'), c.strict, c.name);
    ran++;
  }
  for (const c of v.make_password.filter(runs)) {
    assert.equal(lib.makePassword(key(c)).toString('hex'), c.password_hex, c.name);
    ran++;
  }
  for (const c of v.tea_framed_decrypt) {
    const call = () => lib.teaFramedDecrypt(hex(c.cipher_hex), hex(c.key_hex));
    if (c.plain_hex === null) assertBad(call, c.name);
    else assert.equal(call().toString('hex'), c.plain_hex, c.name);
    ran++;
  }
  assert.ok(ran > 0, 'no vector ran');
});

const LENGTHS = [1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 55, 56, 63, 64, 65, 119, 120, 204, 205, 1000, 4099];

test('the same bytes as xxtea-node for keys of 16 bytes or fewer', () => {
  for (const keyLen of [0, 1, 5, 15, 16]) {
    const key = randomBytes(1000 + keyLen, keyLen);
    for (const n of LENGTHS) {
      const plain = randomBytes(n * 31 + keyLen, n);
      const ours = lib.encrypt(plain, key);
      const theirs = Buffer.from(xxtea.encrypt(plain, key));
      assert.deepEqual(ours, theirs, `key ${keyLen}, ${n} bytes`);
      assert.deepEqual(Buffer.from(xxtea.decrypt(ours, key)), plain, `key ${keyLen}, ${n} bytes`);
      assert.deepEqual(lib.decrypt(theirs, key), plain, `key ${keyLen}, ${n} bytes`);
    }
  }
});

test('xxtea-node differs on empty data and on keys over 16 bytes', () => {
  const key = randomBytes(7, 16);
  // Empty data: xxtea-node returns it unchanged; our frame is the trailer.
  assert.equal(xxtea.encrypt(Buffer.alloc(0), key).length, 0);
  assert.equal(lib.encrypt(Buffer.alloc(0), key).length, 4);
  assert.equal(lib.decrypt(lib.encrypt(Buffer.alloc(0), key), key).length, 0);
  // Over 16 bytes xxtea-node takes the first 16; we take their MD5 digest.
  for (const keyLen of [17, 21, 64]) {
    const long = randomBytes(keyLen, keyLen);
    const plain = randomBytes(3 * keyLen, 40);
    assert.deepEqual(lib.encrypt(plain, long), Buffer.from(xxtea.encrypt(plain, md5(long))), `key ${keyLen}`);
    assert.deepEqual(Buffer.from(xxtea.encrypt(plain, long)), lib.encrypt(plain, long.subarray(0, 16)),
                     `key ${keyLen}`);
    assert.notDeepEqual(lib.encrypt(plain, long), Buffer.from(xxtea.encrypt(plain, long)), `key ${keyLen}`);
  }
});

test('the default key is the one set when the package was built', () => {
  const expected = DEFAULT_KEY.length > 16 ? md5(DEFAULT_KEY) : DEFAULT_KEY;
  assert.deepEqual(lib.makePassword(), expected);
  assert.deepEqual(lib.makePassword(null), expected);
  const plain = randomBytes(5, 37);
  assert.deepEqual(lib.encrypt(plain), lib.encrypt(plain, DEFAULT_KEY));
  assert.deepEqual(lib.decrypt(lib.encrypt(plain, DEFAULT_KEY)), plain);
  if (DEFAULT_KEY.length <= 16) assert.deepEqual(lib.encrypt(plain), Buffer.from(xxtea.encrypt(plain, DEFAULT_KEY)));
  // An empty key is a key of its own: all zeros.
  assert.deepEqual(lib.encrypt(plain, Buffer.alloc(0)), lib.encrypt(plain, Buffer.alloc(16)));
  assert.notDeepEqual(lib.encrypt(plain, Buffer.alloc(0)), lib.encrypt(plain));
  assert.deepEqual(lib.makePassword(Buffer.alloc(0)), Buffer.alloc(0));
});

test('round trips in both modes, every key kind, lengths 0 to 70 and beyond', () => {
  const keys = [undefined, null, Buffer.alloc(0), randomBytes(1, 5), randomBytes(2, 16), randomBytes(3, 17),
                randomBytes(4, 64)];
  const lengths = [...Array(71).keys(), 1000, 4096, 4097, 70000];
  for (const key of keys) {
    for (const n of lengths) {
      const plain = randomBytes(n + 17, n);
      const cipher = lib.encrypt(plain, key);
      assert.equal(cipher.length, 4 * Math.ceil(n / 4) + 4);
      assert.deepEqual(lib.decrypt(cipher, key), plain, `${n} bytes`);
      assert.deepEqual(lib.decrypt(cipher, key, { strict: false }), plain, `${n} bytes`);
    }
  }
});

test('a wrong key or a damaged ciphertext is refused', () => {
  const plain = randomBytes(9, 100);
  const key = randomBytes(10, 16);
  const cipher = lib.encrypt(plain, key);
  assertBad(() => lib.decrypt(cipher, randomBytes(11, 16)), 'wrong key');
  const damaged = Buffer.from(cipher);
  damaged[damaged.length - 1] ^= 1;
  assertBad(() => lib.decrypt(damaged, key), 'last byte');
  assertBad(() => lib.decrypt(Buffer.alloc(0), key), 'no bytes');
  assertBad(() => lib.decrypt(cipher.subarray(0, 101), key), 'not whole words');
  assertBad(() => lib.decrypt(Buffer.alloc(0), key, { strict: false }), 'no bytes, lenient');
});

test('any ArrayBufferView, at any offset, reads its own bytes', () => {
  const backing = randomBytes(12, 64);
  const key = randomBytes(13, 16);
  const plain = Buffer.from(backing.subarray(3, 3 + 24));
  const views = [
    backing.subarray(3, 27),
    new Uint8Array(backing.buffer, backing.byteOffset + 3, 24),
    new Uint8ClampedArray(backing.buffer, backing.byteOffset + 3, 24),
    new DataView(backing.buffer, backing.byteOffset + 3, 24),
    new Uint16Array(new Uint8Array(plain).buffer),
    new Float64Array(new Uint8Array(plain).buffer),
  ];
  const expected = lib.encrypt(plain, key);
  for (const v of views) {
    assert.deepEqual(lib.encrypt(v, key), expected, v.constructor.name);
    assert.deepEqual(lib.encrypt(plain, new DataView(key.buffer, key.byteOffset, 16)), expected);
    assert.deepEqual(lib.decrypt(lib.encrypt(v, key), new Uint32Array(new Uint8Array(key).buffer)), plain);
  }
});

test('strings and other non-views are type errors', () => {
  const key = Buffer.alloc(16);
  const data = Buffer.from('abc');
  for (const bad of ['text', 42, {}, [1, 2], new ArrayBuffer(4), true]) {
    assertTypeError(() => lib.encrypt(bad, key), `data ${typeof bad}`);
    assertTypeError(() => lib.encrypt(data, bad), `key ${typeof bad}`);
    assertTypeError(() => lib.decrypt(bad), `decrypt data ${typeof bad}`);
    assertTypeError(() => lib.makePassword(bad), `password key ${typeof bad}`);
    assertTypeError(() => lib.teaFramedEncrypt(bad, key), `tea data ${typeof bad}`);
    assertTypeError(() => lib.teaFramedDecrypt(data, bad), `tea key ${typeof bad}`);
  }
  for (const missing of [undefined, null]) {
    assertTypeError(() => lib.encrypt(missing), 'no data');
    assertTypeError(() => lib.teaFramedEncrypt(data, missing), 'TEA has no default key');
  }
  const cipher = lib.encrypt(data, key);
  assertTypeError(() => lib.decrypt(cipher, key, { strict: 'no' }), 'strict not a boolean');
  assertTypeError(() => lib.decrypt(cipher, key, 'strict'), 'options not an object');
});

test('pooled results keep their bytes as later calls fill the pool', () => {
  const key = randomBytes(14, 16);
  const results = [];
  // Enough to cross several of the package's pool slabs, with outputs of up
  // to 4 KiB among the small ones, which get larger slabs.
  const size = (i) => (i % 9 === 0 ? 1000 + 3 * i : i % 50);
  for (let i = 0; i < 2000; i++) results.push([i, lib.encrypt(randomBytes(i, size(i)), key)]);
  for (const [i, cipher] of results) {
    assert.ok(Buffer.isBuffer(cipher));
    assert.deepEqual(lib.decrypt(cipher, key), randomBytes(i, size(i)), `result ${i}`);
  }
  const a = lib.makePassword(key);
  const b = lib.makePassword(randomBytes(15, 16));
  assert.deepEqual(a, key);
  assert.notDeepEqual(a, b);
});

test('TEA framed round trips, sizes and the first 16 key bytes', () => {
  const key = randomBytes(16, 20);
  for (const n of [0, 1, 6, 7, 8, 14, 15, 100, 1000]) {
    const plain = randomBytes(n + 5, n);
    const cipher = lib.teaFramedEncrypt(plain, key);
    assert.equal(cipher.length, Math.ceil((n + 10) / 8) * 8, `${n} bytes`);
    assert.deepEqual(lib.teaFramedDecrypt(cipher, key), plain, `${n} bytes`);
    assert.deepEqual(lib.teaFramedDecrypt(cipher, key.subarray(0, 16)), plain, `${n} bytes`);
    const damaged = Buffer.from(cipher);
    damaged[damaged.length - 1] ^= 0x80;
    assertBad(() => lib.teaFramedDecrypt(damaged, key), `${n} bytes, tail`);
  }
  assertBad(() => lib.teaFramedDecrypt(Buffer.alloc(17), key), '17 bytes');
});

test('encryptAsync runs on the pool while the event loop keeps turning', async () => {
  const plain = randomBytes(17, 16 * 1024 * 1024);
  const key = randomBytes(18, 16);
  let ticks = 0;
  let running = true;
  const tick = () => { ticks++; if (running) setImmediate(tick); };
  setImmediate(tick);
  // A call may finish before the loop's first turn reaches the immediates;
  // the second starts from the first one's completion, inside a turn, so the
  // loop reaches them while it runs, unless the calls block.
  const cipher = await lib.encryptAsync(plain, key);
  const back = await lib.decryptAsync(cipher, key);
  running = false;
  assert.ok(ticks > 0, 'the loop did not turn during the calls');
  assert.deepEqual(cipher, lib.encrypt(plain, key));
  assert.deepEqual(back, plain);
});

test('the async calls copy their input and report like the sync ones', async () => {
  const key = randomBytes(19, 17);
  const plain = randomBytes(20, 300000);
  const expected = lib.encrypt(plain, key);
  const data = Buffer.from(plain);
  const k = Buffer.from(key);
  const pending = lib.encryptAsync(data, k);
  data.fill(0);
  k.fill(0);
  assert.deepEqual(await pending, expected);
  assert.deepEqual(await lib.decryptAsync(expected, key, { strict: false }), plain);
  assert.deepEqual(await lib.decryptAsync(await lib.encryptAsync(Buffer.alloc(0))), Buffer.alloc(0));
  await assert.rejects(lib.decryptAsync(expected, randomBytes(21, 16)),
                       (e) => e.code === 'ERR_BAD_ENCRYPTED_DATA' && e.message === 'Bad encrypted data');
  await assert.rejects(lib.decryptAsync(Buffer.alloc(0)), (e) => e.code === 'ERR_BAD_ENCRYPTED_DATA');
  await assert.rejects(lib.encryptAsync('text'), (e) => e instanceof TypeError);
  await assert.rejects(lib.decryptAsync(expected, 'key'), (e) => e instanceof TypeError);
});

// A result in the pool with at least room bytes of the slab free after it;
// the next synchronous result starts where it ends.
function pooledWithRoom(room) {
  for (;;) {
    const r = lib.makePassword(Buffer.alloc(16, 7));
    if (r.buffer.byteLength - r.byteOffset - r.length >= room) return r;
  }
}

// xxtea-node's bytes for non-empty data under keys of 16 bytes or fewer.
const peerEncrypt = (plain, key) => Buffer.from(xxtea.encrypt(Buffer.from(plain), Buffer.from(key)));

test('a sync call is correct when its input or key overlaps the range it writes', () => {
  const key = randomBytes(30, 16);
  // Offsets of the input from the start of the next output range: before
  // it (over the earlier result), at it, and inside it.
  for (const shift of [-16, -3, 0, 1, 4, 8, 40]) {
    for (const n of [5, 16, 100, 1000]) {
      const what = `${n} bytes at ${shift}`;
      const plain = randomBytes(n * 7 + shift + 100, n);
      const cipher = peerEncrypt(plain, key);
      const tea = lib.teaFramedEncrypt(plain, key);
      const cases = [
        [plain, (v) => lib.encrypt(v, key), cipher],
        [cipher, (v) => lib.decrypt(v, key), plain],
        [cipher, (v) => lib.decrypt(v, key, { strict: false }), plain],
        [tea, (v) => lib.teaFramedDecrypt(v, key), plain],
        // The key over the output range instead.
        [key, (v) => lib.encrypt(plain, v), cipher],
        [key, (v) => lib.makePassword(v), key],
      ];
      for (const [bytesIn, call, expected] of cases) {
        const r = pooledWithRoom(bytesIn.length + 64);
        const view = new Uint8Array(r.buffer, r.byteOffset + r.length + shift, bytesIn.length);
        view.set(bytesIn);
        assert.deepEqual(call(view), expected, what);
      }
      // TEA's fill is random: its encryption is checked by decrypting it.
      const r = pooledWithRoom(plain.length + 64);
      const view = new Uint8Array(r.buffer, r.byteOffset + r.length + shift, plain.length);
      view.set(plain);
      const framed = Buffer.from(lib.teaFramedEncrypt(view, key));
      assert.deepEqual(lib.teaFramedDecrypt(framed, key), plain, what);
    }
  }
});

test('the async calls own their memory: the buffers they were given can be transferred', async () => {
  const key = randomBytes(31, 16);
  const plain = randomBytes(32, 1 << 20);
  const cipher = peerEncrypt(plain, key);
  const calls = [
    [plain, (d, k) => lib.encryptAsync(d, k), cipher],
    [cipher, (d, k) => lib.decryptAsync(d, k), plain],
    [cipher, (d, k) => lib.decryptAsync(d, k, { strict: false }), plain],
  ];
  for (const [bytesIn, call, expected] of calls) {
    const data = new Uint8Array(bytesIn);
    const k = new Uint8Array(key);
    const pending = call(data, k);
    // Detach both while the call runs, and overwrite what moved.
    const [movedData, movedKey] = structuredClone([data, k], { transfer: [data.buffer, k.buffer] });
    assert.equal(data.byteLength, 0);
    movedData.fill(0xa5);
    movedKey.fill(0x5a);
    const result = await pending;
    assert.ok(Buffer.isBuffer(result));
    assert.deepEqual(result, expected);
  }
});

test('a Proxy or an object that only inherits a view prototype is a type error with its code', async () => {
  const key = Buffer.alloc(16, 1);
  const data = Buffer.from('some data');
  const fakes = [new Proxy(Buffer.from('abc'), {}), new Proxy(new Uint8Array(16), {}),
                 Object.create(Uint8Array.prototype), Object.create(Buffer.prototype),
                 Object.create(DataView.prototype), Object.create(Float64Array.prototype)];
  for (const fake of fakes) {
    const what = Object.prototype.toString.call(fake);
    assertTypeError(() => lib.encrypt(fake, key), `data ${what}`);
    assertTypeError(() => lib.encrypt(data, fake), `key ${what}`);
    assertTypeError(() => lib.decrypt(fake, key), `decrypt data ${what}`);
    assertTypeError(() => lib.decrypt(lib.encrypt(data, key), fake), `decrypt key ${what}`);
    assertTypeError(() => lib.makePassword(fake), `password key ${what}`);
    assertTypeError(() => lib.teaFramedEncrypt(data, fake), `tea key ${what}`);
    assertTypeError(() => lib.teaFramedDecrypt(fake, key), `tea data ${what}`);
    for (const p of [lib.encryptAsync(fake, key), lib.encryptAsync(data, fake), lib.decryptAsync(fake, key)]) {
      await assert.rejects(p, (e) => e instanceof TypeError && e.code === 'ERR_INVALID_ARG_TYPE', what);
    }
  }
  // A view whose length property lies still has its own bytes read, or is
  // refused with a code.
  class Short extends Uint8Array { get length() { return 0; } }
  const short = new Short(data);
  assert.throws(() => lib.encrypt(short, key), (e) => e.code === 'ERR_INVALID_ARG_VALUE');
  class Offset extends Uint16Array { get byteOffset() { return 3; } get byteLength() { return 1; } }
  assert.deepEqual(lib.encrypt(new Offset(new Uint8Array(data.subarray(0, 8)).buffer), key),
                   lib.encrypt(data.subarray(0, 8), key));
});

test('a lenient decrypt leaves no dropped byte in the pool', () => {
  const v = JSON.parse(fs.readFileSync(process.env.LIBCRYPTOR_VECTORS ||
    path.join(__dirname, '..', '..', 'tests', 'vectors', 'vectors.json'), 'utf8'));
  const dropping = v.decrypt.filter((c) => c.key_hex !== null && c.lenient !== null &&
                                           c.lenient.length + 8 < c.cipher_hex.length);
  assert.ok(dropping.length > 0);
  for (const c of dropping) {
    const cipher = hex(c.cipher_hex);
    const r = lib.decrypt(cipher, hex(c.key_hex), { strict: false });
    assert.equal(r.toString('hex'), c.lenient, c.name);
    const after = new Uint8Array(r.buffer, r.byteOffset + r.length, cipher.length - r.length);
    assert.ok(after.every((b) => b === 0), `${c.name}: the dropped bytes are in the pool`);
  }
});

test('a refusal leaves zeros where it would have written in the pool', () => {
  const key = randomBytes(33, 16);
  const plain = randomBytes(34, 200);
  const cipher = lib.encrypt(plain, key);
  const tea = Buffer.from(lib.teaFramedEncrypt(plain, key));
  tea[tea.length - 1] ^= 1;
  // Each refusal with the length of its input, which is the capacity the
  // call reserves in the pool.
  const refusals = [
    [Buffer.from(cipher), cipher.length, (v) => lib.decrypt(v, randomBytes(35, 16))],
    [Buffer.from(cipher), cipher.length - 5, (v) => lib.decrypt(v, key)],
    [tea, tea.length, (v) => lib.teaFramedDecrypt(v, key)],
    [tea, tea.length - 8, (v) => lib.teaFramedDecrypt(v, randomBytes(36, 16))],
  ];
  for (const [bytesIn, len, call] of refusals) {
    // The input sits inside the range the call reserves, over bytes that
    // are not zero, so whatever the call leaves shows.
    const r = pooledWithRoom(bytesIn.length + 64);
    const start = r.byteOffset + r.length;
    new Uint8Array(r.buffer, start, bytesIn.length + 8).fill(0xaa);
    const view = new Uint8Array(r.buffer, start + 4, len);
    view.set(bytesIn.subarray(0, len));
    assertBad(() => call(view), `${len} bytes`);
    const left = new Uint8Array(r.buffer, start, len);
    assert.ok(left.every((b) => b === 0), `${len} bytes: a refusal left bytes in the pool`);
  }
});

test('makePassword works as the first call of a fresh instance of the package', async () => {
  const { Worker } = require('node:worker_threads');
  const code = `const { parentPort } = require('node:worker_threads');
    parentPort.postMessage(Buffer.from(require(${JSON.stringify(require.resolve('libcryptor'))})
      .makePassword(Buffer.from('abc'))).toString('hex'));`;
  const answer = await new Promise((resolve, reject) => {
    const w = new Worker(code, { eval: true });
    w.once('message', resolve);
    w.once('error', reject);
  });
  assert.equal(answer, '616263');
});

test('the TEA framed fill is random', () => {
  const key = randomBytes(36, 16);
  const plain = randomBytes(37, 40);
  const a = Buffer.from(lib.teaFramedEncrypt(plain, key));
  const b = Buffer.from(lib.teaFramedEncrypt(plain, key));
  assert.notDeepEqual(a, b);
  assert.deepEqual(lib.teaFramedDecrypt(a, key), plain);
  assert.deepEqual(lib.teaFramedDecrypt(b, key), plain);
});

test('lengths no call takes are refused before an output is allocated', async () => {
  // 2^31 - 7 bytes: no ciphertext has the length, and it is over the
  // plaintext limit. The zeros are never written, so they take no memory.
  const big = Buffer.alloc(2 ** 31 - 7);
  const key = Buffer.alloc(16, 3);
  const before = process.memoryUsage();
  assertBad(() => lib.decrypt(big, key), 'decrypt');
  assertBad(() => lib.teaFramedDecrypt(big, key), 'TEA decrypt');
  await assert.rejects(lib.decryptAsync(big, key), (e) => e.code === 'ERR_BAD_ENCRYPTED_DATA');
  const tooLong = (e) => e instanceof RangeError && e.code === 'ERR_OUT_OF_RANGE' && /"data"/.test(e.message);
  assert.throws(() => lib.encrypt(big, key), tooLong);
  assert.throws(() => lib.teaFramedEncrypt(big, key), tooLong);
  await assert.rejects(lib.encryptAsync(big, key), tooLong);
  const after = process.memoryUsage();
  const MiB = 1 << 20;
  assert.ok(after.arrayBuffers - before.arrayBuffers < 64 * MiB, 'an output buffer was allocated');
  assert.ok(after.rss - before.rss < 256 * MiB, 'the input was copied');
});

// The MD5 digest of 2^31 zero bytes, from coreutils:
// head -c 2147483648 /dev/zero | md5sum
const MD5_OF_2_31_ZEROS = 'a981130cf2b7e09f4686dc273cf7187e';

test('a key of 2^31 bytes is taken whole, as its MD5 digest', () => {
  // Never written, so the zeros take no memory.
  const key = Buffer.alloc(2 ** 31);
  const plain = randomBytes(38, 24);
  assert.deepEqual(lib.encrypt(plain, key), peerEncrypt(plain, hex(MD5_OF_2_31_ZEROS)));
});

// A batch of mixed lengths, many of one word count among them (which the
// library runs side by side), and its keys: shared, one per message
// (default, empty, short, long), or the default key.
function batch(seed) {
  const lengths = [];
  for (let i = 0; i < 40; i++) lengths.push(64);
  for (let i = 0; i < 17; i++) lengths.push(13);
  lengths.push(0, 1, 3, 4, 5, 255, 256, 1000, 4096);
  const messages = lengths.map((n, i) => randomBytes(seed + i, n));
  const perMessage = messages.map((_, i) => [null, Buffer.alloc(0), randomBytes(seed + 500 + i, 5),
                                             randomBytes(seed + 900 + i, 16), randomBytes(seed, 33)][i % 5]);
  return { messages, perMessage };
}

test('encryptMany and decryptMany give each message what the single calls give', async () => {
  const { messages, perMessage } = batch(4000);
  const shared = randomBytes(41, 16);
  const runs = [
    ['a shared key', [shared], (i) => shared],
    ['the default key', [], () => undefined],
    ['one key per message', [undefined, { keys: perMessage }], (i) => perMessage[i]],
  ];
  for (const [what, args, keyOf] of runs) {
    const ciphers = lib.encryptMany(messages, ...args);
    assert.equal(ciphers.length, messages.length);
    messages.forEach((m, i) => {
      const k = keyOf(i);
      // xxtea-node where it has the same bytes (data, a key of 16 bytes or fewer), else the single call.
      const expected = k != null && k.length <= 16 && m.length > 0 ? peerEncrypt(m, k) : lib.encrypt(m, k);
      assert.deepEqual(ciphers[i], expected, `${what}, message ${i}`);
    });
    const asyncCiphers = await lib.encryptManyAsync(messages, ...args);
    assert.deepEqual(asyncCiphers, ciphers, what);
    for (const strict of [true, false]) {
      const opts = args.length > 1 ? { ...args[1], strict } : { strict };
      for (const plain of [lib.decryptMany(ciphers, args[0], opts),
                           await lib.decryptManyAsync(ciphers, args[0], opts)]) {
        assert.deepEqual(plain, messages, `${what}, strict ${strict}`);
      }
    }
  }
  assert.deepEqual(lib.encryptMany([]), []);
  assert.deepEqual(await lib.decryptManyAsync([]), []);
});

test('decryptMany gives a refused message an Error entry and the others their plaintext', async () => {
  const key = randomBytes(42, 16);
  const good = [randomBytes(43, 64), randomBytes(44, 64), randomBytes(45, 10)];
  const [c0, c1, c2] = good.map((m) => lib.encrypt(m, key));
  const damaged = Buffer.from(c1);
  damaged[5] ^= 1;
  // A frame that only the lenient rule accepts, from the conformance vectors.
  const v = JSON.parse(fs.readFileSync(process.env.LIBCRYPTOR_VECTORS ||
    path.join(__dirname, '..', '..', 'tests', 'vectors', 'vectors.json'), 'utf8'));
  const lenientOnly = v.decrypt.find((c) => c.key_hex !== null && c.strict === null && c.lenient !== null &&
                                            c.lenient.length + 8 < c.cipher_hex.length);
  const messages = [c0, damaged, Buffer.alloc(0), c1.subarray(0, 66), c2, lib.encrypt(good[0], randomBytes(46, 16)),
                    Buffer.alloc(2 ** 31 - 7)];
  const expected = [good[0], null, null, null, good[2], null, null];
  for (const result of [lib.decryptMany(messages, key), await lib.decryptManyAsync(messages, key)]) {
    result.forEach((r, i) => {
      if (expected[i] === null) {
        assert.ok(r instanceof Error && r.code === 'ERR_BAD_ENCRYPTED_DATA' && r.message === 'Bad encrypted data',
                  `message ${i}`);
      } else {
        assert.deepEqual(r, expected[i], `message ${i}`);
      }
    });
  }
  // Per-message keys: the lenient-only frame with its own key, beside others.
  const frame = hex(lenientOnly.cipher_hex);
  const keys = [hex(lenientOnly.key_hex), key];
  for (const [strict, want] of [[true, null], [false, lenientOnly.lenient]]) {
    const [r, other] = lib.decryptMany([frame, c2], undefined, { keys, strict });
    if (want === null) assert.equal(r.code, 'ERR_BAD_ENCRYPTED_DATA');
    else assert.equal(r.toString('hex'), want);
    assert.deepEqual(other, good[2]);
    // Nothing the lenient rule drops stays beside the result.
    if (want !== null) {
      const after = new Uint8Array(r.buffer, r.byteOffset + r.length, frame.length - r.length);
      assert.ok(after.every((b) => b === 0));
    }
  }
});

test('the batch calls check their arguments, each error with its code', async () => {
  const key = Buffer.alloc(16, 2);
  const m = [Buffer.from('abc'), Buffer.from('defg')];
  const bad = [
    [() => lib.encryptMany('abc', key), 'ERR_INVALID_ARG_TYPE', /"messages"/],
    [() => lib.encryptMany([m[0], 'text'], key), 'ERR_INVALID_ARG_TYPE', /"messages\[1\]"/],
    [() => lib.encryptMany([m[0], new Proxy(m[1], {})], key), 'ERR_INVALID_ARG_TYPE', /"messages\[1\]"/],
    [() => lib.encryptMany(m, 'key'), 'ERR_INVALID_ARG_TYPE', /"key"/],
    [() => lib.encryptMany(m, undefined, { keys: [key] }), 'ERR_INVALID_ARG_VALUE', /"options.keys"/],
    [() => lib.encryptMany(m, undefined, { keys: [key, 'k'] }), 'ERR_INVALID_ARG_TYPE', /"key"/],
    [() => lib.encryptMany(m, key, { keys: [key, key] }), 'ERR_INVALID_ARG_VALUE', /"key"/],
    [() => lib.encryptMany(m, undefined, { keys: key }), 'ERR_INVALID_ARG_TYPE', /"options.keys"/],
    [() => lib.decryptMany(m, key, { strict: 1 }), 'ERR_INVALID_ARG_TYPE', /"options.strict"/],
    [() => lib.encryptMany([Buffer.alloc(2 ** 31 - 7)]), 'ERR_OUT_OF_RANGE', /"messages\[0\]"/],
  ];
  for (const [call, code, name] of bad) {
    assert.throws(call, (e) => e.code === code && name.test(e.message), String(call));
  }
  await assert.rejects(lib.encryptManyAsync([m[0], 1]), (e) => e.code === 'ERR_INVALID_ARG_TYPE');
  await assert.rejects(lib.decryptManyAsync(m, key, { keys: [key, key] }), (e) => e.code === 'ERR_INVALID_ARG_VALUE');
});

// The addon reads a batch's messages in one of two ways by its size; either
// way, an element's getter that detaches another message's buffer must leave
// that message empty (its bytes are read after every getter has run).
test('the batch calls read every message after its getters, at any batch size', async () => {
  const key = randomBytes(48, 16);
  // withGetter returns a copy of the list whose first message has a buffer
  // of its own, which the getter of the last element detaches.
  const withGetter = (list) => {
    const a = list.slice();
    a[0] = new Uint8Array(list[0]);
    const last = list[list.length - 1];
    Object.defineProperty(a, list.length - 1, {
      get() {
        if (a[0].length > 0) structuredClone(a[0].buffer, { transfer: [a[0].buffer] });
        return last;
      },
    });
    return a;
  };
  for (const count of [3, 20000]) {
    const plain = Array.from({ length: count }, (_, i) => randomBytes(5000 + i, 5 + (i % 7)));
    const ciphers = plain.map((m) => peerEncrypt(m, key));
    for (const encrypted of [lib.encryptMany(withGetter(plain), key),
                             await lib.encryptManyAsync(withGetter(plain), key)]) {
      assert.equal(encrypted.length, count);
      encrypted.forEach((c, i) => assert.deepEqual(c, i === 0 ? lib.encrypt(Buffer.alloc(0), key) : ciphers[i],
                                                   `${count} messages, message ${i}`));
    }
    for (const decrypted of [lib.decryptMany(withGetter(ciphers), key),
                             await lib.decryptManyAsync(withGetter(ciphers), key)]) {
      decrypted.forEach((m, i) => {
        if (i === 0) assert.equal(m.code, 'ERR_BAD_ENCRYPTED_DATA');
        else assert.deepEqual(m, plain[i], `${count} messages, message ${i}`);
      });
    }
    // Views of other kinds are taken as encrypt takes them.
    const others = [new DataView(ciphers[1].buffer, ciphers[1].byteOffset, ciphers[1].length),
                    new Uint16Array(new Uint8Array(ciphers[2]).buffer)];
    assert.deepEqual(lib.decryptMany(others, key), [plain[1], plain[2]]);
  }
});

test('the async batch calls own their copies: the buffers they were given can be transferred', async () => {
  const key = randomBytes(47, 16);
  const plain = Array.from({ length: 24 }, (_, i) => randomBytes(4100 + i, 4096));
  const ciphers = plain.map((p) => peerEncrypt(p, key));
  const calls = [[plain, (ms, k) => lib.encryptManyAsync(ms, undefined, { keys: ms.map(() => k) }), ciphers],
                 [ciphers, (ms, k) => lib.decryptManyAsync(ms, k), plain]];
  for (const [given, call, expected] of calls) {
    const messages = given.map((b) => new Uint8Array(b));
    const k = new Uint8Array(key);
    const pending = call(messages, k);
    const moved = structuredClone([...messages, k], { transfer: [...messages, k].map((b) => b.buffer) });
    for (const b of moved) b.fill(0x3c);
    assert.deepEqual(await pending, expected);
  }
});
