'use strict';
// npm pack: copy the library's core and C API into core/, so that the tarball
// builds on its own.
const core = require('./core');

const tree = core.sourceTree();
if (tree === null) {
  console.error('libcryptor: no library source tree around the package (set LIBCRYPTOR_SOURCE_DIR)');
  process.exit(1);
}
core.copyCore(tree);
