#!/bin/sh
# check_node_package.sh SOURCE_DIR WORK_DIR VECTORS NODE NPM [ARM64_ROOT]
#
# The Node package as a user gets it: a copy of node/ takes its declared
# dependencies (npm ci, into an npm cache of its own under WORK_DIR), the
# prebuilt binaries for linux-x64 and linux-arm64 are built into it with every
# warning an error, and npm pack makes the tarball. Empty projects install it
# offline:
#  - with no compiler on PATH: the prebuilt binary, with the factory key;
#  - with another default key set: a source build, which says so on stderr.
# The suite in node/test runs against each, and with ARM64_ROOT (Debian's
# arm64 Node, unpacked there by fetch_node_root.sh when missing) under
# qemu-aarch64 against the arm64 binary of the first project.
set -eu
unset LIBCRYPTOR_DEFAULT_KEY LIBCRYPTOR_DEFAULT_KEY_HEX LIBCRYPTOR_TEST_DEFAULT_KEY_HEX LIBCRYPTOR_SOURCE_DIR
src=$1 work=$2 vectors=$3 node=$4 npm=$5 arm64_root=${6:-}

fail() { echo "check_node_package: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
export npm_config_cache="$work/npm-cache" npm_config_update_notifier=false npm_config_fund=false \
       npm_config_audit=false npm_config_loglevel=warn
# The node that runs npm, its scripts and node-gyp is the one given.
PATH=$(dirname "$node"):$PATH
export PATH

if grep -q '"resolved"' "$src/node/package-lock.json"; then
  fail "node/package-lock.json names where its packages were downloaded from"
fi

# The package's sources only: whatever a build in node/ left there stays out.
mkdir "$work/pkg"
(cd "$src/node" && tar cf - --exclude=./node_modules --exclude=./build --exclude=./core \
   --exclude=./gen --exclude=./prebuilds --exclude='./*.tgz' .) | (cd "$work/pkg" && tar xf -)
(cd "$work/pkg" && "$npm" ci --ignore-scripts)
# The peer the suite checks against, for the offline installs below.
"$npm" cache add xxtea-node@1.1.5
(cd "$work/pkg" && LIBCRYPTOR_SOURCE_DIR="$src" CXXFLAGS=-Werror "$node" scripts/prebuild.js)
(cd "$work/pkg" && LIBCRYPTOR_SOURCE_DIR="$src" "$npm" pack --pack-destination "$work")
tarball=$(ls "$work"/libcryptor-*.tgz)

members=$(tar tzf "$tarball")
for m in package/package.json package/index.js package/index.d.ts package/binding.gyp \
         package/node_modules/node-addon-api/napi.h package/node_modules/node-gyp-build/index.js \
         package/core/include/libcryptor.h package/core/capi/libcryptor.cc \
         package/core/cryptor/default_key.cc.in package/prebuilds/linux-x64/libcryptor.napi.glibc.node \
         package/prebuilds/linux-arm64/libcryptor.napi.glibc.node; do
  echo "$members" | grep -qx "$m" || fail "$m is not in the tarball"
done
if echo "$members" | grep -E '_test\.cc$|^package/(build|gen)/|^package/test/' >/dev/null; then
  fail "the tarball carries tests or build output"
fi

# check_exports FILE: the addon exports its Node-API entry points alone.
check_exports() {
  symbols=$(readelf --dyn-syms -W "$1" | awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && $7 != "UND" && $8 != "" {print $8}' |
            sed 's/@.*//' | sort -u | tr '\n' ' ')
  [ "$symbols" = "napi_register_module_v1 node_api_module_get_api_version_v1 " ] ||
    fail "$1 exports $symbols"
}

# A PATH with node, npm and a shell, and no compiler.
nocc="$work/bin-no-compiler"
mkdir -p "$nocc"
for t in "$node" "$(command -v "$npm")" /bin/sh; do ln -s "$t" "$nocc/$(basename "$t")"; done
for cc in cc gcc g++ c++ clang clang++ make; do
  PATH=$nocc command -v "$cc" >/dev/null 2>&1 && fail "$cc is on the compiler-free PATH"
done

# install_and_test NAME PATH [VAR=VALUE...]: an empty project in WORK_DIR/NAME
# installs the tarball offline with that PATH and the settings given (the
# install's output in WORK_DIR/NAME.log), then runs the suite.
install_and_test() {
  name=$1 path=$2
  shift 2
  app="$work/$name"
  mkdir -p "$app/test"
  printf '{ "name": "app-%s", "version": "1.0.0", "private": true }\n' "$name" > "$app/package.json"
  (cd "$app" && env PATH="$path" CXXFLAGS=-Werror "$@" "$npm" install --offline --no-save \
     --foreground-scripts "$tarball" xxtea-node@1.1.5) >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log"; fail "$name: npm install failed"; }
  cp "$src"/node/test/*.test.js "$app/test/"
  (cd "$app" && env LIBCRYPTOR_VECTORS="$vectors" "$@" "$node" --test test/)
}

pkg=node_modules/libcryptor
install_and_test factory "$nocc"
grep -q 'libcryptor: the prebuilt binary prebuilds/linux-x64/' "$work/factory.log" ||
  fail "factory: the install did not say it took the prebuilt binary"
[ ! -e "$work/factory/$pkg/build" ] || fail "factory: the install built from source"
check_exports "$work/factory/$pkg/prebuilds/linux-x64/libcryptor.napi.glibc.node"
check_exports "$work/factory/$pkg/prebuilds/linux-arm64/libcryptor.napi.glibc.node"

# Another default key, as bytes (a zero byte among them): a source build,
# which the suite checks uses it.
install_and_test other-key "$PATH" LIBCRYPTOR_DEFAULT_KEY_HEX=00ff7f80c3 \
  LIBCRYPTOR_TEST_DEFAULT_KEY_HEX=00ff7f80c3
grep -q 'libcryptor: LIBCRYPTOR_DEFAULT_KEY_HEX is set: building from source' "$work/other-key.log" ||
  fail "other-key: the install did not say it builds from source"
check_exports "$work/other-key/$pkg/build/Release/cryptor.node"

# The arm64 binary in Debian's arm64 Node 18. A process under qemu-user
# cannot start another of its architecture, so each test file runs directly
# rather than through node --test.
if [ -n "$arm64_root" ]; then
  "$src/tests/scripts/fetch_node_root.sh" "$arm64_root"
  for f in "$work"/factory/test/*.test.js; do
    (cd "$work/factory" && LIBCRYPTOR_VECTORS="$vectors" \
       qemu-aarch64 -L "$arm64_root" "$arm64_root/usr/bin/node" "$f")
  done
fi
