'use strict';
// node scripts/prebuild.js [ARCH...]: the prebuilt Node-API binaries that the
// tarball carries, one per Linux architecture (x64 and arm64 by default), in
// prebuildify's layout: prebuilds/linux-<arch>/libcryptor.napi.glibc.node,
// which node-gyp-build loads on any Node of the package's engines (Node-API
// version 8, which Node 18 and 20 both have) over glibc. Each is built with
// the factory default key from core/ (copied from the source tree around
// the package first, as prepack does), against the headers of the node that
// runs this script; arm64 is cross-built with aarch64-linux-gnu-g++ on other
// hosts. CXXFLAGS from the environment are added (the tests pass -Werror).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const core = require('./core');

// The cross compilers and strip of each architecture when the host is
// another one.
const CROSS = {
  arm64: { prefix: 'aarch64-linux-gnu-' },
  x64: { prefix: 'x86_64-linux-gnu-' },
};

function fail(message) {
  console.error(`libcryptor prebuild: ${message}`);
  process.exit(1);
}

function run(cmd, args, env) {
  const r = spawnSync(cmd, args, { cwd: core.PACKAGE_DIR, stdio: 'inherit', env });
  if (r.error) fail(`cannot run ${cmd}: ${r.error.message}`);
  if (r.status !== 0) fail(`${cmd} ${args.join(' ')} failed`);
}

function nodeGyp() {
  const script = path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm',
                           'node_modules', 'node-gyp', 'bin', 'node-gyp.js');
  const found = [process.env.npm_config_node_gyp, script].find((c) => c && fs.existsSync(c));
  return found ? [process.execPath, found] : ['node-gyp'];
}

const archs = process.argv.length > 2 ? process.argv.slice(2) : ['x64', 'arm64'];
const tree = core.sourceTree();
if (tree !== null) core.copyCore(tree);
else if (!fs.existsSync(core.CORE_DIR)) fail('no core/ and no library source tree around the package');
core.writeDefaultKey(Buffer.from(core.FACTORY_KEY, 'utf8'));

const nodeDir = path.resolve(path.dirname(process.execPath), '..');
for (const arch of archs) {
  if (!CROSS[arch]) fail(`no recipe for ${arch}`);
  const env = { ...process.env };
  delete env.LIBCRYPTOR_DEFAULT_KEY;
  delete env.LIBCRYPTOR_DEFAULT_KEY_HEX;
  let strip = 'strip';
  if (arch !== process.arch) {
    const p = CROSS[arch].prefix;
    Object.assign(env, { CC: `${p}gcc`, CXX: `${p}g++`, LINK: `${p}g++`, AR: `${p}ar` });
    strip = `${p}strip`;
  }
  const [cmd, ...args] = nodeGyp();
  run(cmd, [...args, 'rebuild', `--nodedir=${nodeDir}`, `--arch=${arch}`], env);
  const dir = path.join(core.PACKAGE_DIR, 'prebuilds', `linux-${arch}`);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'libcryptor.napi.glibc.node');
  fs.copyFileSync(path.join(core.PACKAGE_DIR, 'build', 'Release', 'cryptor.node'), file);
  run(strip, ['--strip-unneeded', file], env);
  fs.rmSync(path.join(core.PACKAGE_DIR, 'build'), { recursive: true, force: true });
  console.error(`libcryptor prebuild: ${path.relative(core.PACKAGE_DIR, file)}, ` +
                `${fs.statSync(file).size} bytes`);
}
