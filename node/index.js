'use strict';
// libcryptor from Node: the cryptor format (XXTEA with a length trailer, the
// bytes of the Java class OstyxCryptor) and the TEA framed format, over the
// library's C API. index.d.ts documents every function.
//
// Inputs are any ArrayBufferView (Buffer, any TypedArray, DataView): their
// bytes, from byteOffset for byteLength. Outputs are new Buffers.
//
// The synchronous calls write their output into a pool of this module's own,
// as Buffer.allocUnsafe does into Node's, and return a Buffer over what was
// written: a Buffer the addon made itself would cost more than a 16-byte call.
// The pool's slabs cannot be transferred to another thread, as Node's cannot,
// since other results share them.
const { markAsUntransferable } = require('node:worker_threads');
const native = require('./build/Release/cryptor.node');

const INT32_MAX = 0x7fffffff;

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'function') return `function ${value.name}`;
  if (typeof value === 'object') {
    return value.constructor && value.constructor.name
      ? `an instance of ${value.constructor.name}` : 'an object';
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

function tooLarge(name, len) {
  const e = new RangeError(`The "${name}" argument is too large for the format: ${len} bytes`);
  e.code = 'ERR_OUT_OF_RANGE';
  return e;
}

// bytes returns a Uint8Array over the bytes of any ArrayBufferView.
function bytes(value, name) {
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw invalidType(name, value, 'an instance of Buffer, TypedArray, or DataView');
}

// keyBytes: undefined or null is the build's default key (the C API's null
// key); an empty view is the empty key, another key.
function keyBytes(key) {
  return key === undefined || key === null ? null : bytes(key, 'key');
}

// capacity is the input length plus the most the format adds, within the C
// API's signed 32-bit lengths; an input over them cannot be passed at all.
function capacity(input, name, extra) {
  if (input.length > INT32_MAX) throw tooLarge(name, input.length);
  return Math.min(input.length + extra, INT32_MAX);
}

function strictOption(options) {
  if (options === undefined || options === null) return true;
  if (typeof options !== 'object') throw invalidType('options', options, 'of type object');
  const { strict } = options;
  if (strict === undefined) return true;
  if (typeof strict !== 'boolean') throw invalidType('options.strict', strict, 'of type boolean');
  return strict;
}

// The most each format adds to its input: the cryptor format 1 to 4 bytes of
// padding and the 4-byte trailer, the TEA framed format 10 to 17 bytes.
const CRYPTOR_EXTRA = 8;
const TEA_EXTRA = 17;
const PASSWORD_MAX = 16;

// Buffer's own constructor of views, which Buffer.prototype.subarray and
// Buffer.from(arrayBuffer, ...) reach through checks that cost more than the
// cipher at 16 bytes; Buffer.from where a Node does not give it.
const Species = Buffer[Symbol.species];
const makeView = typeof Species === 'function' && Species !== Buffer &&
    new Species(new ArrayBuffer(1), 0, 1) instanceof Buffer
  ? (buffer, offset, length) => new Species(buffer, offset, length)
  : (buffer, offset, length) => Buffer.from(buffer, offset, length);

// ownBuffer returns an ArrayBuffer of n bytes that nothing else shares, left
// unfilled: the call writes every byte it returns.
function ownBuffer(n) {
  return Buffer.allocUnsafeSlow(n).buffer;
}

const POOL_SIZE = 8 * 1024;
let pool = null;
let poolOffset = POOL_SIZE;

// Out is where a call writes: cap bytes at offset of buffer, an ArrayBuffer.
// Outputs up to half a slab share the pool; larger ones get their own.
const out = { buffer: null, offset: 0 };
function reserve(cap) {
  if (cap > POOL_SIZE >>> 1) {
    out.buffer = ownBuffer(cap);
    out.offset = 0;
    return;
  }
  if (cap > POOL_SIZE - poolOffset) {
    pool = ownBuffer(POOL_SIZE);
    markAsUntransferable(pool);
    poolOffset = 0;
  }
  out.buffer = pool;
  out.offset = poolOffset;
}

// take returns the n bytes written at the reserved place as a Buffer, and
// moves the pool past them (to the next multiple of 8, as Node's pool does).
function take(n) {
  if (out.buffer === pool) poolOffset = (poolOffset + n + 7) & ~7;
  return makeView(out.buffer, out.offset, n);
}

function encrypt(data, key) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  const cap = capacity(input, 'data', CRYPTOR_EXTRA);
  reserve(cap);
  const n = native.encrypt(input, k, out.buffer, out.offset, cap);
  if (n < 0) throw tooLarge('data', input.length);
  return take(n);
}

function decrypt(data, key, options) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  const strict = strictOption(options);
  const cap = capacity(input, 'data', 0);
  reserve(cap);
  const n = native.decrypt(input, k, out.buffer, out.offset, cap, strict);
  if (n < 0) throw badData();
  return take(n);
}

function makePassword(key) {
  const k = keyBytes(key);
  if (k !== null && k.length > INT32_MAX) throw tooLarge('key', k.length);
  reserve(PASSWORD_MAX);
  return take(native.makePassword(k, out.buffer, out.offset, PASSWORD_MAX));
}

function teaFramedEncrypt(data, key) {
  const input = bytes(data, 'data');
  const k = bytes(key, 'key');
  const cap = capacity(input, 'data', TEA_EXTRA);
  reserve(cap);
  const n = native.teaFramedEncrypt(input, k, out.buffer, out.offset, cap);
  if (n < 0) throw tooLarge('data', input.length);
  return take(n);
}

function teaFramedDecrypt(data, key) {
  const input = bytes(data, 'data');
  const k = bytes(key, 'key');
  const cap = capacity(input, 'data', 0);
  reserve(cap);
  const n = native.teaFramedDecrypt(input, k, out.buffer, out.offset, cap);
  if (n < 0) throw badData();
  return take(n);
}

// The asynchronous forms run on the libuv pool. The addon copies the input
// and the key before the call returns its promise, so the caller may change
// or reuse them at once. The output is a buffer of the call's own, never the
// pool's, which the pool thread fills in place.
async function encryptAsync(data, key) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  const cap = capacity(input, 'data', CRYPTOR_EXTRA);
  const buffer = ownBuffer(cap);
  const n = await native.encryptAsync(input, k, buffer, 0, cap);
  if (n < 0) throw tooLarge('data', input.length);
  return makeView(buffer, 0, n);
}

async function decryptAsync(data, key, options) {
  const input = bytes(data, 'data');
  const k = keyBytes(key);
  const strict = strictOption(options);
  const cap = capacity(input, 'data', 0);
  const buffer = ownBuffer(cap);
  const n = await native.decryptAsync(input, k, buffer, 0, cap, strict);
  if (n < 0) throw badData();
  return makeView(buffer, 0, n);
}

module.exports = {
  encrypt, decrypt, makePassword, teaFramedEncrypt, teaFramedDecrypt, encryptAsync, decryptAsync,
  version: native.version,
};
