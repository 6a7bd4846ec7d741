'use strict';
// npm install: take the prebuilt binary of this platform when one loads and
// no default key is set, else write the default key's source from the
// build-time setting and build the addon with node-gyp against the headers
// of the node that runs this script, never downloading any. Inside the
// library's source tree it always builds, from the tree's current core.
//
// npm 11 shows an install script's output only with --foreground-scripts;
// what this script decides goes to stderr, where that option shows it.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const core = require('./core');

function fail(message) {
  console.error(`libcryptor: ${message}`);
  process.exit(1);
}

// nodeDir finds the folder whose include/node holds the running node's
// headers: an explicit --nodedir first, then the installation prefix of this
// executable (/usr for /usr/bin/node), then the prefix node was built for.
function nodeDir() {
  if (process.env.npm_config_nodedir) return process.env.npm_config_nodedir;
  const candidates = [path.resolve(path.dirname(process.execPath), '..')];
  const prefix = process.config && process.config.variables && process.config.variables.node_prefix;
  if (prefix) candidates.push(prefix);
  for (const dir of candidates) {
    if (fs.existsSync(path.join(dir, 'include', 'node', 'node_api.h'))) return dir;
  }
  return fail(`no Node headers (include/node/node_api.h) under ${candidates.join(' or ')}; ` +
              'install them with node, or pass --nodedir');
}

// nodeGyp returns the command line of the node-gyp that npm brings with it:
// the one npm names to its scripts, else the one beside npm's own script or
// in the npm installed with this node.
function nodeGyp() {
  const candidates = [process.env.npm_config_node_gyp];
  if (process.env.npm_execpath) {
    candidates.push(path.join(path.dirname(process.env.npm_execpath), '..', 'node_modules', 'node-gyp',
                              'bin', 'node-gyp.js'));
  }
  candidates.push(path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm',
                            'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  const script = candidates.find((c) => c && fs.existsSync(c));
  return script ? [process.execPath, script] : ['node-gyp'];
}

function note(message) {
  console.error(`libcryptor: ${message}`);
}

// prebuilt returns the path of the prebuilt binary that this node loads, or
// null with the reason in why.
function prebuilt(why) {
  let file;
  try {
    file = require('node-gyp-build').path(core.PACKAGE_DIR);
  } catch (e) {
    why.push(e.message.split('\n')[0]);
    return null;
  }
  try {
    require(file);
  } catch (e) {
    why.push(`${path.relative(core.PACKAGE_DIR, file)} does not load: ${e.message.split('\n')[0]}`);
    return null;
  }
  return file;
}

const tree = core.sourceTree();
const keySet = core.defaultKeySet(process.env);
if (tree !== null) {
  core.copyCore(tree);
} else if (!fs.existsSync(core.CORE_DIR)) {
  fail('core/ is missing: build from the packed tarball or the library source tree');
} else if (!keySet) {
  const why = [];
  const file = prebuilt(why);
  if (file !== null) {
    note(`the prebuilt binary ${path.relative(core.PACKAGE_DIR, file)}, with the factory default key`);
    process.exit(0);
  }
  note(`no prebuilt binary loads (${why.join('; ')}): building from source`);
}
let key;
try {
  key = core.defaultKeyBytes(process.env);
} catch (e) {
  fail(e.message);
}
const keyLen = core.writeDefaultKey(key);
if (keySet) {
  note(`LIBCRYPTOR_DEFAULT_KEY${process.env.LIBCRYPTOR_DEFAULT_KEY_HEX ? '_HEX' : ''} is set: ` +
       `building from source with a default key of ${keyLen} bytes (the prebuilt binaries carry the ` +
       'factory key)');
} else {
  note(`building from source with the factory default key (${keyLen} bytes)`);
}

const [cmd, ...args] = nodeGyp();
const run = spawnSync(cmd, [...args, 'rebuild', `--nodedir=${nodeDir()}`],
                      { cwd: core.PACKAGE_DIR, stdio: 'inherit' });
if (run.error) fail(`cannot run node-gyp: ${run.error.message}`);
process.exit(run.status === null ? 1 : run.status);
