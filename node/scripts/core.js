'use strict';
// The library's core inside the package: copying its sources in (prepack,
// and a build from the source tree), listing what the addon compiles, and
// writing the default key's source from the build-time setting.
const fs = require('node:fs');
const path = require('node:path');

const PACKAGE_DIR = path.resolve(__dirname, '..');
const CORE_DIR = path.join(PACKAGE_DIR, 'core');
const GEN_DIR = path.join(PACKAGE_DIR, 'gen');
// The folders of the core and its C API, as the library's build has them.
const FOLDERS = ['base', 'digest', 'cryptor', 'tea', 'include', 'capi'];
// Files of the library's own code; its tests, test data and build files stay
// out.
const LIBRARY_FILE = /^[a-z0-9_]+\.(h|cc|cc\.in)$/;
const TEST_FILE = /_test\.cc$/;
// The factory value of the default key, as the library's CMake build has it.
const FACTORY_KEY = 'KQW!~+=!+~ZUVZ)?-P]{]';

function libraryFiles(folder) {
  return fs.readdirSync(folder).filter((f) => LIBRARY_FILE.test(f) && !TEST_FILE.test(f)).sort();
}

// projectVersion returns the library's version from the CMake project of
// the source tree at root.
function projectVersion(root) {
  const text = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8');
  const m = /project\(libcryptor\s+VERSION\s+([0-9.]+)/.exec(text);
  if (!m) throw new Error(`no project version in ${root}/CMakeLists.txt`);
  return m[1];
}

// copyCore replaces core/ with the library sources of the tree at root, and
// refuses a package version other than the library's: the package is that
// library, and cryptor_version() says so.
function copyCore(root) {
  const version = JSON.parse(fs.readFileSync(path.join(PACKAGE_DIR, 'package.json'), 'utf8')).version;
  const library = projectVersion(root);
  if (version !== library) {
    throw new Error(`package.json says ${version}, the library in ${root} is ${library}`);
  }
  fs.rmSync(CORE_DIR, { recursive: true, force: true });
  for (const folder of FOLDERS) {
    const from = path.join(root, folder);
    const to = path.join(CORE_DIR, folder);
    fs.mkdirSync(to, { recursive: true });
    for (const f of libraryFiles(from)) fs.copyFileSync(path.join(from, f), path.join(to, f));
  }
}

// sourceTree returns the library's source tree around this package folder,
// or null when the package stands alone (an unpacked tarball).
function sourceTree() {
  const root = process.env.LIBCRYPTOR_SOURCE_DIR || path.resolve(PACKAGE_DIR, '..');
  return fs.existsSync(path.join(root, 'include', 'libcryptor.h')) ? root : null;
}

// sources lists the core's .cc files relative to the package, for
// binding.gyp.
function sources() {
  const out = [];
  for (const folder of FOLDERS) {
    for (const f of libraryFiles(path.join(CORE_DIR, folder))) {
      if (f.endsWith('.cc')) out.push(`core/${folder}/${f}`);
    }
  }
  return out;
}

// defaultKeyBytes reads the build-time setting: LIBCRYPTOR_DEFAULT_KEY_HEX
// (any bytes, two hex digits each) wins when set and not empty, then
// LIBCRYPTOR_DEFAULT_KEY (text, as UTF-8; set but empty is the empty key),
// then the factory value.
function defaultKeyBytes(env) {
  const hex = env.LIBCRYPTOR_DEFAULT_KEY_HEX;
  if (hex !== undefined && hex !== '') {
    if (!/^([0-9a-fA-F]{2})+$/.test(hex)) {
      throw new Error('LIBCRYPTOR_DEFAULT_KEY_HEX must be hex digits, two per byte, without separators');
    }
    return Buffer.from(hex, 'hex');
  }
  const text = env.LIBCRYPTOR_DEFAULT_KEY;
  return Buffer.from(text !== undefined ? text : FACTORY_KEY, 'utf8');
}

// defaultKeySet tells whether the build-time setting asks for a default key
// other than the factory value (one the prebuilt binaries cannot carry).
function defaultKeySet(env) {
  return (env.LIBCRYPTOR_DEFAULT_KEY_HEX !== undefined && env.LIBCRYPTOR_DEFAULT_KEY_HEX !== '') ||
    env.LIBCRYPTOR_DEFAULT_KEY !== undefined;
}

// writeDefaultKey fills the library's template for the default key's source
// with these bytes, spelled as numbers as the CMake build spells them, into
// gen/default_key.cc, and returns the key's length.
function writeDefaultKey(key) {
  const template = fs.readFileSync(path.join(CORE_DIR, 'cryptor', 'default_key.cc.in'), 'utf8');
  const array = [...key].map((b) => `0x${b.toString(16).padStart(2, '0')}, `).join('');
  const text = template.replaceAll('@key_array@', array).replaceAll('@key_len@', String(key.length));
  fs.mkdirSync(GEN_DIR, { recursive: true });
  fs.writeFileSync(path.join(GEN_DIR, 'default_key.cc'), text);
  return key.length;
}

module.exports = {
  PACKAGE_DIR, CORE_DIR, FACTORY_KEY, copyCore, sourceTree, sources, defaultKeySet, defaultKeyBytes,
  writeDefaultKey,
};

// `node scripts/core.js sources` prints the list for binding.gyp.
if (require.main === module && process.argv[2] === 'sources') {
  process.stdout.write(sources().join('\n') + '\n');
}
