'use strict';
// npm install: write the default key's source from the build-time setting,
// then build the addon with node-gyp against the headers of the node that
// runs this script, never downloading any.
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

if (!fs.existsSync(core.CORE_DIR)) {
  const tree = core.sourceTree();
  if (tree === null) fail('core/ is missing: build from the packed tarball or the library source tree');
  core.copyCore(tree);
}
let key;
try {
  key = core.defaultKeyBytes(process.env);
} catch (e) {
  fail(e.message);
}
const keyLen = core.writeDefaultKey(key);
console.log(`libcryptor: default key of ${keyLen} bytes`);

const [cmd, ...args] = nodeGyp();
const run = spawnSync(cmd, [...args, 'rebuild', `--nodedir=${nodeDir()}`],
                      { cwd: core.PACKAGE_DIR, stdio: 'inherit' });
if (run.error) fail(`cannot run node-gyp: ${run.error.message}`);
process.exit(run.status === null ? 1 : run.status);
