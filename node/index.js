'use strict';
// libcryptor from Node: the cryptor format (XXTEA with a length trailer, the
// bytes of the Java class OstyxCryptor) and the TEA framed format, over the
// library's C API. index.d.ts documents every function.
//
// Inputs are any ArrayBufferView (Buffer, any TypedArray, DataView): their
// bytes, from byteOffset for byteLength. Outputs are Buffers: pool views for
// the synchronous calls, Buffers of their own for the asynchronous ones.
//
// The synchronous calls write their output into a pool of this module's own,
// as Buffer.allocUnsafe does into Node's, and return a view of the pool over
// what was written: a Buffer the addon made itself would cost more than a
// 16-byte call. The pool's slabs cannot be transferred to another thread, as
// Node's cannot, since other results share them.
const { markAsUntransferable } = require('node:worker_threads');
const { isUint8Array, isDataView } = require('node:util').types;
// The addon: a prebuilt binary of prebuilds/<platform>-<arch>/ unless a
// build of its own is in build/ (a source build, another default key).
const native = require('node-gyp-build')(__dirname);

// The header's limits and codes.
const { PLAINTEXT_MAX, TEA_PLAINTEXT_MAX, PASSWORD_MAX } = native.limits;
const { E_ARG, E_SPACE, E_LENGTH, E_FRAME, E_TAIL, E_RANDOM, E_MEMORY } = native.codes;

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'function') return `function ${value.name}`;
  if (typeof value === 'object') {
    let name;
    try {
      name = value.constructor && value.constructor.name;
    } catch {
      name = undefined;
    }
    return typeof name === 'string' && name !== '' ? `an instance of ${name}` : 'an object';
  }
  const shown = typeof value === 'string' && value.length > 25 ? `${value.slice(0, 25)}...` : value;
  return `type ${typeof value} (${typeof value === 'string' ? `'${shown}'` : String(shown)})`;
}

function invalidType(name, value, what) {
  const e = new TypeError(`The "${name}" argument must be ${what}. Received ${describe(value)}`);
  e.code = 'ERR_INVALID_ARG_TYPE';
  return e;
}

function badData() {
  const e = new Error('Bad encrypted data');
  e.code = 'ERR_BAD_ENCRYPTED_DATA';
  return e;
}

function tooLarge(name, len, max) {
  const e = new RangeError(`The "${name}" argument is too large for the format: ${len} bytes, ` +
                           `at most ${max}`);
  e.code = 'ERR_OUT_OF_RANGE';
  return e;
}

// refusal returns the error of a negative result; name is the argument the
// format limits (data), max its limit.
function refusal(code, name, max) {
  switch (code) {
    case E_LENGTH: case E_FRAME: case E_TAIL:
      return badData();
    case E_RANDOM: {
      const e = new Error("The system's random source failed");
      e.code = 'ERR_CRYPTOR_RANDOM';
      return e;
    }
    case E_MEMORY: {
      const e = new RangeError('Array buffer allocation failed');
      e.code = 'ERR_MEMORY_ALLOCATION_FAILED';
      return e;
    }
    case E_SPACE: {
      // Only a view whose length property says less than its bytes gets here.
      const e = new RangeError(`The "${name}" argument's length is not the length of its bytes`);
      e.code = 'ERR_INVALID_ARG_VALUE';
      return e;
    }
    case E_ARG:
    default:
      return tooLarge(name, 'over the limit', max);
  }
}

// The views' own getters, which neither a subclass nor a changed prototype
// reaches.
const getter = (proto, name) => {
  const get = Object.getOwnPropertyDescriptor(proto, name).get;
  return (v) => Reflect.apply(get, v, []);
};
const TypedArray = Object.getPrototypeOf(Uint8Array.prototype);
const typedBuffer = getter(TypedArray, 'buffer');
const typedOffset = getter(TypedArray, 'byteOffset');
const typedLength = getter(TypedArray, 'byteLength');
const viewBuffer = getter(DataView.prototype, 'buffer');
const viewOffset = getter(DataView.prototype, 'byteOffset');
const viewLength = getter(DataView.prototype, 'byteLength');

// bytes returns a Uint8Array over the bytes of any ArrayBufferView. What is
// a view is asked of the value itself (not of its prototype chain), so a
// Proxy or an object that only inherits from a view's prototype is refused.
function bytes(value, name) {
  if (isUint8Array(value)) return value;
  if (ArrayBuffer.isView(value)) {
    return isDataView(value)
      ? new Uint8Array(viewBuffer(value), viewOffset(value), viewLength(value))
      : new Uint8Array(typedBuffer(value), typedOffset(value), typedLength(value));
  }
  throw invalidType(name, value, 'an instance of Buffer, TypedArray, or DataView');
}

// keyBytes: undefined or null is the build's default key (the C API's null
// key); an empty view is the empty key, another key. A key of any length is
// taken: beyond 16 bytes the format uses its MD5 digest.
function keyBytes(key) {
  return key === undefined || key === null ? null : bytes(key, 'key');
}

function strictOption(options) {
  if (options === undefined || options === null) return true;
  if (typeof options !== 'object') throw invalidType('options', options, 'of type object');
  const { strict } = options;
  if (strict === undefined) return true;
  if (typeof strict !== 'boolean') throw invalidType('options.strict', strict, 'of type boolean');
  return strict;
}

// The most each format adds to its input, for the capacity reserved before
// a call (the C API checks the exact size): the cryptor format 0 to 3 bytes
// of padding and the 4-byte trailer, the TEA framed format 10 to 17 bytes.
const CRYPTOR_EXTRA = 8;
const TEA_EXTRA = 17;

// Buffer's own constructor of views, which Buffer.prototype.subarray and
// Buffer.from(arrayBuffer, ...) reach through checks that cost more than the
// cipher at 16 bytes; Buffer.from where a Node does not give it.
const Species = Buffer[Symbol.species];
const makeView = typeof Species === 'function' && Species !== Buffer &&
    new Species(new ArrayBuffer(1), 0, 1) instanceof Buffer
  ? (buffer, offset, length) => new Species(buffer, offset, length)
  : (buffer, offset, length) => Buffer.from(buffer, offset, length);

// ownBuffer returns an ArrayBuffer of n bytes that nothing else shares, left
// unfilled: the call writes every byte it returns, and take zeroes the rest.
function ownBuffer(n) {
  return Buffer.allocUnsafeSlow(n).buffer;
}

// Outputs of up to POOL_MAX bytes share the pool; larger ones get their own.
// A new slab costs about half a microsecond whatever its size, so it is
// made to hold SLAB_CALLS outputs of the size that needed it: POOL_SIZE
// bytes (Node's own pool size) while outputs are of up to 256 bytes, so
// that a retained small result holds no more of a slab than Node's pool
// would, and up to 64 KiB for larger ones (a 1 KiB encrypt then pays 25 ns
// a call for its slabs, against 78 with slabs of 8 KiB).
const POOL_SIZE = 8 * 1024;
const POOL_MAX = 4 * 1024;
const SLAB_CALLS = 32;
let pool = null;
let poolOffset = 0;

function slabSize(cap) {
  const want = ((cap + 7) & ~7) * SLAB_CALLS;
  return want <= POOL_SIZE ? POOL_SIZE : Math.min(64 * 1024, (want + POOL_SIZE - 1) & ~(POOL_SIZE - 1));
}

// Out is where a call writes: cap bytes at offset of buffer, an ArrayBuffer.
const out = { buffer: null, offset: 0 };
function reserve(cap) {
  if (cap > POOL_MAX) {
    out.buffer = ownBuffer(cap);
    out.offset = 0;
    return;
  }
  if (pool === null || cap > pool.byteLength - poolOffset) {
    // Zeroed, so the slab holds no byte that this process freed before.
    pool = new ArrayBuffer(slabSize(cap));
    markAsUntransferable(pool);
    poolOffset = 0;
  }
  out.buffer = pool;
  out.offset = poolOffset;
}

// take returns the n bytes written at the reserved place as a Buffer, and
// moves the pool past them (to the next multiple of 8, as Node's pool does);
// a buffer of the call's own gets the bytes after them zeroed, since the
// result's ArrayBuffer reaches them.
function take(n) {
  if (out.buffer === pool) poolOffset = (poolOffset + n + 7) & ~7;
  else if (n < out.buffer.byteLength) new Uint8Array(out.buffer, n).fill(0);
  return makeView(out.buffer, out.offset, n);
}

function encrypt(data, key) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  if (input.length > PLAINTEXT_MAX) throw tooLarge('data', input.length, PLAINTEXT_MAX);
  const cap = input.length + CRYPTOR_EXTRA;
  reserve(cap);
  const n = native.encrypt(input, k, out.buffer, out.offset, cap);
  if (n < 0) throw refusal(n, 'data', PLAINTEXT_MAX);
  return take(n);
}

// checkLength refuses, before an output of its own is allocated for it, an
// input that no call of the format takes: the addon's call with no output
// range checks the length only, and gives E_SPACE for one some ciphertext
// has. Outputs in the pool need no such check.
function checkLength(call, input, k, strict) {
  if (input.length <= POOL_MAX) return;
  const n = call(input, k, null, 0, 0, strict);
  if (n !== E_SPACE) throw refusal(n, 'data', 0);
}

function decrypt(data, key, options) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  const strict = strictOption(options);
  checkLength(native.decrypt, input, k, strict);
  reserve(input.length);
  const n = native.decrypt(input, k, out.buffer, out.offset, input.length, strict);
  if (n < 0) throw refusal(n, 'data', 0);
  return take(n);
}

function makePassword(key) {
  const k = keyBytes(key);
  reserve(PASSWORD_MAX);
  const n = native.makePassword(k, out.buffer, out.offset, PASSWORD_MAX);
  if (n < 0) throw refusal(n, 'key', 0);
  return take(n);
}

function teaFramedEncrypt(data, key) {
  const input = bytes(data, 'data');
  const k = bytes(key, 'key');
  if (input.length > TEA_PLAINTEXT_MAX) throw tooLarge('data', input.length, TEA_PLAINTEXT_MAX);
  const cap = input.length + TEA_EXTRA;
  reserve(cap);
  const n = native.teaFramedEncrypt(input, k, out.buffer, out.offset, cap);
  if (n < 0) throw refusal(n, 'data', TEA_PLAINTEXT_MAX);
  return take(n);
}

function teaFramedDecrypt(data, key) {
  const input = bytes(data, 'data');
  const k = bytes(key, 'key');
  checkLength(native.teaFramedDecrypt, input, k);
  reserve(input.length);
  const n = native.teaFramedDecrypt(input, k, out.buffer, out.offset, input.length);
  if (n < 0) throw refusal(n, 'data', 0);
  return take(n);
}

// The asynchronous forms run on the libuv pool. The addon copies the input
// and the key into memory of its own before the call returns its promise, so
// the caller may change, reuse or transfer them at once; that memory becomes
// the result, a Buffer of its own (never the pool's).
async function encryptAsync(data, key) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  if (input.length > PLAINTEXT_MAX) throw tooLarge('data', input.length, PLAINTEXT_MAX);
  const r = await native.encryptAsync(input, k);
  if (typeof r === 'number') throw refusal(r, 'data', PLAINTEXT_MAX);
  return r;
}

async function decryptAsync(data, key, options) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  const strict = strictOption(options);
  const r = await native.decryptAsync(input, k, strict);
  if (typeof r === 'number') throw refusal(r, 'data', 0);
  return r;
}

// ---- Many messages at once: the C API's batch calls, which run messages of
// one word count side by side in the vector units.

function invalidValue(name, value, reason) {
  const e = new TypeError(`The "${name}" argument ${reason}. Received ${describe(value)}`);
  e.code = 'ERR_INVALID_ARG_VALUE';
  return e;
}

// manyArgs checks the arguments of a batch call and returns the messages as
// Uint8Arrays, the keys (an array, one per message, or null) and the key.
function manyArgs(messages, key, options, limit) {
  if (!Array.isArray(messages)) throw invalidType('messages', messages, 'an instance of Array');
  const views = new Array(messages.length);
  for (let i = 0; i < messages.length; i++) {
    const v = bytes(messages[i], `messages[${i}]`);
    if (limit !== 0 && v.length > limit) throw tooLarge(`messages[${i}]`, v.length, limit);
    views[i] = v;
  }
  const k = keyBytes(key);
  let keys = null;
  if (options !== undefined && options !== null) {
    if (typeof options !== 'object') throw invalidType('options', options, 'of type object');
    if (options.keys !== undefined && options.keys !== null) {
      const given = options.keys;
      if (!Array.isArray(given)) throw invalidType('options.keys', given, 'an instance of Array');
      if (given.length !== views.length) {
        throw invalidValue('options.keys', given, `must hold one key per message (${views.length})`);
      }
      if (k !== null) throw invalidValue('key', key, 'must be left out when options.keys is given');
      keys = new Array(given.length);
      for (let i = 0; i < given.length; i++) keys[i] = keyBytes(given[i] === undefined ? null : given[i]);
    }
  }
  return { views, keys, key: k };
}

// manyResults turns a batch call's area and results into an array of pool
// views of the area, a refused message's entry an Error; with throwRefused,
// the first refused message's Error is thrown instead.
function manyResults(area, results, count, throwRefused) {
  if (throwRefused) {
    for (let i = 0; i < count; i++) if (results[i] < 0) throw refusal(results[i], `messages[${i}]`, 0);
  }
  const out = new Array(count);
  const stride = count === 0 ? 0 : area.byteLength / count;
  for (let i = 0; i < count; i++) {
    const n = results[i];
    out[i] = n >= 0 ? makeView(area, i * stride, n) : refusal(n, `messages[${i}]`, 0);
  }
  return out;
}

// manyKeys returns the keys of a batch call's options as the addon takes
// them as they are (null for none), or undefined where only manyArgs can
// tell the options apart: not an object, or keys that do not fit.
function manyKeys(count, key, options) {
  if (options === undefined || options === null) return null;
  if (typeof options !== 'object') return undefined;
  const { keys } = options;
  if (keys === undefined || keys === null) return null;
  return Array.isArray(keys) && keys.length === count && (key === undefined || key === null)
    ? keys : undefined;
}

const LIST_MAX = 16384;

// manyCall runs the addon's batch call once over the arguments as they are:
// it reads every message and key itself, in one pass, and refuses with
// E_ARG what it does not take as it is (a message that is no Uint8Array, a
// key that is neither one nor null or undefined, a message over the limit).
// Then, and for options it cannot be given, manyArgs checks the arguments
// (throwing the error that names the one at fault) and the call runs over
// its views. With results, the call is given a Float64Array of one entry per
// message (the synchronous calls); manyCall returns the call's result and
// that array.
function manyCall(call, messages, key, options, limit, strict, results) {
  if (Array.isArray(messages)) {
    const keys = manyKeys(messages.length, key, options);
    if (keys !== undefined) {
      const slots = results ? new Float64Array(messages.length) : null;
      const rest = results ? [keys, key, slots, strict] : [keys, key, strict];
      let r = E_ARG;
      try {
        // Up to LIST_MAX, the messages go as the call's arguments: the addon
        // fetches them all in one Node-API call (and takes 8 bytes of the
        // stack for each).
        r = messages.length <= LIST_MAX ? Reflect.apply(call, rest, messages) : call(messages, ...rest);
      } catch {
        // Too little stack left for the arguments: the checks below run
        // again whatever else threw.
      }
      if (r !== E_ARG) return { r, slots };
    }
  }
  const { views, keys, key: k } = manyArgs(messages, key, options, limit);
  const slots = results ? new Float64Array(views.length) : null;
  return { r: results ? call(views, keys, k, slots, strict) : call(views, keys, k, strict), slots };
}

function many(call, messages, key, options, limit, strict) {
  const { r, slots } = manyCall(call, messages, key, options, limit, strict, true);
  if (typeof r === 'number') throw refusal(r, 'messages', limit);
  return manyResults(r, slots, slots.length, limit !== 0);
}

function encryptMany(messages, key, options) {
  return many(native.encryptMany, messages, key, options, PLAINTEXT_MAX, false);
}

function decryptMany(messages, key, options) {
  return many(native.decryptMany, messages, key, options, 0, strictOption(options));
}

// The asynchronous forms copy the messages and keys before they return, as
// encryptAsync does; the results' area is memory the addon owned until then.
async function manyAsync(call, messages, key, options, limit, strict) {
  const r = await manyCall(call, messages, key, options, limit, strict, false).r;
  if (typeof r === 'number') throw refusal(r, 'messages', limit);
  return manyResults(r[0], r[1], r[1].length, limit !== 0);
}

async function encryptManyAsync(messages, key, options) {
  return manyAsync(native.encryptManyAsync, messages, key, options, PLAINTEXT_MAX, false);
}

async function decryptManyAsync(messages, key, options) {
  return manyAsync(native.decryptManyAsync, messages, key, options, 0, strictOption(options));
}

module.exports = {
  encrypt, decrypt, makePassword, teaFramedEncrypt, teaFramedDecrypt, encryptAsync, decryptAsync,
  encryptMany, decryptMany, encryptManyAsync, decryptManyAsync,
  version: native.version,
};
