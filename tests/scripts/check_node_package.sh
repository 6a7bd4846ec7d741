#!/bin/sh
# check_node_package.sh SOURCE_DIR WORK_DIR VECTORS NODE NPM
#
# The Node package as a user gets it: a copy of node/ takes its declared
# dependencies (npm ci, into an npm cache of its own under WORK_DIR), npm pack
# makes the tarball, and an empty project installs it offline, so the addon
# builds from the tarball alone, with every warning an error. The suite in
# node/test runs against the installed package twice: built with the factory
# default key, and with another one set at install time.
set -eu
unset LIBCRYPTOR_DEFAULT_KEY LIBCRYPTOR_DEFAULT_KEY_HEX LIBCRYPTOR_TEST_DEFAULT_KEY_HEX
src=$1 work=$2 vectors=$3 node=$4 npm=$5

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
   --exclude=./gen --exclude='./*.tgz' .) | (cd "$work/pkg" && tar xf -)
(cd "$work/pkg" && "$npm" ci --ignore-scripts)
# The peer the suite checks against, for the offline installs below.
"$npm" cache add xxtea-node@1.1.5
(cd "$work/pkg" && LIBCRYPTOR_SOURCE_DIR="$src" "$npm" pack --pack-destination "$work")
tarball=$(ls "$work"/libcryptor-*.tgz)

members=$(tar tzf "$tarball")
for m in package/package.json package/index.js package/index.d.ts package/binding.gyp \
         package/node_modules/node-addon-api/napi.h package/core/include/libcryptor.h \
         package/core/capi/libcryptor.cc package/core/cryptor/default_key.cc.in; do
  echo "$members" | grep -qx "$m" || fail "$m is not in the tarball"
done
if echo "$members" | grep -E '_test\.cc$|^package/(build|gen)/|^package/test/' >/dev/null; then
  fail "the tarball carries tests or build output"
fi

# install_and_test NAME [VAR=VALUE...]: an empty project in WORK_DIR/NAME
# installs the tarball offline with the settings given, then runs the suite.
install_and_test() {
  name=$1
  shift
  app="$work/$name"
  mkdir -p "$app/test"
  printf '{ "name": "app-%s", "version": "1.0.0", "private": true }\n' "$name" > "$app/package.json"
  (cd "$app" && env CXXFLAGS=-Werror "$@" "$npm" install --offline --no-save "$tarball" xxtea-node@1.1.5)
  addon="$app/node_modules/libcryptor/build/Release/cryptor.node"
  symbols=$(nm -D --defined-only "$addon" | awk '{print $3}' | sort | tr '\n' ' ')
  [ "$symbols" = "napi_register_module_v1 node_api_module_get_api_version_v1 " ] ||
    fail "$name: the addon exports $symbols"
  cp "$src"/node/test/*.test.js "$app/test/"
  (cd "$app" && env LIBCRYPTOR_VECTORS="$vectors" "$@" "$node" --test test/)
}

install_and_test factory
# Another default key, as bytes (a zero byte among them): the suite checks
# that the package uses it.
install_and_test other-key LIBCRYPTOR_DEFAULT_KEY_HEX=00ff7f80c3 LIBCRYPTOR_TEST_DEFAULT_KEY_HEX=00ff7f80c3
